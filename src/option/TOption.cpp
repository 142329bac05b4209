#include "option/TOption.h"

namespace vsm {

TOption::TOption(const HostServices& services) : services_(services) {}

TOption::~TOption() = default;

HResult TOption::NotImplemented(const char* method) {
    lastError_ = std::string(method) + ": not implemented";
    return E_NotImpl;
}

HResult TOption::SubmitDatafile(const std::string&, std::int32_t, std::int32_t&) {
    return NotImplemented("SubmitDatafile");
}
HResult TOption::CommandMessage(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) {
    return NotImplemented("CommandMessage");
}
HResult TOption::Install(std::int32_t, std::int32_t, std::int32_t, std::int32_t& Value) {
    Value = 1;
    return NotImplemented("Install");
}
HResult TOption::Uninstall(std::int32_t& Value) {
    Value = 0;
    return NotImplemented("Uninstall");
}
HResult TOption::Configure(std::int32_t& Value) {
    Value = 0;
    return S_Ok;
}
HResult TOption::RunSequenceMeasurement(std::int32_t, const std::string&, std::int32_t&) {
    return NotImplemented("RunSequenceMeasurement");
}
HResult TOption::AbortMeasurement(std::int32_t, std::int32_t, std::int32_t&) {
    return NotImplemented("AbortMeasurement");
}
HResult TOption::QueryAbort(std::int32_t, std::int32_t& Value) {
    Value = 0;
    return S_Ok;
}
HResult TOption::DestroySeqCmd(std::int32_t, std::int32_t, std::int32_t&) {
    return NotImplemented("DestroySeqCmd");
}
HResult TOption::ParseCommandString(std::int32_t, std::int32_t, const std::string&,
                                    std::int32_t&) {
    return NotImplemented("ParseCommandString");
}
HResult TOption::GetEditorString(std::int32_t, std::int32_t, std::string&) {
    return NotImplemented("GetEditorString");
}
HResult TOption::GetFileString(std::int32_t, std::int32_t, std::string&) {
    return NotImplemented("GetFileString");
}
HResult TOption::GetToolbarString(std::int32_t, std::int32_t, std::string&) {
    return NotImplemented("GetToolbarString");
}
HResult TOption::EditSeqCommand(std::int32_t, std::int32_t, std::int32_t&) {
    return NotImplemented("EditSeqCommand");
}
HResult TOption::GetClassItem(std::int32_t, std::int32_t, std::int32_t, std::int32_t&) {
    return NotImplemented("GetClassItem");
}
HResult TOption::InitParams(std::int32_t, std::int32_t, std::int32_t&) { return S_Ok; }
HResult TOption::GetTemperature(double&, std::int32_t&, std::int32_t&) {
    return NotImplemented("GetTemperature");
}
HResult TOption::SetTemperature(double, double, std::int32_t, std::int32_t&) {
    return NotImplemented("SetTemperature");
}
HResult TOption::GetResults(std::int32_t, std::optional<std::vector<std::string>>& results) {
    results.reset();
    return S_Ok;
}

}  // namespace vsm

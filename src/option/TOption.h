#pragma once

#include <string>

#include "option/api/HostServices.h"
#include "option/api/IOption.h"

namespace vsm {

// The option object the host drives.
class TOption final : public IOption {
public:
    explicit TOption(const HostServices& services);
    ~TOption() override;

    HResult SubmitDatafile(const std::string& szDatafile, std::int32_t lMode,
                           std::int32_t& Value) override;
    HResult CommandMessage(std::int32_t lMsgId, std::int32_t lParam, std::int32_t wParam,
                           std::int32_t& Value) override;
    HResult Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate,
                    std::int32_t& Value) override;
    HResult Uninstall(std::int32_t& Value) override;
    HResult Configure(std::int32_t& Value) override;
    HResult RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams,
                                   std::int32_t& Value) override;
    HResult AbortMeasurement(std::int32_t hMeasure, std::int32_t bQuery,
                             std::int32_t& Value) override;
    HResult QueryAbort(std::int32_t hMeasure, std::int32_t& Value) override;
    HResult DestroySeqCmd(std::int32_t hMeasure, std::int32_t hSeqCmd,
                          std::int32_t& Value) override;
    HResult ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                               const std::string& szParams, std::int32_t& Value) override;
    HResult GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                            std::string& Value) override;
    HResult GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                          std::string& Value) override;
    HResult GetToolbarString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                             std::string& Value) override;
    HResult EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd,
                           std::int32_t& Value) override;
    HResult GetClassItem(std::int32_t hMeasure, std::int32_t lMode, std::int32_t hSeqCmd,
                         std::int32_t& Value) override;
    HResult InitParams(std::int32_t hMeasure, std::int32_t hSeqCmd, std::int32_t& Value) override;
    HResult GetTemperature(double& fTemp, std::int32_t& fStatus, std::int32_t& Value) override;
    HResult SetTemperature(double fTemp, double fRate, std::int32_t fApproach,
                           std::int32_t& Value) override;
    HResult GetResults(std::int32_t hMeasure,
                       std::optional<std::vector<std::string>>& results) override;

    std::string LastErrorText() const override { return lastError_; }

private:
    HResult NotImplemented(const char* method);

    HostServices services_;
    std::string lastError_;
};

}  // namespace vsm

/*
 * Declares the interface the host calls on the option, along with a numeric dispatch identifier
 * for each method. Every method reports success or failure through an HResult and hands its answer
 * back through an out parameter, so a caller checks Succeeded() before reading Value. TOption
 * implements this interface, and its LastErrorText() returns its stored lastError_ string.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "option/api/HResult.h"

namespace vsm {

// Dispatch identifiers of the option's methods.
namespace OptionDispId {
// Identifiers 1 to 17 have no gaps and follow the order in which the methods are declared below,
// with one exception: GetResults takes 17 but is declared last, after the two temperature methods.
constexpr int SubmitDatafile = 1;
constexpr int CommandMessage = 2;
constexpr int Install = 3;
constexpr int Uninstall = 4;
constexpr int Configure = 5;
constexpr int RunSequenceMeasurement = 6;
constexpr int AbortMeasurement = 7;
constexpr int QueryAbort = 8;
constexpr int DestroySeqCmd = 9;
constexpr int ParseCommandString = 10;
constexpr int GetEditorString = 11;
constexpr int GetFileString = 12;
constexpr int GetToolbarString = 13;
constexpr int EditSeqCommand = 14;
constexpr int GetClassItem = 15;
constexpr int InitParams = 16;
constexpr int GetResults = 17;
// The temperature methods sit in their own range starting at 201, apart from the block 1 to 17.
constexpr int GetTemperature = 201;
constexpr int SetTemperature = 202;
}  // namespace OptionDispId

// The option as the host sees it: the methods in slot order. Each returns an
// HResult; `Value` is the result the host reads. On failure, LastErrorText()
// says why. No exception leaves any method.
class IOption {
  public:
    // The destructor is virtual so that an option object can be destroyed through an IOption
    // pointer.
    virtual ~IOption() = default;

    virtual HResult SubmitDatafile(const std::string& szDatafile, std::int32_t lMode,
                                   std::int32_t& Value) = 0;
    virtual HResult CommandMessage(std::int32_t lMsgId, std::int32_t lParam, std::int32_t wParam,
                                   std::int32_t& Value) = 0;
    virtual HResult Install(std::int32_t hOption, std::int32_t hWnd, std::int32_t bSimulate,
                            std::int32_t& Value) = 0;
    virtual HResult Uninstall(std::int32_t& Value) = 0;
    virtual HResult Configure(std::int32_t& Value) = 0;
    virtual HResult RunSequenceMeasurement(std::int32_t hMeasure, const std::string& szParams,
                                           std::int32_t& Value) = 0;
    virtual HResult AbortMeasurement(std::int32_t hMeasure, std::int32_t bQuery,
                                     std::int32_t& Value) = 0;
    virtual HResult QueryAbort(std::int32_t hMeasure, std::int32_t& Value) = 0;
    virtual HResult DestroySeqCmd(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                  std::int32_t& Value) = 0;
    virtual HResult ParseCommandString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                       const std::string& szParams, std::int32_t& Value) = 0;
    // These three string getters return text through Value instead of an integer.
    virtual HResult GetEditorString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                    std::string& Value) = 0;
    virtual HResult GetFileString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                  std::string& Value) = 0;
    virtual HResult GetToolbarString(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                     std::string& Value) = 0;
    virtual HResult EditSeqCommand(std::int32_t hMeasure, std::int32_t hSeqCmd,
                                   std::int32_t& Value) = 0;
    virtual HResult GetClassItem(std::int32_t hMeasure, std::int32_t lMode, std::int32_t hSeqCmd,
                                 std::int32_t& Value) = 0;
    virtual HResult InitParams(std::int32_t hMeasure, std::int32_t hSeqCmd,
                               std::int32_t& Value) = 0;
    virtual HResult GetTemperature(double& fTemp, std::int32_t& fStatus, std::int32_t& Value) = 0;
    virtual HResult SetTemperature(double fTemp, double fRate, std::int32_t fApproach,
                                   std::int32_t& Value) = 0;
    // This is the only method without an integer Value; its results come back as an optional list,
    // so "no list" can be told apart from an empty one.
    virtual HResult GetResults(std::int32_t hMeasure,
                               std::optional<std::vector<std::string>>& results) = 0;

    virtual std::string LastErrorText() const = 0;
};

}  // namespace vsm

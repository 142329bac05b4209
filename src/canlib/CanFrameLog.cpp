/*
 * Writes CAN traffic to a candump-format text file. FormatCandumpLine builds each line and
 * CandumpInterface derives its interface word from a transport name. CanFrameLog appends lines
 * under a mutex and stops at the first write failure. LoggingTransport wraps another transport so
 * each data frame it sends or receives passes through the log, and WithFrameLog decides whether to
 * wrap at all; log failures become error status lines while the bus traffic continues.
 */
#include "canlib/CanFrameLog.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/StatusSink.h"

namespace vsm::can {

std::string FormatCandumpLine(const CanFrame& frame, WallTime time, std::string_view iface) {
    // Splitting the microseconds since the epoch gives the seconds and a six-digit fraction:
    // 1700000000123456 us prints as (1700000000.123456).
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    char buf[96];
    std::snprintf(
        buf, sizeof buf, frame.extended ? "(%lld.%06lld) %.*s %08X#" : "(%lld.%06lld) %.*s %03X#",
        static_cast<long long>(micros / 1000000), static_cast<long long>(micros % 1000000),
        static_cast<int>(iface.size()), iface.data(), frame.id);
    std::string line = buf;
    // Clamping dlc keeps a frame with an out-of-range length from reading past the 8-byte data
    // array.
    const unsigned dlc = std::min<unsigned>(frame.dlc, 8);
    if (frame.rtr) {
        line += 'R';
        if (dlc != 0) line += std::to_string(dlc);
    } else {
        for (unsigned i = 0; i < dlc; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", frame.data[i]);
            line += buf;
        }
    }
    return line + "\n";
}

std::string CandumpInterface(std::string_view transportName) {
    const auto colon = transportName.rfind(':');
    std::string word(colon == std::string_view::npos ? transportName
                                                     : transportName.substr(colon + 1));
    // Spaces, tabs, '#' and parentheses separate the fields of a candump line, so each one in the
    // name becomes an underscore.
    for (char& c : word)
        if (c == ' ' || c == '\t' || c == '#' || c == '(' || c == ')') c = '_';
    // An empty name, or one ending in a colon, yields the fallback "can".
    return word.empty() ? "can" : word;
}

CanFrameLog::CanFrameLog(const std::filesystem::path& file)
    : path_(file), file_(std::fopen(file.c_str(), "a")) {
    if (file_ == nullptr)
        throw std::runtime_error("cannot write the CAN frame log " + file.string() + ": " +
                                 std::strerror(errno));
}

CanFrameLog::~CanFrameLog() {
    if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::string> CanFrameLog::Write(const CanFrame& frame, WallTime time,
                                              std::string_view iface) {
    const std::string line = FormatCandumpLine(frame, time, iface);
    std::lock_guard g(mutex_);
    // After one failure the log stays silent, so the error is reported only once.
    if (failed_) return std::nullopt;
    // fflush after each line hands it to the system at once; either a short fwrite or a failed
    // flush marks the log failed.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        failed_ = true;
        return "cannot write the CAN frame log " + path_.string() + ": " + std::strerror(errno) +
               "; frames are no longer logged";
    }
    return std::nullopt;
}

LoggingTransport::LoggingTransport(std::unique_ptr<ICanTransport> inner,
                                   std::shared_ptr<CanFrameLog> log, Clock& clock,
                                   StatusSink& status)
    : inner_(std::move(inner)),
      log_(std::move(log)),
      clock_(clock),
      status_(status),
      iface_(CandumpInterface(inner_->Name())) {}

void LoggingTransport::Log(const CanFrame& frame) {
    // Bus-state reports carry no data and are not written.
    if (frame.busState != CanBusState::None) return;
    if (const auto failure = log_->Write(frame, clock_.WallNow(), iface_))
        status_.ShowStatus(StatusLevel::Error, *failure);
}

// The lock is held through the send, so an answer that arrives before Send
// returns is logged after its request.
bool LoggingTransport::Send(const CanFrame& frame) {
    std::lock_guard g(order_);
    if (!inner_->Send(frame)) return false;
    Log(frame);
    return true;
}

std::optional<CanFrame> LoggingTransport::Receive() {
    auto frame = inner_->Receive();
    if (frame) {
        std::lock_guard g(order_);
        Log(*frame);
    }
    return frame;
}

std::unique_ptr<ICanTransport> WithFrameLog(std::unique_ptr<ICanTransport> transport,
                                            const std::optional<std::string>& file, Clock& clock,
                                            StatusSink& status) {
    if (!file || file->empty()) return transport;
    return std::make_unique<LoggingTransport>(std::move(transport),
                                              std::make_shared<CanFrameLog>(*file), clock, status);
}

}  // namespace vsm::can

#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "canlib/ICanTransport.h"
#include "platform/Clock.h"

namespace vsm {
class StatusSink;
}

namespace vsm::can {

// One line of the candump log format, which can-utils' canplayer and log2asc
// and python-can's log reader read: "(1700000000.123456) can0 58A#4308100000",
// an extended identifier as 8 hex digits, a remote frame as "ID#R" (with
// its length when not 0).
std::string FormatCandumpLine(const CanFrame& frame, WallTime time, std::string_view iface);

// The interface word of a log line for a transport name: "socketcan:can0" ->
// "can0", "socketcand:host:29536:can1" -> "can1", "virtual" -> "virtual".
std::string CandumpInterface(std::string_view transportName);

// Appends frames to a candump log file; each line is written out whole at
// once, so a crash loses no frame already logged. Any thread.
class CanFrameLog {
  public:
    // Throws std::runtime_error with the reason when the file cannot be
    // opened for appending.
    explicit CanFrameLog(const std::filesystem::path& file);
    ~CanFrameLog();
    CanFrameLog(const CanFrameLog&) = delete;
    CanFrameLog& operator=(const CanFrameLog&) = delete;

    // The first failed write (a full disk) returns its reason; the log stops
    // there, later calls do nothing and return nullopt.
    std::optional<std::string> Write(const CanFrame& frame, WallTime time, std::string_view iface);

  private:
    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// A transport that logs every data frame it sends (once sent) and receives,
// stamped with `clock`'s wall time. A failed log write is an error status
// line; the bus goes on without the log.
class LoggingTransport final : public ICanTransport {
  public:
    LoggingTransport(std::unique_ptr<ICanTransport> inner, std::shared_ptr<CanFrameLog> log,
                     Clock& clock, StatusSink& status);

    std::string Name() const override { return inner_->Name(); }
    void Open() override { inner_->Open(); }
    void Close() override { inner_->Close(); }
    bool Send(const CanFrame& frame) override;
    std::optional<CanFrame> Receive() override;
    void Interrupt() override { inner_->Interrupt(); }

  private:
    void Log(const CanFrame& frame);

    const std::unique_ptr<ICanTransport> inner_;
    const std::shared_ptr<CanFrameLog> log_;
    Clock& clock_;
    StatusSink& status_;
    const std::string iface_;
    std::mutex order_;  // keeps a request's line before its answer's
};

// `transport` logging to `file` when one is given, else `transport` itself.
// Throws std::runtime_error when the file cannot be opened.
std::unique_ptr<ICanTransport> WithFrameLog(std::unique_ptr<ICanTransport> transport,
                                            const std::optional<std::string>& file, Clock& clock,
                                            StatusSink& status);

}  // namespace vsm::can

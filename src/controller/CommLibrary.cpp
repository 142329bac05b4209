/*
 * Holds the communication library and its three resolved entry points. Load first drops any
 * earlier hold. It stores the library and all three pointers together only after every symbol
 * resolved, so a failed Load leaves nothing loaded. Send, RegisterForRedirects and
 * UnregisterFromRedirects each check their pointer and report or do nothing when it is unset.
 */
#include "controller/CommLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/StatusSink.h"

namespace vsm {

bool TCryxCommLibrary::Load(const Loader& loader, StatusSink& status) {
    Unload();
    // A null loader is treated like a library that failed to load.
    std::shared_ptr<IHostLibrary> lib = loader ? loader(CryxCommLibraryName) : nullptr;
    if (!lib) {
        status.ShowStatus(StatusLevel::Error, std::string("Unable to load ") + CryxCommLibraryName +
                                                  ": controller commands will fail");
        return false;
    }
    const auto send = reinterpret_cast<GpibSendFn>(lib->Symbol("GpibSend"));
    const auto reg = reinterpret_cast<RegisterForRedirectsFn>(lib->Symbol("RegisterForRedirects"));
    const auto unreg =
        reinterpret_cast<UnregisterFromRedirectsFn>(lib->Symbol("UnregisterFromRedirects"));
    if (!send || !reg || !unreg) {
        const char* missing = !send  ? "GpibSend"
                              : !reg ? "RegisterForRedirects"
                                     : "UnregisterFromRedirects";
        status.ShowStatus(StatusLevel::Error, std::string(CryxCommLibraryName) + " lacks " +
                                                  missing + ": controller commands will fail");
        return false;
    }
    // Nothing is stored until every symbol has resolved; on the early returns lib is released.
    library_ = std::move(lib);
    gpibSend_ = send;
    register_ = reg;
    unregister_ = unreg;
    return true;
}

void TCryxCommLibrary::Unload() {
    // The pointers are cleared before the library reference is dropped.
    gpibSend_ = nullptr;
    register_ = nullptr;
    unregister_ = nullptr;
    library_.reset();
}

TCryxCommLibrary::Exchange TCryxCommLibrary::Send(const std::string& command, int length) const {
    Exchange ex;
    if (!gpibSend_) {
        ex.errorText = "communication library not loaded";
        return ex;
    }
    // One byte per character, zero-terminated.
    std::string bytes = command;
    bytes.push_back('\0');
    std::array<char, GpibReplySize> reply{};
    std::array<char, GpibErrorTextSize> errorText{};
    std::int32_t replyLength = 0;
    std::int32_t errorCode = 0;
    // By default only command.size() characters are sent, so the added terminator is not counted
    // in the length. The error buffer is offered one byte short, keeping its last byte free for a
    // terminator.
    const std::int32_t r =
        gpibSend_(0, bytes.c_str(), length < 0 ? static_cast<std::int32_t>(command.size()) : length,
                  reply.data(), GpibReplySize, &replyLength, &errorCode, errorText.data(),
                  GpibErrorTextSize - 1, 0, GpibTimeoutMs);
    // Whatever the library claims, read only inside the buffers.
    ex.replyLength = std::clamp<std::int32_t>(replyLength, 0, GpibReplySize);
    // The last reported character is dropped, so a reported length of 5 yields 4 characters; a
    // reported 0 gives ";".
    ex.reply = ex.replyLength == 0
                   ? std::string(";")
                   : std::string(reply.data(), static_cast<std::size_t>(ex.replyLength - 1));
    ex.failed = r != 0 || errorCode != 0;
    if (ex.failed) {
        // Forces termination even when the library filled the whole error buffer.
        errorText.back() = '\0';
        ex.errorText = errorText.data();
        if (ex.errorText.empty())
            ex.errorText = "result " + std::to_string(r) + ", error " + std::to_string(errorCode);
    }
    return ex;
}

std::int32_t TCryxCommLibrary::RegisterForRedirects(std::int32_t window,
                                                    std::uint32_t message) const {
    // Returns 0 when the library is not loaded.
    return register_ ? register_(window, message, 0) : 0;
}

void TCryxCommLibrary::UnregisterFromRedirects(std::int32_t registration) const {
    if (unregister_) unregister_(registration);
}

}  // namespace vsm

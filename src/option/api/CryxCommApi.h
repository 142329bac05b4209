#pragma once

// The C interface of the platform-1 controller's communication library
// ("CRYXCOMM.DLL"), shared by the option that calls it and the host that
// provides it. All three use the C calling convention.

#include <cstdint>

extern "C" {

// Sends one command to the controller and waits for its reply.
// board: 0. command: one byte per character, zero-terminated; commandLength in
// characters. reply: buffer of replySize bytes; *replyLength receives the
// reply's length including its terminating zero (0: no reply). *errorCode 0
// on success; errorText (errorTextSize bytes) describes a failure. flags: 0.
// timeoutMs: how long to wait for the reply. Returns 0 on success.
using GpibSendFn = std::int32_t (*)(std::int32_t board, const char* command,
                                    std::int32_t commandLength, char* reply, std::int32_t replySize,
                                    std::int32_t* replyLength, std::int32_t* errorCode,
                                    char* errorText, std::int32_t errorTextSize, std::int32_t flags,
                                    std::int32_t timeoutMs);

// Asks for temperature set-point redirects to be posted to `window` as
// `message`. Returns the registration, 0 on failure.
using RegisterForRedirectsFn = std::int32_t (*)(std::int32_t window, std::uint32_t message,
                                                std::int32_t flags);

// Ends a registration.
using UnregisterFromRedirectsFn = void (*)(std::int32_t registration);
}

namespace vsm {

inline constexpr const char* CryxCommLibraryName = "CRYXCOMM.DLL";
inline constexpr std::int32_t GpibReplySize = 4096;
inline constexpr std::int32_t GpibErrorTextSize = 256;
inline constexpr std::int32_t GpibTimeoutMs = 10000;

}  // namespace vsm

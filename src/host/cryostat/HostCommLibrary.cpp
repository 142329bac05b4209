/*
 * Implements the host-side library that the option loads. Symbol hands out three C entry points,
 * and each one takes the process-wide OpenLibrary lock, finds the single registered
 * HostCommLibrary and works on it. GpibSend forwards a command string to the instance's controller
 * and copies the reply or error into the caller's buffers. RegisterForRedirects and
 * UnregisterFromRedirects edit the instance's redirect map under the instance's own mutex, which
 * they take while already holding the OpenLibrary lock. Until a constructor has registered an
 * instance, and after its destructor has run, GpibSend fails and registration returns 0.
 */
#include "host/cryostat/HostCommLibrary.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/NumberFormat.h"

namespace vsm {

namespace {

// The open instance: set by the constructor, cleared by the destructor. The
// lock is held for the whole of each C call, so the instance cannot go away
// under one.
struct OpenLibrary {
    std::mutex mutex;
    HostCommLibrary* instance = nullptr;
};

// The function-local static is built on first use, whether a constructor or an entry point gets
// there first.
OpenLibrary& Open() {
    static OpenLibrary open;
    return open;
}

// Copies at most size-1 bytes and always ends with a zero: "ABCDE" into size 4 gives "ABC". A null
// buffer or a size of zero or less writes nothing.
void CopyText(const std::string& text, char* buffer, std::int32_t size) {
    if (!buffer || size <= 0) return;
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

bool IsCryxCommLibraryName(const std::string& name) {
    return ToUpper(name) == ToUpper(CryxCommLibraryName);
}

HostCommLibrary::HostCommLibrary(std::shared_ptr<Cryostat> cryostat)
    : controller_(std::move(cryostat)) {
    // The check and the set happen under one lock, so two constructors cannot both register. The
    // second throws and leaves the first one registered.
    std::lock_guard g(Open().mutex);
    if (Open().instance)
        throw std::logic_error(std::string(CryxCommLibraryName) + " is already open");
    Open().instance = this;
}

HostCommLibrary::~HostCommLibrary() {
    // Entry points hold this lock for their whole call, so destruction waits for any call in
    // progress. Later calls then find no instance.
    std::lock_guard g(Open().mutex);
    if (Open().instance == this) Open().instance = nullptr;
}

// The match is exact and case-sensitive. Any other name, or null, gives nullptr.
void* HostCommLibrary::Symbol(const char* name) {
    if (!name) return nullptr;
    const std::string n = name;
    if (n == "GpibSend") return reinterpret_cast<void*>(&::GpibSend);
    if (n == "RegisterForRedirects") return reinterpret_cast<void*>(&::RegisterForRedirects);
    if (n == "UnregisterFromRedirects") return reinterpret_cast<void*>(&::UnregisterFromRedirects);
    return nullptr;
}

std::map<std::int32_t, HostCommLibrary::Redirect> HostCommLibrary::Redirects() const {
    std::lock_guard g(mutex_);
    return redirects_;
}

std::int32_t HostCommLibrary::AddRedirect(std::int32_t window, std::uint32_t message) {
    std::lock_guard g(mutex_);
    // Registration numbers start at 1 and are not reused, which leaves 0 free to mean "no
    // instance" in RegisterForRedirects. The first two calls return 1 and 2; removing 1 still
    // leaves the next one at 3.
    redirects_[nextRegistration_] = {window, message};
    return nextRegistration_++;
}

void HostCommLibrary::RemoveRedirect(std::int32_t registration) {
    std::lock_guard g(mutex_);
    // Unknown or already removed numbers are ignored by erase.
    redirects_.erase(registration);
}

}  // namespace vsm

extern "C" {

std::int32_t GpibSend(std::int32_t board, const char* command, std::int32_t commandLength,
                      char* reply, std::int32_t replySize, std::int32_t* replyLength,
                      std::int32_t* errorCode, char* errorText, std::int32_t errorTextSize,
                      std::int32_t flags, std::int32_t timeoutMs) {
    (void)flags, (void)timeoutMs;
    // Without these out-pointers there is nowhere to report an error, so the call returns -1 and
    // leaves errorText untouched.
    if (!command || !replyLength || !errorCode) return -1;
    *replyLength = 0;
    const auto fail = [&](std::int32_t code, const std::string& text) {
        *errorCode = code;
        vsm::CopyText(text, errorText, errorTextSize);
        return code;
    };
    // The lock stays held through Execute, so concurrent GpibSend calls run one at a time and the
    // instance cannot be destroyed mid-command.
    std::lock_guard g(vsm::Open().mutex);
    vsm::HostCommLibrary* lib = vsm::Open().instance;
    if (!lib) return fail(-1, "communication library not open");
    if (board != 0) return fail(-2, "no controller on board " + std::to_string(board));
    // The command ends at its length or at its terminating zero.
    const auto length = static_cast<std::size_t>(std::max<std::int32_t>(commandLength, 0));
    const std::string text(command, strnlen(command, length));
    const auto answer = lib->Controller().Execute(text);
    *errorCode = answer.errorCode;
    // On a controller error the reply buffer is not written and replyLength stays 0.
    if (answer.errorCode != 0) {
        vsm::CopyText(answer.errorText, errorText, errorTextSize);
        return answer.errorCode;
    }
    // replyLength counts the terminating zero. Reply "1.5" into size 16 gives 4; into size 3 the
    // copy is "1." and the length is 3.
    if (!answer.reply.empty() && reply && replySize > 0) {
        vsm::CopyText(answer.reply, reply, replySize);
        *replyLength = static_cast<std::int32_t>(std::min<std::size_t>(
                           answer.reply.size(), static_cast<std::size_t>(replySize) - 1)) +
                       1;
    }
    // On success errorText is set to an empty string.
    if (errorText && errorTextSize > 0) errorText[0] = '\0';
    return 0;
}

std::int32_t RegisterForRedirects(std::int32_t window, std::uint32_t message, std::int32_t flags) {
    (void)flags;
    std::lock_guard g(vsm::Open().mutex);
    vsm::HostCommLibrary* lib = vsm::Open().instance;
    // Returns 0 when no instance is open.
    return lib ? lib->AddRedirect(window, message) : 0;
}

void UnregisterFromRedirects(std::int32_t registration) {
    std::lock_guard g(vsm::Open().mutex);
    if (vsm::HostCommLibrary* lib = vsm::Open().instance) lib->RemoveRedirect(registration);
}
}

/*
 * Records status lines in the window's memo and, once a path is set, appends them to the log file.
 * The file is opened at the next line after SetFile; at that opening an oversized file is backed
 * up and cut. Lines that cannot be written yet wait in a queue for the next successful opening.
 */
#include "ui/StatusLog.h"

#include <system_error>

#include "measure/FileCodePage.h"
#include "platform/TextFile.h"
#include "ui/TraceList.h"

namespace vsm {

namespace {
constexpr const char* kTooLarge = "VSM Log File too large, removing excess records";
constexpr const char* kNotSaved =
    "VSM Log File too large, but its copy could not be saved: kept whole";

std::string Call(const std::function<std::string()>& f) {
    return f ? f() : std::string();
}
}  // namespace

// Closing first makes the next line reopen at the new path, with its size check.
void StatusLog::SetFile(std::filesystem::path file) {
    Close();
    path_ = std::move(file);
}

void StatusLog::Close() {
    if (file_.is_open()) file_.close();
}

void StatusLog::OpenFile() {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path_, ec);
    const std::uintmax_t size = exists ? std::filesystem::file_size(path_, ec) : 0;
    // An error from exists or file_size skips the cut, and the file opens as it is.
    if (exists && !ec && size > kSizeLimit) {
        std::filesystem::copy_file(path_, path_.string() + ".bak",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        // Without its copy the log is not cut: nothing of it is lost.
        if (in_.notice) in_.notice(ec ? kNotSaved : kTooLarge);
        std::vector<std::string> lines;
        // A failed copy or read leaves the file whole.
        if (!ec && ReadLines(path_, lines, nullptr)) {
            std::string text;
            // Lines are joined with CRLF and no final separator.
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i > 0) text += "\r\n";
                text += lines[i];
            }
            if (text.size() > kKeepChars) {
                // From 1-based position L - 524288 to the end: 524289 characters.
                text.erase(0, text.size() - kKeepChars - 1);
                std::string rewritten;
                std::size_t start = 0;
                // Every piece, the last included, is written back ending in CRLF.
                while (start <= text.size()) {
                    std::size_t end = text.find("\r\n", start);
                    if (end == std::string::npos) end = text.size();
                    rewritten.append(text, start, end - start).append("\r\n");
                    start = end + 2;
                }
                WriteFileAtomically(path_, rewritten, nullptr);
            }
        }
    }
    // Error flags from an earlier failed opening are cleared so this open can succeed.
    file_.clear();
    file_.open(path_, std::ios::binary | std::ios::app);
}

void StatusLog::TTLogMessage(int level, const std::string& msg) {
    const std::string c = Call(in_.controllerTimeText);
    const std::string d = Call(in_.dateTimeText);
    // Negative levels skip the window's memo but still reach the file and the trace; a level above
    // 2 also marks the window shown.
    if (level >= 0) {
        if (level > 2) shown_ = true;
        memo_.Add(d + "  " + msg);
    }
    if (path_.empty()) return;
    // Each line retries the opening while the file stays closed.
    if (!file_.is_open()) OpenFile();
    queued_.push_back(d + " " + c + " " + msg);
    if (in_.trace) in_.trace->Add(c + "  " + msg, true);
    if (!file_.is_open()) return;  // the lines wait for the next opening
    for (const std::string& line : queued_) {
        file_ << ToFileCodePage(line) << "\r\n";
        // Flags are cleared after each write so one failure does not stop the later lines.
        file_.clear();
    }
    queued_.clear();
    file_.flush();
    file_.clear();
}

}  // namespace vsm

/*
 * Keeps trace lines from any thread in two bounded deques guarded by one recursive mutex: window_
 * for the debug log window, drained by TakeWindowLines, and data_ for the file, drained by
 * UpdateLocked when a write is asked for and enabled reports true. The file opens in append mode
 * at the first write after SetFile or Close, so a new path needs no separate open call.
 */
#include "ui/TraceList.h"

#include "measure/FileCodePage.h"

namespace vsm {

TraceList::TraceList(Inputs in) : in_(std::move(in)) {
    // A zero capacity would make every Add pop the line it had just pushed; one keeps at least the
    // newest line.
    if (in_.capacity == 0) in_.capacity = 1;
}

TraceList::~TraceList() {
    Close();
}

void TraceList::SetFile(std::filesystem::path file) {
    std::lock_guard lock(lock_);
    if (file_.is_open()) file_.close();
    path_ = std::move(file);
}

void TraceList::Close() {
    std::lock_guard lock(lock_);
    if (file_.is_open()) file_.close();
}

void TraceList::Add(const std::string& s, bool write) {
    // The time is read before the lock is taken, so the callback never runs while the mutex is
    // held.
    const std::string time = in_.timeText ? in_.timeText() : std::string();
    std::lock_guard lock(lock_);
    window_.push_back(time + " " + s);
    if (window_.size() > in_.capacity) window_.pop_front();
    data_.push_back(s);
    if (data_.size() > in_.capacity) {
        data_.pop_front();
        ++dropped_;
    }
    if (write) UpdateLocked();
}

void TraceList::Update() {
    std::lock_guard lock(lock_);
    UpdateLocked();
}

void TraceList::UpdateLocked() {
    if (!in_.enabled || !in_.enabled() || data_.empty() || path_.empty()) return;
    if (!file_.is_open()) {
        // Resets error flags left by an earlier attempt so the stream can be opened again.
        file_.clear();
        file_.open(path_, std::ios::binary | std::ios::app);
        if (!file_.is_open()) return;  // the lines wait for the next attempt
    }
    auto writeLine = [this](const std::string& line) {
        // The stream is binary, so the line ending is written out explicitly.
        file_ << ToFileCodePage(line) << "\r\n";
        file_.flush();
        file_.clear();  // a failed line is lost for the file only
    };
    if (dropped_ > 0) writeLine("(" + std::to_string(dropped_) + " earlier trace lines dropped)");
    for (const std::string& line : data_) writeLine(line);
    data_.clear();
    dropped_ = 0;
}

std::vector<std::string> TraceList::TakeWindowLines() {
    std::lock_guard lock(lock_);
    std::vector<std::string> out(window_.begin(), window_.end());
    window_.clear();
    return out;
}

std::size_t TraceList::Waiting() const {
    std::lock_guard lock(lock_);
    return data_.size();
}

std::uint64_t TraceList::Dropped() const {
    std::lock_guard lock(lock_);
    return dropped_;
}

}  // namespace vsm

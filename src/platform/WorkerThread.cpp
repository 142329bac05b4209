#include "platform/WorkerThread.h"

#include <exception>

#include "platform/StatusSink.h"

namespace vsm {

WorkerThread::WorkerThread(Clock& clock, StatusSink& status, std::string name, Body body,
                           Start start)
    : clock_(clock),
      status_(status),
      name_(std::move(name)),
      body_(std::move(body)),
      stopEvent_(clock, Event::Reset::Manual),
      finished_(clock, Event::Reset::Manual) {
    if (start == Start::Running) Resume();
}

WorkerThread::~WorkerThread() {
    RequestStop();
    if (!started_.load()) return;
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::Resume() {
    bool expected = false;
    if (!started_.compare_exchange_strong(expected, true)) return;
    thread_ = std::thread([this] { Run(); });
}

void WorkerThread::RequestStop() {
    stop_.store(true);
    stopEvent_.Set();
}

bool WorkerThread::Join(Duration timeout) {
    if (!started_.load()) return true;
    if (!finished_.Wait(timeout)) return false;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return true;
}

bool WorkerThread::WaitForStop(Duration timeout) {
    if (stop_.load()) return true;
    stopEvent_.Wait(timeout);
    return stop_.load();
}

void WorkerThread::Run() {
    try {
        body_(*this);
    } catch (const std::exception& e) {
        status_.ShowStatus(2, std::string("Exception: ") + e.what() + " (" + name_ + ")");
    } catch (...) {
        status_.ShowStatus(2, "Exception: unknown error (" + name_ + ")");
    }
    finished_.Set();
}

}  // namespace vsm

#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace vsm {

class MessageLoop;

// Pumps the host thread's message loop from Qt's event loop, so messages
// posted by the option's threads and its timers run on the GUI thread. With
// a virtual clock each pump also waits through the clock for at most `slice`
// of its time, which lets time move on while every thread waits; with a real
// clock it only handles what is due. Views refresh after each pump.
class LoopPump : public QObject {
  public:
    LoopPump(MessageLoop& loop, Duration slice, QObject* parent = nullptr);
    void Start();
    void Stop() { timer_.stop(); }
    // Called after every pump, for the views.
    void OnPumped(std::function<void()> f) { pumped_.push_back(std::move(f)); }
    // One pump by hand (tests, modal waits).
    void PumpOnce();

  private:
    MessageLoop& loop_;
    Duration slice_;
    QTimer timer_;
    std::vector<std::function<void()>> pumped_;
};

}  // namespace vsm

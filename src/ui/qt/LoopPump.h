#pragma once

#include <QObject>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"

namespace vsm {

// Joins Qt's event loop and the host thread's message loop, both on the GUI
// thread. A Qt timer pumps the message loop, so messages posted by the
// option's threads and its timers run there; with a virtual clock each pump
// also waits through the clock for at most `slice` of its time, which lets
// time move on while every thread waits. The other way, a timer of the
// message loop lets Qt handle its events while host code waits in the
// message loop (Delay, a sequence engine's waits), so the windows stay alive.
// Neither pumps the other while it runs inside it.
class LoopPump : public QObject {
  public:
    LoopPump(MessageLoop& loop, Duration slice, QObject* parent = nullptr);
    void Start();
    void Stop();
    void PumpOnce();

  private:
    void QtEventsFromLoop();

    MessageLoop& loop_;
    Duration slice_;
    QTimer timer_;
    Timer qtEvents_;
    bool pumping_ = false, inQtEvents_ = false;
};

}  // namespace vsm

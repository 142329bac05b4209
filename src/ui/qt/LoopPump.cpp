#include "ui/qt/LoopPump.h"

#include <QCoreApplication>

namespace vsm {

namespace {
// How often host code waiting in the message loop lets Qt run, in the loop's
// clock time. Each time Qt handles what is pending once (a budget in time
// would spin on the pump's own zero timer).
constexpr double kQtEventsIntervalMs = 50;
}  // namespace

LoopPump::LoopPump(MessageLoop& loop, Duration slice, QObject* parent)
    : QObject(parent),
      loop_(loop),
      slice_(slice),
      qtEvents_(
          loop, [this](Timer&) { QtEventsFromLoop(); }, kQtEventsIntervalMs) {
    // A virtual clock runs as fast as the threads let it; real time needs no spin.
    timer_.setInterval(slice_ > Duration::zero() ? 0 : 10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { PumpOnce(); });
}

void LoopPump::Start() {
    timer_.start();
    qtEvents_.SetEnabled(true);
}

void LoopPump::Stop() {
    timer_.stop();
    qtEvents_.SetEnabled(false);
}

void LoopPump::PumpOnce() {
    if (pumping_ || inQtEvents_) return;
    pumping_ = true;
    if (slice_ > Duration::zero())
        loop_.WaitAndProcess(loop_.GetClock().DeadlineIn(slice_));
    else
        loop_.ProcessMessages();
    pumping_ = false;
}

void LoopPump::QtEventsFromLoop() {
    if (inQtEvents_) return;
    inQtEvents_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    inQtEvents_ = false;
}

}  // namespace vsm

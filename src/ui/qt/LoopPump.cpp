#include "ui/qt/LoopPump.h"

#include "platform/MessageLoop.h"

namespace vsm {

LoopPump::LoopPump(MessageLoop& loop, Duration slice, QObject* parent)
    : QObject(parent), loop_(loop), slice_(slice) {
    // A virtual clock runs as fast as the threads let it; real time needs no spin.
    timer_.setInterval(slice_ > Duration::zero() ? 0 : 10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { PumpOnce(); });
}

void LoopPump::Start() { timer_.start(); }

void LoopPump::PumpOnce() {
    if (slice_ > Duration::zero())
        loop_.WaitAndProcess(loop_.GetClock().DeadlineIn(slice_));
    else
        loop_.ProcessMessages();
    for (const auto& f : pumped_) f();
}

}  // namespace vsm

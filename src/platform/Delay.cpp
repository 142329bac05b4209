#include "platform/Delay.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"

namespace vsm {

void Delay(const DelayContext& ctx, double ms) {
    if (!(ms > 0)) return;
    // Slices of the delay divided by its number of hundreds: at most 100 ms.
    // Slice ends are taken from the start so that rounding adds no slice.
    const double slices = std::ceil(ms / 100.0);
    const Duration start = ctx.clock.Now();
    const Duration end = start + Milliseconds(ms);
    const bool pump = ctx.loop && ctx.loop->IsHostThread();
    for (double k = 1;; ++k) {
        if (ctx.shuttingDown && ctx.shuttingDown()) return;
        if (ctx.clock.Now() >= end) return;
        ctx.clock.SleepUntil(k >= slices ? end : start + Milliseconds(ms * k / slices));
        if (pump) ctx.loop->ProcessMessages();
    }
}

}  // namespace vsm

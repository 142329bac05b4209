#include "platform/Delay.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/MessageLoop.h"

namespace vsm {

void Delay(const DelayContext& ctx, double ms) {
    if (!(ms > 0)) return;
    // Slices of the delay divided by its number of hundreds: at most 100 ms.
    // Slice ends are taken from the start so that rounding adds no slice. An
    // endless delay runs in plain 100 ms slices until shutdown.
    const double slices = std::ceil(ms / 100.0);
    const bool endless = !std::isfinite(ms);
    const Duration start = ctx.clock.Now();
    const Duration end = SaturatingAdd(start, Milliseconds(ms));
    const bool pump = ctx.loop && ctx.loop->IsHostThread();
    for (double k = 1;; ++k) {
        if (ctx.shuttingDown && ctx.shuttingDown()) return;
        if (ctx.clock.Now() >= end) return;
        const Duration sliceEnd =
            endless ? SaturatingAdd(start, Milliseconds(100.0 * k))
                    : (k >= slices ? end : SaturatingAdd(start, Milliseconds(ms * k / slices)));
        ctx.clock.SleepUntil(sliceEnd);
        if (pump) ctx.loop->ProcessMessages();
    }
}

}  // namespace vsm

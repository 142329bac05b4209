// A virtual-clock run is only worth having while it is much faster than real
// time: every jump of time and every hand-over costs a few thread switches.
#include <benchmark/benchmark.h>

#include "platform/Event.h"
#include "platform/StatusSink.h"
#include "platform/VirtualClock.h"
#include "platform/WorkerThread.h"

// Jumps of time: one worker sleeping 1 ms at a time.
static void BM_VirtualClockSleep(benchmark::State& state) {
    vsm::VirtualClock clock;
    vsm::StatusSink status;
    vsm::ClockParticipant self(clock, "bench");
    for (auto _ : state) clock.SleepFor(vsm::Milliseconds(1));
}
BENCHMARK(BM_VirtualClockSleep);

// Hand-overs: two threads passing a turn back and forth through events.
static void BM_VirtualClockPingPong(benchmark::State& state) {
    vsm::VirtualClock clock;
    vsm::StatusSink status;
    vsm::ClockParticipant self(clock, "bench");
    vsm::Event ping(clock, vsm::Event::Reset::Auto);
    vsm::Event pong(clock, vsm::Event::Reset::Auto);
    vsm::WorkerThread echo(clock, status, "echo", [&](vsm::WorkerThread& w) {
        while (ping.Wait(), !w.StopRequested()) pong.Set();
    });
    for (auto _ : state) {
        ping.Set();
        pong.Wait();
    }
    echo.RequestStop();
    ping.Set();
}
BENCHMARK(BM_VirtualClockPingPong);

// The data file's share of one measurement point: appending the line (the
// file is opened, written and closed each time, as a point arrives).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "measure/DataFiles.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/StatusSink.h"

namespace {

// A host that ignores every callback and gives an empty title, so appending runs with no window
// behind it.
struct NoHost final : vsm::IDataFileHost {
    std::string Title() override { return ""; }
    void DataFileChosen(const std::string&) override {}
    void SelectMomentUnits(int) override {}
    void ShowSample(const vsm::TSampleDescription&) override {}
};

// Each run starts with the folder emptied and created again, so a file left by an earlier run
// cannot change what is appended to.
void BM_AppendDataLine(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "vsm-bench-append";
    fs::remove_all(dir);
    fs::create_directories(dir);
    vsm::Paths paths(dir);
    vsm::TSystemData sys;
    vsm::StatusSink status;
    // The manual clock and the fixed zero time stamp keep every appended line the same from one
    // iteration to the next.
    vsm::ManualClock clock;
    NoHost host;
    vsm::TDataFiles files(
        vsm::TDataFilesEnvironment{.platform = vsm::Platform::Cryx,
                                   .system = sys,
                                   .paths = paths,
                                   .status = status,
                                   .clock = clock,
                                   .versionText = "Release 1.0.0 Build 1",
                                   .timeStamp = [] { return 0.0; },
                                   .modules = [] { return vsm::THeaderModules{}; },
                                   .host = host});
    const std::string file = (dir / "bench.dat").string();
    // The file is created once, outside the timed loop, so only appending is timed; the file grows
    // by one line per iteration until the folder is removed at the end.
    files.CreateDataFile(file, "bench", vsm::TSampleDescription{});
    // A line of the width a one-axis measurement writes.
    const std::string line(420, '1');
    for (auto _ : state)
        benchmark::DoNotOptimize(files.AppendDataLine(false, file, vsm::AppendKind::Data, line));
    fs::remove_all(dir);
}

}  // namespace

// Times are reported in microseconds.
BENCHMARK(BM_AppendDataLine)->Unit(benchmark::kMicrosecond);

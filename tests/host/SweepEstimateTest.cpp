/*
 * Checks host::SweepSeconds, the time estimate for a sweep line, against hand-worked values for
 * each kind of sweep. The stepped case needs the number of fields, so the same parameters go
 * through THysteresisFieldCmd and DeriveSpacing to count them. A zero sweep rate and a keyword
 * that is not a sweep both give no estimate.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/sequence/SweepEstimate.h"
#include "measure/SpacingFromCmd.h"
#include "sequence/HysteresisFieldCmd.h"

namespace vsm::test {
namespace {

TEST(SweepEstimate, TheDialogsEstimateOfEachKindOfSweep) {
    struct Case {
        const char* name;
        const char* keyword;
        std::string parameters;
        Platform platform;
        std::optional<double> seconds;
    };
    // Shared start of the VSMMH parameters; each case appends its own ending and the quoted tail.
    const std::string loopHead = "1 2129927 0 0 0 2 40 1 0 2 0 1 6 -5000 0 5000 10 1 25 50 0 ";
    const std::string tail = R"( "A/C,0,10,10,0" "V/M,0," )";
    const std::string steps =
        "1 2129927 0 1 0 2 40 1 0 2 0 1 6 -5000 0 5000 10 1 25 50 0 0 0 3 1 0" + tail;
    THysteresisFieldCmd stepCmd{SequenceDefaults{}};
    stepCmd.ParseCommandString(steps);
    FieldSpacing spacing;
    // Count of field points in the stepped sweep, used to scale the per-field time below.
    const double n = DeriveSpacing(stepCmd, spacing).Count;
    // The default loop's 2535 s and 2504 s differ only in the overhead added to 2500 s, 35 s
    // against 4 s; the stepped case uses the 35 s once for each field.
    const Case cases[] = {
        // 5 quadrants of 10000 Oe at 10 Oe/s, half each: 2500 s, and the overhead.
        {"default loop", "VSMMH", loopHead + "2 0 0 1 0" + tail, Platform::Cryx, 2535},
        {"default loop, platform 2", "VSMMH", loopHead + "2 0 0 1 0" + tail, Platform::Benchex,
         2504},
        // Persistent at each field: the overhead, measuring (1 s + 1 s) and 3 s of
        // waiting at each.
        {"steps", "VSMMH", steps, Platform::Cryx, 2500 + 35 * n + 2 * n + 3 * n},
        // 298.1 K at 1 K/min, and the overhead.
        {"default M(T)", "VSMMT", "1 2129927 0 0 0 2 40 1 0 2 0 300 1.9 1 1 25 50 0 2 0 1 0" + tail,
         Platform::Cryx, 298.1 * 60 + 240},
        {"a zero sweep rate", "VSMMH",
         "1 2129927 0 0 0 2 40 1 0 2 0 1 6 -5000 0 5000 0 1 25 50 0 2 0 0 1 0" + tail,
         Platform::Cryx, std::nullopt},
        {"not a sweep", "VSMCO", "1 2129927 0 1 0 2 40 1 0 2 0" + tail, Platform::Cryx,
         std::nullopt},
    };
    // Both sides must agree on whether there is an estimate before the values are compared to
    // within 1e-6 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = host::SweepSeconds(c.keyword, c.parameters, c.platform);
        ASSERT_EQ(s.has_value(), c.seconds.has_value());
        if (s) {
            EXPECT_NEAR(*s, *c.seconds, 1e-6);
        }
    }
}

}  // namespace
}  // namespace vsm::test

/*
 * Checks the simulated sample models and the INI-style sample file reader. Ensemble builds a
 * SampleDescription for the hysteretic particle model. ZeroCrossing sweeps a model in 1 Oe steps
 * to find where its moment changes sign. EnsembleSample keeps its state between Moment calls, so
 * each test first drives it to a saturating field, and the order of the calls decides which branch
 * is traced. The file tests check that every key is read, and that bad input throws a
 * SampleFileError whose message starts with the file name and names the problem.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "sim/SampleModel.h"
#include "sim/SampleModelFile.h"

namespace vsm::sim {
namespace {

using Model = SampleDescription::Model;

// chi 0 removes the reversible linear term, so only the switching particles contribute; ms 2e-3 is
// the saturation moment the later assertions are scaled by.
SampleDescription Ensemble(double hc, double hcSpread, double huSpread) {
    SampleDescription d;
    d.model = Model::Ensemble;
    d.ms = 2e-3;
    d.hc = hc;
    d.hcSpread = hcSpread;
    d.huSpread = huSpread;
    d.chi = 0;
    d.particles = 5000;
    return d;
}

// The field where a sweep from `from` to `to` in 1 Oe steps first crosses m = 0.
std::optional<double> ZeroCrossing(ISampleModel& s, double from, double to) {
    // The sign of step sets the sweep direction, and the loop condition flips with it, so both
    // rising and falling sweeps stop at to inclusive.
    const double step = to > from ? 1 : -1;
    // The start field only seeds last and is never itself returned as a crossing.
    double last = s.Moment(from, 300);
    for (double h = from + step; step > 0 ? h <= to : h >= to; h += step) {
        const double m = s.Moment(h, 300);
        // A change between positive and not positive counts as a crossing, so an exact 0 falls on
        // the negative side. The first field after the change is returned: on a descent from 5000,
        // the first h whose moment is <= 0.
        if ((last > 0) != (m > 0)) return h;
        last = m;
    }
    // nullopt means the moment kept one sign over the whole sweep.
    return std::nullopt;
}

TEST(SampleModel, LinearAndAnhysteretic) {
    LinearSample linear(-2e-7);
    // The linear moment is chi times field: -2e-7 * 5000 = -1e-3, whatever the temperature.
    EXPECT_DOUBLE_EQ(linear.Moment(5000, 10), -1e-3);
    AnhystereticSample soft(2);
    // The anhysteretic moment is the shared Curve scaled by the constructor argument, odd in the
    // field and zero at zero field.
    EXPECT_DOUBLE_EQ(soft.Moment(3000, 50), 2 * AnhystereticSample::Curve(3000, 50));
    EXPECT_DOUBLE_EQ(soft.Moment(-3000, 50), -soft.Moment(3000, 50));
    EXPECT_EQ(soft.Moment(0, 50), 0);
    // It saturates: ten times the field gives far less than ten times the moment.
    EXPECT_LT(soft.Moment(50000, 50), 2 * soft.Moment(5000, 50));
}

TEST(EnsembleSample, SaturatesAtMsPlusTheReversiblePart) {
    SampleDescription d = Ensemble(200, 0.3, 50);
    d.chi = 1e-8;
    EnsembleSample s(d);
    // At 20000 Oe the moment is ms plus chi*H: 2e-3 + 1e-8 * 20000 = 2.0002e-3, within 1e-12.
    EXPECT_NEAR(s.Moment(20000, 300), 2e-3 + 1e-8 * 20000, 1e-12);
    EXPECT_NEAR(s.Moment(-20000, 300), -2e-3 - 1e-8 * 20000, 1e-12);
}

TEST(EnsembleSample, ANarrowSpreadSwitchesAtTheMedianCoercivity) {
    // A coercivity spread of 0.01 and a huSpread of 0 make the switching fields nearly equal, so
    // the loop is close to square.
    EnsembleSample s(Ensemble(300, 0.01, 0));
    // Saturating first puts the sample on the descending branch; without it the starting state
    // would decide the result.
    s.Moment(5000, 300);
    const auto down = ZeroCrossing(s, 5000, -5000);
    ASSERT_TRUE(down);
    EXPECT_NEAR(*down, -300, 10);
    const auto up = ZeroCrossing(s, -5000, 5000);
    ASSERT_TRUE(up);
    EXPECT_NEAR(*up, 300, 10);
}

TEST(EnsembleSample, TheLoopIsOpenAndCloses) {
    EnsembleSample s(Ensemble(200, 0.4, 60));
    const double top = s.Moment(5000, 300);
    // Zero field reached from +5000 reads the descending branch. The same field after -5000 reads
    // the ascending one, so each side must keep over 20% of ms.
    const double descending = s.Moment(0, 300);
    s.Moment(-5000, 300);
    const double ascending = s.Moment(0, 300);
    EXPECT_GT(descending, 0.2 * 2e-3);  // remanence on the way down
    EXPECT_LT(ascending, -0.2 * 2e-3);
    // Returning to 5000 must give exactly the first value, so the state after saturation does not
    // depend on the path taken.
    EXPECT_DOUBLE_EQ(s.Moment(5000, 300), top);  // back to the same saturated state
}

// A first-order reversal curve starts on the descending branch and comes back
// by another way.
TEST(EnsembleSample, AReversalCurveDiffersFromTheMajorBranch) {
    EnsembleSample major(Ensemble(200, 0.4, 60));
    EnsembleSample forc(Ensemble(200, 0.4, 60));
    major.Moment(5000, 300);
    forc.Moment(5000, 300);
    major.Moment(-5000, 300);
    // Reversing at -150, before negative saturation, leaves part of the sample positive, so on the
    // way back up the moment at 100 Oe must exceed the major ascending branch.
    forc.Moment(-150, 300);  // reversal field
    EXPECT_GT(forc.Moment(100, 300), major.Moment(100, 300));
}

TEST(EnsembleSample, TheSeedMakesItRepeatable) {
    SampleDescription d = Ensemble(200, 0.4, 60);
    // Only 50 particles keep the random draw coarse enough for a different seed to change the
    // moment at zero field.
    d.particles = 50;
    EnsembleSample a(d), b(d);
    d.seed = 2;
    EnsembleSample c(d);
    // The same description and seed must give identical results, compared exactly.
    EXPECT_EQ(a.Moment(100, 300), b.Moment(100, 300));
    EXPECT_NE(a.Moment(0, 300), c.Moment(0, 300));
}

TEST(SampleModelFile, ReadsEveryKey) {
    // The leading comment line, the lower-case key and value for the model, and the trailing
    // comment after CHI show that comments are skipped and that keys and model names are not case
    // sensitive.
    const SampleDescription d = ParseSampleDescription(R"(; a test sample
[SAMPLE]
model = ensemble
CHI = -1.5e-9   ; diamagnetic holder
SCALE = 2
MS = 0.004
HC = 150
HC_SPREAD = 0.2
HU_SPREAD = 25
PARTICLES = 300
SEED = 42
NOISE = 0
OFFSET = 33.5
)");
    EXPECT_EQ(d.model, Model::Ensemble);
    EXPECT_EQ(d.chi, -1.5e-9);
    EXPECT_EQ(d.scale, 2);
    EXPECT_EQ(d.ms, 0.004);
    EXPECT_EQ(d.hc, 150);
    EXPECT_EQ(d.hcSpread, 0.2);
    EXPECT_EQ(d.huSpread, 25);
    EXPECT_EQ(d.particles, 300);
    EXPECT_EQ(d.seed, 42u);
    EXPECT_EQ(d.noise, 0);
    EXPECT_EQ(d.offsetMm, 33.5);
    EXPECT_TRUE(MakeSampleModel(d));
    // MODEL = NONE parses, but no model is made from it.
    EXPECT_FALSE(MakeSampleModel(ParseSampleDescription("[SAMPLE]\nMODEL=NONE\n")));
}

TEST(SampleModelFile, RefusesWhatItCannotUseNamingTheLine) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"[SAMPLE]\nMODEL = LINEAR\nCHI = lots\n", "line 3: CHI = lots is not a number"},
        {"[SAMPLE]\nMODEL = CUBIC\n", "MODEL = CUBIC is not"},
        {"[SAMPLE]\nMODEL = LINEAR\nCOLOUR = red\n", "line 3: unknown key COLOUR"},
        {"MODEL = LINEAR\n", "line 1: MODEL stands outside the [SAMPLE] section"},
        {"[HOLDER]\n", "line 1: unknown section [HOLDER]"},
        {"[SAMPLE]\nCHI = 1e-6\n", "no MODEL"},
        {"[SAMPLE]\nMODEL = ENSEMBLE\nNOISE = -1\n", "NOISE = -1 is below 0"},
        {"[SAMPLE]\nMODEL = ENSEMBLE\nPARTICLES = 2.5\n", "PARTICLES = 2.5 is not"},
        {"[SAMPLE]\nMODEL\n", "not a KEY = VALUE line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The second argument is the file name every error message must begin with.
            ParseSampleDescription(c.text, "s.ini");
            ADD_FAILURE() << "accepted";
        } catch (const SampleFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // rfind from position 0 can only match at the start, so this checks that the message
            // begins with s.ini.
            EXPECT_EQ(std::string(e.what()).rfind("s.ini", 0), 0u) << e.what();
        }
    }
    // An unreadable path raises the same error type as bad content.
    EXPECT_THROW(LoadSampleDescription("/nonexistent/sample.ini"), SampleFileError);
}

}  // namespace
}  // namespace vsm::sim

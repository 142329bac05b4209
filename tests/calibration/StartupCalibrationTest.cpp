/*
 * Checks that the startup loader reads the motor, VSM module, preamp and oven SROM tables in a
 * fixed order and merges them with the coil and heater stick files. TableSrom serves canned line
 * lists keyed by (node, device) and logs every request, so tests can assert the read order and
 * which tables were skipped. SetUp gives each table a distinct serial so each field traces back to
 * its source.
 */
#include <map>
#include <utility>

#include "CalibrationTestSupport.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// SROM tables by (node, device); a missing table fails like a dead module.
class TableSrom final : public ISromSource {
  public:
    std::map<std::pair<int, int>, std::vector<std::string>> tables;
    std::vector<std::pair<int, int>> calls;

    // Logs the request first, so failed reads also show in calls; an unknown pair clears the
    // output and returns 1.
    int ReadSromData(int node, int device, std::vector<std::string>& lines) override {
        calls.emplace_back(node, device);
        const auto it = tables.find({node, device});
        if (it == tables.end()) {
            lines.clear();
            return 1;
        }
        lines = it->second;
        return 0;
    }
};

class StartupCalibrationTest : public CalibrationTest {
  protected:
    void SetUp() override {
        CalibrationTest::SetUp();
        settings.SystemData.NodeVSM = 8;
        settings.SystemData.NodeMOTOR = 10;
        settings.SystemData.NodeOVEN = 12;
        srom.tables[{10, 1}] = {"HEADER:SERIAL_NUMBER=M7", "PID:KP=6"};
        srom.tables[{8, 1}] = {"HEADER:DEVICE_NAME=VSM", "HEADER:PART_NUMBER=1",
                               "HEADER:SERIAL_NUMBER=V7", "CALIBRATION:FREQS=20"};
        srom.tables[{8, 2}] = {"HEADER:SERIAL_NUMBER=P7"};
        srom.tables[{12, 1}] = {"HEADER:SERIAL_NUMBER=O7"};
        Write(settings.Calibration.CoilFile, "[CALIBRATION]\nCOUPLING=7500\n");
        Write(settings.Calibration.HeaterStickFile, "HEATER TOP=50\n");
    }

    TableSrom srom;
};

TEST_F(StartupCalibrationTest, AllLive_ReadsEveryTableInTheStartUpOrder) {
    settings.OvenType = 1;
    settings.Motor.MaxFollowError = 25;
    // OvenType 1 enables the oven table, which is read last.
    EXPECT_EQ(LoadStartupCalibration(Env(AllLive), &srom, settings, cal), 0);
    EXPECT_THAT(srom.calls,
                ElementsAre(std::pair{10, 1}, std::pair{8, 1}, std::pair{8, 2}, std::pair{12, 1}));
    EXPECT_EQ(cal.Motor.SerialNumber, "M7");
    EXPECT_EQ(cal.Motor.Kp, 6);
    // MaxFollowError is copied from settings, not read from the motor table.
    EXPECT_EQ(cal.Motor.MaxFollowError, 25);
    EXPECT_EQ(cal.Vsm.SerialNumber, "V7");
    EXPECT_EQ(cal.Preamp.SerialNumber, "P7");
    EXPECT_EQ(cal.Oven.SerialNumber, "O7");
    EXPECT_EQ(cal.HeaterStick.HeaterTop, 50);
    EXPECT_EQ(cal.Coil.MomentCalFactor, 7500);
    // The motor was loaded before the VSM module chose the frequency.
    EXPECT_EQ(cal.Motor.MeasureFrequency, 20);
    EXPECT_EQ(settings.SystemData.InUseMOTOR, "M7");
    EXPECT_EQ(settings.SystemData.InUseVSM, "V7");
    EXPECT_EQ(settings.SystemData.InUseOVEN, "O7");
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

TEST_F(StartupCalibrationTest, NoOven_SkipsItsTables) {
    // With OvenType left unset, the oven table and the heater stick file are both skipped, so
    // HeaterTop stays 0 although the file holds 50.
    EXPECT_EQ(LoadStartupCalibration(Env(AllLive), &srom, settings, cal), 0);
    EXPECT_THAT(srom.calls, ElementsAre(std::pair{10, 1}, std::pair{8, 1}, std::pair{8, 2}));
    EXPECT_EQ(cal.HeaterStick.HeaterTop, 0);
}

TEST_F(StartupCalibrationTest, UnreadableTables_LeaveTheSromDefaults) {
    srom.tables.clear();
    LoadStartupCalibration(Env(AllLive), &srom, settings, cal);
    // 5 is the motor Kp default, kept when its table fails; the oven is not read, so there are
    // four reports, the VSM module one twice.
    EXPECT_EQ(cal.Motor.Kp, 5);
    EXPECT_THAT(StatusTexts(), ElementsAre("Illegal or missing MOTOR Module SROM data",
                                           "Illegal or missing VSM Module SROM data",
                                           "Illegal or missing VSM Preamp SROM data",
                                           "Illegal or missing VSM Module SROM data"));
    ClearReports();
    TCalibrationRecords fresh;
    // A null source must give the same four reports as an empty table set.
    LoadStartupCalibration(Env(AllLive), nullptr, settings, fresh);
    EXPECT_EQ(StatusTexts().size(), 4u);
}

TEST_F(StartupCalibrationTest, AllSimulated_ReadsNoTableAndNoFile) {
    settings.OvenType = 1;
    EXPECT_EQ(LoadStartupCalibration(Env(AllSimulated), &srom, settings, cal), 0);
    EXPECT_THAT(srom.calls, IsEmpty());
    // These are the simulated defaults, since the coil file's 7500 and the heater stick file's 50
    // are never read.
    EXPECT_EQ(cal.Coil.MomentCalFactor, 7200);
    EXPECT_EQ(cal.HeaterStick.HeaterTop, 48.6);
    EXPECT_EQ(cal.Motor.ScanRange, 60);
    EXPECT_EQ(cal.Preamp.SerialNumber, "Simulating");
    EXPECT_EQ(settings.SystemData.InUsePreamp, "Simulating");
    EXPECT_THAT(StatusTexts(), IsEmpty());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

}  // namespace
}  // namespace vsm::test

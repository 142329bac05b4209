/*
 * Tests LoadVsmCalibration, which merges the VSM module and preamp SROM line lists with optional
 * CFG files into the calibration record and settings. Values start as defaults, SROM keys replace
 * them, and file keys replace those, except for SROM-only keys, which a file may not set. The
 * tests also cover derived values: gain range names from the preamp gain and ADC voltage, the
 * allowed and default frequencies, and which status lines and message boxes each failure raises.
 */
#include "CalibrationTestSupport.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Env flag under which only the VSM module counts as simulated, going by the tests that use it.
constexpr int VsmSimulated = 0x04;

// A module SROM with a value for every key it may carry.
const std::vector<std::string> ModuleSrom = {
    "HEADER:DEVICE_NAME=VSM Module",
    "HEADER:PART_NUMBER=4101-200",
    "HEADER:SERIAL_NUMBER=V1",
    "CALIBRATION:CALIB_FREQ=41",
    "CALIBRATION:SYS_GAIN=1.25",
    "CALIBRATION:SYS_DELAY=0.001",
    "CALIBRATION:SYS_GAIN_CH2=1.5",
    "CALIBRATION:SYS_DELAY_CH2=0.002",
    "CALIBRATION:FREQS=20,40",
    "CALIBRATION:MAX_ADCV=5",
    "CALIBRATION:MAX_ADCC=4095",
    "CALIBRATION:MID_ADCC=2047",
    "GAINS:GAIN_1=2",
    "GAINS:GAIN_2=30",
    "GAINS:GAIN_3=400",
    "GAINS:GAIN_4=5000",
    "GAINS:GAIN_5=60000",
    "GAINS:DELAY_1=0.1",
    "GAINS:DELAY_2=0.2",
    "GAINS:DELAY_3=0.3",
    "GAINS:DELAY_4=0.4",
    "GAINS:DELAY_5=0.5",
    "GAINS:GAIN_1_CH2=3",
    "GAINS:GAIN_2_CH2=40",
    "GAINS:GAIN_3_CH2=500",
    "GAINS:GAIN_4_CH2=6000",
    "GAINS:GAIN_5_CH2=70000",
    "GAINS:DELAY_1_CH2=0.6",
    "GAINS:DELAY_2_CH2=0.7",
    "GAINS:DELAY_3_CH2=0.8",
    "GAINS:DELAY_4_CH2=0.9",
    "GAINS:DELAY_5_CH2=1.1",
    "GAINS:GAIN_MAX=3",
    "THERM:UVOLTS_MAX=9000",
    "THERM:UVOLTS_MIN=7000",
    "THERM:UAMPS_MAX=400",
    "CALIBRATION:XPHASEM=0.02",
    "CALIBRATION:XPAHSEB=4.5",
};
// Preamp SROM with values distinct from the module's, so each preamp field can be traced to its
// key.
const std::vector<std::string> PreampSrom = {
    "HEADER:DEVICE_NAME=Preamp", "HEADER:PART_NUMBER=4101-310", "HEADER:SERIAL_NUMBER=P2",
    "CALIBRATION:CALIB_FREQ=39", "CALIBRATION:GAIN=20",         "CALIBRATION:DELAY=0.01",
    "CALIBRATION:GAIN_CH2=1.1",  "CALIBRATION:DELAY_CH2=0.02",
};

TEST_F(CalibrationTest, Vsm_SimulatedModule_TakesEveryDefaultSilently) {
    // A file would be ignored: a simulated module reads none.
    Write(settings.Calibration.VsmFile, "[CALIBRATION]\nSYS_GAIN=3\n");
    // A simulated module reads neither SROM list nor file, so the empty lists raise no
    // missing-data warning here.
    EXPECT_EQ(LoadVsmCalibration(Env(VsmSimulated), {}, {}, settings, cal), 0);
    ExpectFields({
        {"VsmCalibration.DeviceName", ""},
        {"VsmCalibration.PartNumber", ""},
        {"VsmCalibration.SerialNumber", ""},
        {"VsmCalibration.CalibrationFrequency", "40"},
        {"VsmCalibration.SystemGain", "1"},
        {"VsmCalibration.SystemRoll", "100000000"},
        {"VsmCalibration.SystemDelay", "0"},
        {"VsmCalibration.SystemGain_ch2", "1"},
        {"VsmCalibration.SystemRoll_ch2", "100000000"},
        {"VsmCalibration.SystemDelay_ch2", "0"},
        {"VsmCalibration.sAllowedFrequencies", ""},
        {"VsmCalibration.DefaultFrequency", "40"},
        {"VsmCalibration.RerangeTimeout", "5000"},
        {"VsmCalibration.Gain[0]", "1"},
        {"VsmCalibration.Gain[4]", "1"},
        {"VsmCalibration.Gain_ch2[3]", "1"},
        {"VsmCalibration.Delay[2]", "0"},
        {"VsmCalibration.Roll[4]", "100000000"},
        {"VsmCalibration.Roll_ch2[0]", "100000000"},
        {"VsmCalibration.Phase[1]", "0"},
        {"VsmCalibration.XPhaseM", "0.016753"},
        {"VsmCalibration.XPhaseB", "4.2675"},
        {"VsmCalibration.MaxGain", "3"},
        {"VsmCalibration.MaxADCVoltage", "10"},
        {"VsmCalibration.MaxADCCounts", "65535"},
        {"VsmCalibration.MidADCCounts", "32767"},
        {"VsmCalibration.ThermMaxMicroVolts", "9800"},
        {"VsmCalibration.ThermMinMicroVolts", "8000"},
        {"VsmCalibration.ThermMaxMicroAmps", "480"},
        {"PreampCalibration.SerialNumber", "P1"},
        {"PreampCalibration.CalibrationFrequency", "40"},
        {"PreampCalibration.Gain", "40"},
        {"PreampCalibration.Roll", "100000000"},
        {"PreampCalibration.Delay", "0"},
        {"PreampCalibration.Gain_ch2", "1"},
        {"PreampCalibration.Roll_ch2", "100000000"},
        {"PreampCalibration.Delay_ch2", "0"},
        {"MotorCalibration.MeasureFrequency", "40"},
    });
    // MaxGain 3 gives four names; preamp gain 40 over the default 10 V ADC span is 4, so the first
    // range is 1/4 V = 250mV and each next one is ten times smaller.
    EXPECT_THAT(cal.RangeNames, ElementsAre("250mV", "25mV", "2.5mV", "250\u00B5V"));
    EXPECT_THAT(cal.AllowedFrequencies, IsEmpty());
    EXPECT_EQ(settings.SystemData.InUseVSM, "");
    // When simulated, the preamp serial falls back to P1 while the module serial stays empty.
    EXPECT_EQ(settings.SystemData.InUsePreamp, "P1");
    EXPECT_THAT(StatusTexts(), IsEmpty());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(CalibrationTest, Vsm_SromOnly_FillsEveryKeyAndDividesTheGains) {
    // Both SROM lists are given and no file is written, so every field below comes from the SROM.
    EXPECT_EQ(LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal), 0);
    // Gain k is stored divided by 10^(k-1): GAIN_2=30 becomes 3 and GAIN_5=60000 becomes 6, while
    // GAIN_1 and all delays are kept. MaxGain is GAIN_MAX minus one, so 3 becomes 2, and the first
    // allowed frequency, 20, becomes both the default and the motor's measuring frequency.
    ExpectFields({
        {"VsmCalibration.DeviceName", "VSM Module"},
        {"VsmCalibration.PartNumber", "4101-200"},
        {"VsmCalibration.SerialNumber", "V1"},
        {"VsmCalibration.CalibrationFrequency", "41"},
        {"VsmCalibration.SystemGain", "1.25"},
        {"VsmCalibration.SystemDelay", "0.001"},
        {"VsmCalibration.SystemGain_ch2", "1.5"},
        {"VsmCalibration.SystemDelay_ch2", "0.002"},
        {"VsmCalibration.sAllowedFrequencies", "20,40"},
        {"VsmCalibration.DefaultFrequency", "20"},
        {"VsmCalibration.MaxADCVoltage", "5"},
        {"VsmCalibration.MaxADCCounts", "4095"},
        {"VsmCalibration.MidADCCounts", "2047"},
        {"VsmCalibration.Gain[0]", "2"},
        {"VsmCalibration.Gain[1]", "3"},
        {"VsmCalibration.Gain[2]", "4"},
        {"VsmCalibration.Gain[3]", "5"},
        {"VsmCalibration.Gain[4]", "6"},
        {"VsmCalibration.Delay[0]", "0.1"},
        {"VsmCalibration.Delay[4]", "0.5"},
        {"VsmCalibration.Gain_ch2[0]", "3"},
        {"VsmCalibration.Gain_ch2[1]", "4"},
        {"VsmCalibration.Gain_ch2[2]", "5"},
        {"VsmCalibration.Gain_ch2[3]", "6"},
        {"VsmCalibration.Gain_ch2[4]", "7"},
        {"VsmCalibration.Delay_ch2[0]", "0.6"},
        {"VsmCalibration.Delay_ch2[4]", "1.1"},
        {"VsmCalibration.MaxGain", "2"},
        {"VsmCalibration.ThermMaxMicroVolts", "9000"},
        {"VsmCalibration.ThermMinMicroVolts", "7000"},
        {"VsmCalibration.ThermMaxMicroAmps", "400"},
        {"VsmCalibration.XPhaseM", "0.02"},
        {"VsmCalibration.XPhaseB", "4.5"},
        {"PreampCalibration.DeviceName", "Preamp"},
        {"PreampCalibration.PartNumber", "4101-310"},
        {"PreampCalibration.SerialNumber", "P2"},
        {"PreampCalibration.CalibrationFrequency", "39"},
        {"PreampCalibration.Gain", "20"},
        {"PreampCalibration.Delay", "0.01"},
        {"PreampCalibration.Gain_ch2", "1.1"},
        {"PreampCalibration.Delay_ch2", "0.02"},
        {"MotorCalibration.MeasureFrequency", "20"},
    });
    EXPECT_EQ(settings.SystemData.InUseVSM, "V1");
    EXPECT_EQ(settings.SystemData.InUsePreamp, "P2");
    // Gain 20 over 5 V: n = 4.
    EXPECT_THAT(cal.RangeNames, ElementsAre("250mV", "25mV", "2.5mV"));
    // FREQS is split into the list, keeping each entry's text as written.
    EXPECT_THAT(cal.AllowedFrequencies, ElementsAre("20", "40"));
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

TEST_F(CalibrationTest, Vsm_FileKeysOverrideTheSrom) {
    // Every file key the loader accepts, each with a value distinct from the SROM's.
    Write(settings.Calibration.VsmFile, R"([HEADER]
DEVICE_NAME=Serviced Module
PART_NUMBER=4101-201
SERIAL_NUMBER=V9
[CALIBRATION]
CALIB_FREQ=42
SYS_GAIN=0.5
SYS_DELAY=0.003
SYS_GAIN_CH2=0.75
SYS_DELAY_CH2=0.004
FREQS=80
[GAINS]
GAIN_1=1.5
GAIN_2=11
GAIN_3=120
GAIN_4=1300
GAIN_5=14000
DELAY_1=1
DELAY_2=2
DELAY_3=3
DELAY_4=4
DELAY_5=5
GAIN_1_CH2=0.5
GAIN_2_CH2=9
GAIN_3_CH2=80
GAIN_4_CH2=700
GAIN_5_CH2=6000
DELAY_1_CH2=6
DELAY_2_CH2=7
DELAY_3_CH2=8
DELAY_4_CH2=9
DELAY_5_CH2=10
GAIN_MAX=5
[THERM]
UVOLTS_MAX=9900
UVOLTS_MIN=8100
UAMPS_MAX=490
)");
    Write(settings.Calibration.PreampFile, R"([HEADER]
DEVICE_NAME=Serviced Preamp
PART_NUMBER=4101-311
SERIAL_NUMBER=P3
[CALIBRATION]
CALIB_FREQ=38
GAIN=10
DELAY=0.5
GAIN_CH2=1.2
DELAY_CH2=0.6
)");
    EXPECT_EQ(LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal), 0);
    // File gains are divided the same way: GAIN_2=11 becomes 1.1 and GAIN_5_CH2=6000 becomes 0.6,
    // while GAIN_MAX=5 becomes MaxGain 4.
    ExpectFields({
        {"VsmCalibration.DeviceName", "Serviced Module"},
        {"VsmCalibration.PartNumber", "4101-201"},
        {"VsmCalibration.SerialNumber", "V9"},
        {"VsmCalibration.CalibrationFrequency", "42"},
        {"VsmCalibration.SystemGain", "0.5"},
        {"VsmCalibration.SystemDelay", "0.003"},
        {"VsmCalibration.SystemGain_ch2", "0.75"},
        {"VsmCalibration.SystemDelay_ch2", "0.004"},
        {"VsmCalibration.sAllowedFrequencies", "80"},
        {"VsmCalibration.DefaultFrequency", "80"},
        {"VsmCalibration.Gain[0]", "1.5"},
        {"VsmCalibration.Gain[1]", "1.1"},
        {"VsmCalibration.Gain[2]", "1.2"},
        {"VsmCalibration.Gain[3]", "1.3"},
        {"VsmCalibration.Gain[4]", "1.4"},
        {"VsmCalibration.Delay[0]", "1"},
        {"VsmCalibration.Delay[1]", "2"},
        {"VsmCalibration.Delay[2]", "3"},
        {"VsmCalibration.Delay[3]", "4"},
        {"VsmCalibration.Delay[4]", "5"},
        {"VsmCalibration.Gain_ch2[0]", "0.5"},
        {"VsmCalibration.Gain_ch2[1]", "0.9"},
        {"VsmCalibration.Gain_ch2[2]", "0.8"},
        {"VsmCalibration.Gain_ch2[3]", "0.7"},
        {"VsmCalibration.Gain_ch2[4]", "0.6"},
        {"VsmCalibration.Delay_ch2[0]", "6"},
        {"VsmCalibration.Delay_ch2[4]", "10"},
        {"VsmCalibration.MaxGain", "4"},
        {"VsmCalibration.ThermMaxMicroVolts", "9900"},
        {"VsmCalibration.ThermMinMicroVolts", "8100"},
        {"VsmCalibration.ThermMaxMicroAmps", "490"},
        // SROM-only keys keep the SROM values.
        {"VsmCalibration.MaxADCVoltage", "5"},
        {"VsmCalibration.XPhaseB", "4.5"},
        {"PreampCalibration.DeviceName", "Serviced Preamp"},
        {"PreampCalibration.PartNumber", "4101-311"},
        {"PreampCalibration.SerialNumber", "P3"},
        {"PreampCalibration.CalibrationFrequency", "38"},
        {"PreampCalibration.Gain", "10"},
        {"PreampCalibration.Delay", "0.5"},
        {"PreampCalibration.Gain_ch2", "1.2"},
        {"PreampCalibration.Delay_ch2", "0.6"},
    });
    // The InUse serials follow the merged record, so the file's V9 and P3 win over the SROM's.
    EXPECT_EQ(settings.SystemData.InUseVSM, "V9");
    EXPECT_EQ(settings.SystemData.InUsePreamp, "P3");
    // Gain 10 over 5 V: n = 2.
    EXPECT_THAT(cal.RangeNames, ElementsAre("500mV", "50mV", "5.0mV", "500\u00B5V", "50\u00B5V"));
    EXPECT_THAT(StatusTexts(), IsEmpty());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// MAX_ADCV and XPAHSEB may only come from the SROM; in a file they are left unconsumed and
// reported as misspelled or duplicate, prefixed with the file name and with the section joined to
// the key.
TEST_F(CalibrationTest, Vsm_SromOnlyKeysInTheFile_AreLeftovers) {
    Write(settings.Calibration.VsmFile, "[CALIBRATION]\nMAX_ADCV=2\nXPAHSEB=1\n");
    LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal);
    EXPECT_EQ(Field("VsmCalibration.MaxADCVoltage"), "5");
    EXPECT_EQ(Field("VsmCalibration.XPhaseB"), "4.5");
    EXPECT_THAT(
        StatusTexts(),
        ElementsAre("VSM-V1.CFG Misspelled or duplicate key in line: CALIBRATION:MAX_ADCV=2",
                    "VSM-V1.CFG Misspelled or duplicate key in line: CALIBRATION:XPAHSEB=1"));
}

// GAIN_2=10.1 divided by 10 gives 1.01, a correction near 1; GAIN_3 is absent and keeps the
// default 1.
TEST_F(CalibrationTest, Vsm_SecondGainFromTheSrom_IsARelativeCorrection) {
    LoadVsmCalibration(Env(AllLive), {"GAINS:GAIN_2=10.1", "HEADER:DEVICE_NAME=x"}, PreampSrom,
                       settings, cal);
    EXPECT_DOUBLE_EQ(cal.Vsm.Gain[1], 1.01);
    EXPECT_DOUBLE_EQ(cal.Vsm.Gain[2], 1);
}

TEST_F(CalibrationTest, Vsm_RangeCountAndNames) {
    // Each case sets only GAIN_MAX and the preamp gain on a fresh record, so the ADC voltage stays
    // at its default 10 V.
    struct Case {
        std::string gainMax;  // empty: no key
        double preampGain;
        std::int32_t maxGain;
        std::vector<std::string> names;
        bool reported;
    };
    // MaxGain is GAIN_MAX minus one, held within 0..4, and GAIN_MAX values such as 9 and 0 are
    // reported; no key keeps the default 3. There are MaxGain + 1 names, starting at 10 V / gain:
    // gain 20 gives 500mV, and gain 30 gives 333mV, then 33mV and 3.3mV.
    const Case cases[] = {
        {"", 40, 3, {"250mV", "25mV", "2.5mV", "250\u00B5V"}, false},
        {"5", 40, 4, {"250mV", "25mV", "2.5mV", "250\u00B5V", "25\u00B5V"}, false},
        {"1", 40, 0, {"250mV"}, false},
        {"5", 20, 4, {"500mV", "50mV", "5.0mV", "500\u00B5V", "50\u00B5V"}, false},
        {"5", 30, 4, {"333mV", "33mV", "3.3mV", "333\u00B5V", "33\u00B5V"}, false},
        // Gain 4 over 10 V rounds to 0: no replacement.
        {"5", 4, 4, {"250mV", "25mV", "2.5mV", "250\u00B5V", "25\u00B5V"}, false},
        {"9", 40, 4, {"250mV", "25mV", "2.5mV", "250\u00B5V", "25\u00B5V"}, true},
        {"0", 40, 0, {"250mV"}, true},
    };
    for (const Case& c : cases) {
        ClearReports();
        std::vector<std::string> srom = {"HEADER:DEVICE_NAME=x"};
        if (!c.gainMax.empty()) srom.push_back("GAINS:GAIN_MAX=" + c.gainMax);
        const std::vector<std::string> preamp = {"CALIBRATION:GAIN=" + FormatGeneral(c.preampGain)};
        TCalibrationRecords fresh;
        LoadVsmCalibration(Env(AllLive), srom, preamp, settings, fresh);
        EXPECT_EQ(fresh.Vsm.MaxGain, c.maxGain) << c.gainMax;
        EXPECT_EQ(fresh.RangeNames, c.names) << c.gainMax << " " << c.preampGain;
        // Any status line naming GAINS:GAIN_MAX counts as the range report.
        bool reported = false;
        for (const std::string& text : StatusTexts())
            reported = reported || text.find("GAINS:GAIN_MAX") != std::string::npos;
        EXPECT_EQ(reported, c.reported) << c.gainMax;
    }
}

// Arguments are the maximum gain index, the preamp gain and the ADC voltage; their ratio is
// rounded to one decimal, and a ratio below 1 keeps the default names.
TEST_F(CalibrationTest, GainRangeNames_SmallGainRoundsToOneDecimal) {
    // 3 / 10 rounds to 0, to one decimal 0.3: still below 1, no replacement.
    EXPECT_THAT(GainRangeNames(2, 3, 10), ElementsAre("250mV", "25mV", "2.5mV"));
    // 60 over 10 V is 6, so 1/6 V shows as 167mV and then 17mV: two names for index 1.
    EXPECT_THAT(GainRangeNames(1, 60, 10), ElementsAre("167mV", "17mV"));
    // A zero ADC voltage yields no usable ratio and keeps the default names.
    EXPECT_THAT(GainRangeNames(4, 80, 0),
                ElementsAre("250mV", "25mV", "2.5mV", "250\u00B5V", "25\u00B5V"));
}

TEST_F(CalibrationTest, Vsm_AllowedFrequencies) {
    struct Case {
        std::string freqs;
        std::vector<std::string> allowed;
        double defaultFrequency;
    };
    // Entries are split on commas and spaces; non-numbers, zero and negatives are dropped, at most
    // five are kept, and the first survivor becomes the default, otherwise 40.
    const Case cases[] = {
        {"40,80,abc", {"40", "80"}, 40},
        {"", {}, 40},
        {"abc", {}, 40},
        {"10, 20 30,40,50,60", {"10", "20", "30", "40", "50"}, 10},
        {"x,12.5,y", {"12.5"}, 12.5},
        // A frequency that cannot drive the motor is not offered.
        {"0,25", {"25"}, 25},
        {"-5", {}, 40},
    };
    for (const Case& c : cases) {
        TCalibrationRecords fresh;
        LoadVsmCalibration(Env(AllLive), {"CALIBRATION:FREQS=" + c.freqs}, PreampSrom, settings,
                           fresh);
        EXPECT_EQ(fresh.AllowedFrequencies, c.allowed) << c.freqs;
        EXPECT_EQ(fresh.Vsm.DefaultFrequency, c.defaultFrequency) << c.freqs;
        // The motor's measuring frequency always follows the VSM default.
        EXPECT_EQ(fresh.Motor.MeasureFrequency, c.defaultFrequency) << c.freqs;
    }
}

// Empty lists on a live module each raise a warning, the module one twice, plus a single error
// box; the load still returns 0.
TEST_F(CalibrationTest, Vsm_LiveModuleWithoutSrom_Warns) {
    EXPECT_EQ(LoadVsmCalibration(Env(AllLive), {}, {}, settings, cal), 0);
    EXPECT_THAT(StatusTexts(), ElementsAre("Illegal or missing VSM Module SROM data",
                                           "Illegal or missing VSM Preamp SROM data",
                                           "Illegal or missing VSM Module SROM data"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("VSM SROM calibration data is missing. Measured moments will be "
                            "incorrect."));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].level, BoxLevel::Error);
    for (const auto& line : recorder.Lines()) EXPECT_EQ(line.level, StatusLevel::Warning);
}

// A missing preamp list alone still raises the one box.
TEST_F(CalibrationTest, Vsm_OnlyThePreampSromMissing_WarnsForIt) {
    LoadVsmCalibration(Env(AllLive), ModuleSrom, {}, settings, cal);
    EXPECT_THAT(StatusTexts(), ElementsAre("Illegal or missing VSM Preamp SROM data"));
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// Absent CFG files are normal and raise nothing.
TEST_F(CalibrationTest, Vsm_MissingFiles_AreSilent) {
    EXPECT_EQ(LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal), 0);
    EXPECT_THAT(StatusTexts(), IsEmpty());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// A line without '=' is reported to both status and box, followed by a file-level message, yet the
// VSM load returns 0 and keeps the legal lines.
TEST_F(CalibrationTest, Vsm_IllegalVsmFile_IsReportedButNotAFailure) {
    Write(settings.Calibration.VsmFile, "[CALIBRATION]\nSYS_GAIN 3\nSYS_DELAY=0.25\n");
    EXPECT_EQ(LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal), 0);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("VSM-V1.CFG Illegal line: SYS_GAIN 3", "Illegal VSM CFG file"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("VSM-V1.CFG Illegal line: SYS_GAIN 3", "Illegal VSM CFG file"));
    // The legal lines still count.
    EXPECT_EQ(cal.Vsm.SystemDelay, 0.25);
}

// The same fault in the preamp file makes the load return 1.
TEST_F(CalibrationTest, Vsm_IllegalPreampFile_FailsTheLoad) {
    Write(settings.Calibration.PreampFile, "[CALIBRATION]\nGAIN\n");
    EXPECT_EQ(LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal), 1);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("PREAMP-P1.CFG Illegal line: GAIN", "Illegal PREAMP CFG file"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("PREAMP-P1.CFG Illegal line: GAIN", "Illegal PREAMP CFG file"));
}

// Neither a decimal comma nor a word counts as a number: the value is ignored, so the SROM's
// SYS_GAIN 1.25 and MaxGain 2 remain.
TEST_F(CalibrationTest, Vsm_BadNumber_KeepsTheSromValueAndIsReported) {
    Write(settings.Calibration.VsmFile, "[CALIBRATION]\nSYS_GAIN=1,5\n[GAINS]\nGAIN_MAX=five\n");
    LoadVsmCalibration(Env(AllLive), ModuleSrom, PreampSrom, settings, cal);
    EXPECT_EQ(cal.Vsm.SystemGain, 1.25);
    EXPECT_EQ(cal.Vsm.MaxGain, 2);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("VSM-V1.CFG Illegal number, value ignored: CALIBRATION:SYS_GAIN=1,5",
                            "VSM-V1.CFG Illegal number, value ignored: GAINS:GAIN_MAX=five"));
}

// Simulation forces preamp gain 40 even when a preamp SROM with GAIN=20 is passed.
TEST_F(CalibrationTest, Vsm_SimulatedModule_PreampGainIsAlways40) {
    LoadVsmCalibration(Env(VsmSimulated), {}, {"CALIBRATION:GAIN=20"}, settings, cal);
    EXPECT_EQ(cal.Preamp.Gain, 40);
}

// Names and values are trimmed; a line without '=' or with an empty name is dropped, while an
// empty value is kept.
TEST_F(CalibrationTest, SromList_TakesNameValueLines) {
    SettingsList list =
        SromList({" HEADER:DEVICE_NAME = VSM Module ", "no equals sign", "=5", "A:B="});
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].Name(), "HEADER:DEVICE_NAME");
    EXPECT_EQ(list.entries[0].value, "VSM Module");
    EXPECT_EQ(list.entries[1].Name(), "A:B");
    EXPECT_EQ(list.entries[1].value, "");
}

}  // namespace
}  // namespace vsm::test

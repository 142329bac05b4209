/*
 * Tests the motor, oven and heater-stick loaders. LoadMotorCalibration takes the motor module's
 * and the motor head's SROM lines, each written as SECTION:KEY=value, and lets an optional MOTOR
 * CFG file override them. It records the module and head serials in the settings. The oven loader
 * follows the same pattern of SROM first, then file; the heater stick has only a file. The tests
 * check which simulation flags skip the SROM check or the file, the return code for an illegal
 * file, and which reports reach only the status line and which also reach a message box.
 */
#include "CalibrationTestSupport.h"

namespace vsm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Single simulation flags; AllSimulated includes each of them.
constexpr int ControllerSimulated = 0x01;
constexpr int MotorSimulated = 0x08;
constexpr int OvenSimulated = 0x10;

// Every value here differs from the motor default, so a test can tell which source set a field.
// AMPLSERVO:MAXAMPL=0.004 becomes a MaxAmplitude of 4, that is, 1000 times the SROM value.
const std::vector<std::string> MotorModuleSrom = {
    "HEADER:DEVICE_NAME=Motor",
    "HEADER:PART_NUMBER=4102-100",
    "HEADER:SERIAL_NUMBER=M2",
    "CALIBRATION:CALIB_FREQ=41",
    "LIMITS:CURRENT_MAX=4",
    "LIMITS:CURRENT_AC=3",
    "LIMITS:DZ_MIN=31",
    "LIMITS:DZ_MAX=67",
    "LIMITS:Z_MIN=1",
    "LIMITS:Z_MAX=64",
    "LIMITS:VEL_MIN=2",
    "SCAN:AMPLITUDE=1.5",
    "SCAN:FREQUENCY=20",
    "SCAN:CYCLES=6",
    "SCAN:RANGE=25",
    "SCAN:VELOCITY=3.5",
    "TOUCHDOWN:VELOCITY=7",
    "TOUCHDOWN:OFFSET=1.25",
    "TOUCHDOWN:SLOW=1",
    "TOUCHDOWN:AMPLITUDE=0.2",
    "TOUCHDOWN:FREQUENCY=30",
    "TOUCHDOWN:CURRENT_MAX=0.6",
    "HOME:VELOCITY=25",
    "HOME:AMPLITUDE=0.15",
    "HOME:FREQUENCY=35",
    "HOME:CURRENT_MAX=0.7",
    "DEFAULT:VELOCITY=45",
    "AMPLSERVO:MAXAMPL=0.004",
    "LIMITS:FREQ_MIN=1",
    "LIMITS:FREQ_MAX=90",
    "PID:KP=6",
    "PID:TD=0.2",
    "PID:TI=0.15",
    "PID:GAMMA=0.04",
    "PID:ILIMIT=0.6",
    "MM_ALARMS:ENCODERALARM=0",
};
// The head SROM supplies its own header, current limit, velocity and acceleration limits,
// resonance, masses and force. DEFAULTS:AMPL_DEF, FREQ_DEF and CURRENT_DEF fill the Measure
// fields.
const std::vector<std::string> MotorHeadSrom = {
    "HEADER:DEVICE_NAME=Head",   "HEADER:PART_NUMBER=4102-200", "HEADER:SERIAL_NUMBER=H2",
    "CALIBRATION:CALIB_FREQ=39", "LIMITS:CURRENT_MAX=3.5",      "LIMITS:VEL_MAX=90",
    "LIMITS:ACC_MAX=80",         "CALIBRATION:FREQ_RES=6",      "DEFAULTS:AMPL_DEF=1.5",
    "DEFAULTS:FREQ_DEF=33",      "DEFAULTS:CURRENT_DEF=4.5",    "PROPERTIES:MASS_ARM=27",
    "PROPERTIES:MASS_MAG=8700",  "CALIBRATION:FORCE=6.5",
};

// With every module simulated and no SROM or file, each field takes its default and nothing is
// reported. MeasureFrequency is preset to 80 and still reads 80, so this load leaves that field
// alone.
TEST_F(CalibrationTest, Motor_Defaults) {
    cal.Motor.MeasureFrequency = 80;  // from the VSM module's allowed frequencies
    EXPECT_EQ(LoadMotorCalibration(Env(AllSimulated), {}, {}, settings, cal), 0);
    ExpectFields({
        {"MotorCalibration.DeviceName", ""},
        {"MotorCalibration.SerialNumber", ""},
        {"MotorCalibration.CalibrationFrequency", "40"},
        {"MotorCalibration.CurrentLimit", "5"},
        {"MotorCalibration.CurrentAC", "5"},
        {"MotorCalibration.DeviceNameHead", ""},
        {"MotorCalibration.CalibrationFrequencyHead", "40"},
        {"MotorCalibration.CurrentLimitHead", "5"},
        {"MotorCalibration.MinTravel", "30"},
        {"MotorCalibration.MaxTravel", "66"},
        {"MotorCalibration.MinPosition", "0"},
        {"MotorCalibration.MaxPosition", "65"},
        {"MotorCalibration.MinVelocity", "0"},
        {"MotorCalibration.MaxVelocity", "100"},
        {"MotorCalibration.MaxAcceleration", "100"},
        {"MotorCalibration.ScanAmplitude", "1"},
        {"MotorCalibration.ScanFrequency", "40"},
        {"MotorCalibration.ScanCycles", "4"},
        {"MotorCalibration.ScanRange", "60"},
        {"MotorCalibration.ScanVelocity", "3"},
        {"MotorCalibration.TouchdownVelocity", "7.5"},
        {"MotorCalibration.TouchdownOffset", "1.5"},
        {"MotorCalibration.TouchdownSlowVelocity", "1.25"},
        {"MotorCalibration.TouchdownAmplitude", "0.1"},
        {"MotorCalibration.TouchdownFrequency", "40"},
        {"MotorCalibration.TouchdownCurrentLimit", "0.5"},
        {"MotorCalibration.HomeVelocity", "30"},
        {"MotorCalibration.HomeAmplitude", "0.1"},
        {"MotorCalibration.HomeFrequency", "40"},
        {"MotorCalibration.HomeCurrentLimit", "0.5"},
        {"MotorCalibration.MoveVelocity", "50"},
        {"MotorCalibration.MinAmplitude", "0"},
        {"MotorCalibration.MaxAmplitude", "5"},
        {"MotorCalibration.MinFrequency", "0.976"},
        {"MotorCalibration.MaxFrequency", "93.749"},
        {"MotorCalibration.Resonance", "5"},
        {"MotorCalibration.MeasureAmplitude", "2"},
        {"MotorCalibration.MeasureFrequency", "80"},
        {"MotorCalibration.MeasureCurrentLimit", "5"},
        {"MotorCalibration.MassArmature", "28"},
        {"MotorCalibration.MassMagnet", "8800"},
        {"MotorCalibration.ForceCoeff", "6.43"},
        {"MotorCalibration.Kp", "5"},
        {"MotorCalibration.Td", "0.1"},
        {"MotorCalibration.Ti", "0.1655"},
        {"MotorCalibration.Gamma", "0.03"},
        {"MotorCalibration.ILimit", "0.5"},
        {"MotorCalibration.EncoderAlarm", "1"},
    });
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// Only the controller is simulated here, and ScanRange defaults to 30, against 60 when everything
// is simulated. The default therefore depends on flags other than the controller's.
TEST_F(CalibrationTest, Motor_LiveMotor_ScanRangeDefaultIs30) {
    LoadMotorCalibration(Env(ControllerSimulated), {}, {}, settings, cal);
    EXPECT_EQ(cal.Motor.ScanRange, 30);
}

// Live modules with both SROMs and no file: module fields come from the module SROM, and Head
// fields from the head SROM. The serials M2 and H2 become InUseMOTOR and InUseMOTORHEAD.
TEST_F(CalibrationTest, Motor_SromsFillModuleAndHeadFields) {
    EXPECT_EQ(LoadMotorCalibration(Env(AllLive), MotorModuleSrom, MotorHeadSrom, settings, cal), 0);
    ExpectFields({
        {"MotorCalibration.DeviceName", "Motor"},
        {"MotorCalibration.PartNumber", "4102-100"},
        {"MotorCalibration.SerialNumber", "M2"},
        {"MotorCalibration.CalibrationFrequency", "41"},
        {"MotorCalibration.CurrentLimit", "4"},
        {"MotorCalibration.CurrentAC", "3"},
        {"MotorCalibration.DeviceNameHead", "Head"},
        {"MotorCalibration.PartNumberHead", "4102-200"},
        {"MotorCalibration.SerialNumberHead", "H2"},
        {"MotorCalibration.CalibrationFrequencyHead", "39"},
        {"MotorCalibration.CurrentLimitHead", "3.5"},
        {"MotorCalibration.MinTravel", "31"},
        {"MotorCalibration.MaxTravel", "67"},
        {"MotorCalibration.MinPosition", "1"},
        {"MotorCalibration.MaxPosition", "64"},
        {"MotorCalibration.MinVelocity", "2"},
        {"MotorCalibration.MaxVelocity", "90"},
        {"MotorCalibration.MaxAcceleration", "80"},
        {"MotorCalibration.ScanAmplitude", "1.5"},
        {"MotorCalibration.ScanFrequency", "20"},
        {"MotorCalibration.ScanCycles", "6"},
        {"MotorCalibration.ScanRange", "25"},
        {"MotorCalibration.ScanVelocity", "3.5"},
        {"MotorCalibration.TouchdownVelocity", "7"},
        {"MotorCalibration.TouchdownOffset", "1.25"},
        {"MotorCalibration.TouchdownSlowVelocity", "1"},
        {"MotorCalibration.TouchdownAmplitude", "0.2"},
        {"MotorCalibration.TouchdownFrequency", "30"},
        {"MotorCalibration.TouchdownCurrentLimit", "0.6"},
        {"MotorCalibration.HomeVelocity", "25"},
        {"MotorCalibration.HomeAmplitude", "0.15"},
        {"MotorCalibration.HomeFrequency", "35"},
        {"MotorCalibration.HomeCurrentLimit", "0.7"},
        {"MotorCalibration.MoveVelocity", "45"},
        {"MotorCalibration.MaxAmplitude", "4"},
        {"MotorCalibration.MinFrequency", "1"},
        {"MotorCalibration.MaxFrequency", "90"},
        {"MotorCalibration.Resonance", "6"},
        {"MotorCalibration.MeasureAmplitude", "1.5"},
        {"MotorCalibration.MeasureFrequency", "33"},
        {"MotorCalibration.MeasureCurrentLimit", "4.5"},
        {"MotorCalibration.MassArmature", "27"},
        {"MotorCalibration.MassMagnet", "8700"},
        {"MotorCalibration.ForceCoeff", "6.5"},
        {"MotorCalibration.Kp", "6"},
        {"MotorCalibration.Td", "0.2"},
        {"MotorCalibration.Ti", "0.15"},
        {"MotorCalibration.Gamma", "0.04"},
        {"MotorCalibration.ILimit", "0.6"},
        {"MotorCalibration.EncoderAlarm", "0"},
    });
    EXPECT_EQ(settings.SystemData.InUseMOTOR, "M2");
    EXPECT_EQ(settings.SystemData.InUseMOTORHEAD, "H2");
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// The file's header, calibration frequency, current limit and frequency range each go to both the
// module field and its Head twin; for example, CALIB_FREQ=42 sets both frequencies.
// AMPLSERVO:MAXAMPL=0.003 gives a MaxAmplitude of 3.
TEST_F(CalibrationTest, Motor_FileOverridesBothSroms) {
    Write(settings.Calibration.MotorFile, R"([HEADER]
DEVICE_NAME=Motor and head
PART_NUMBER=4102-300
SERIAL_NUMBER=M9
[CALIBRATION]
CALIB_FREQ=42
FREQ_RES=7
FORCE=6.6
[LIMITS]
CURRENT_MAX=2.5
CURRENT_AC=2
VEL_MAX=70
ACC_MAX=60
FREQ_MIN=2
FREQ_MAX=85
[SCAN]
AMPLITUDE=2
FREQUENCY=10
CYCLES=8
RANGE=20
VELOCITY=4
[TOUCHDOWN]
VELOCITY=6
OFFSET=1
SLOW=0.75
AMPLITUDE=0.3
FREQUENCY=25
CURRENT_MAX=0.8
[HOME]
VELOCITY=20
AMPLITUDE=0.25
FREQUENCY=45
CURRENT_MAX=0.9
[DEFAULT]
VELOCITY=40
[AMPLSERVO]
MAXAMPL=0.003
[DEFAULTS]
AMPL_DEF=1
FREQ_DEF=55
CURRENT_DEF=3
[PROPERTIES]
MASS_ARM=26
MASS_MAG=8600
[PID]
KP=7
TD=0.3
TI=0.2
GAMMA=0.05
ILIMIT=0.7
)");
    EXPECT_EQ(LoadMotorCalibration(Env(AllLive), MotorModuleSrom, MotorHeadSrom, settings, cal), 0);
    ExpectFields({
        {"MotorCalibration.DeviceName", "Motor and head"},
        {"MotorCalibration.DeviceNameHead", "Motor and head"},
        {"MotorCalibration.PartNumber", "4102-300"},
        {"MotorCalibration.PartNumberHead", "4102-300"},
        {"MotorCalibration.SerialNumber", "M9"},
        {"MotorCalibration.SerialNumberHead", "M9"},
        {"MotorCalibration.CalibrationFrequency", "42"},
        {"MotorCalibration.CalibrationFrequencyHead", "42"},
        {"MotorCalibration.CurrentLimit", "2.5"},
        {"MotorCalibration.CurrentLimitHead", "2.5"},
        {"MotorCalibration.CurrentAC", "2"},
        {"MotorCalibration.MaxVelocity", "70"},
        {"MotorCalibration.MaxAcceleration", "60"},
        {"MotorCalibration.MinFrequency", "2"},
        {"MotorCalibration.MinFrequencyHead", "2"},
        {"MotorCalibration.MaxFrequency", "85"},
        {"MotorCalibration.MaxFrequencyHead", "85"},
        {"MotorCalibration.ScanAmplitude", "2"},
        {"MotorCalibration.ScanFrequency", "10"},
        {"MotorCalibration.ScanCycles", "8"},
        {"MotorCalibration.ScanRange", "20"},
        {"MotorCalibration.ScanVelocity", "4"},
        {"MotorCalibration.TouchdownVelocity", "6"},
        {"MotorCalibration.TouchdownOffset", "1"},
        {"MotorCalibration.TouchdownSlowVelocity", "0.75"},
        {"MotorCalibration.TouchdownAmplitude", "0.3"},
        {"MotorCalibration.TouchdownFrequency", "25"},
        {"MotorCalibration.TouchdownCurrentLimit", "0.8"},
        {"MotorCalibration.HomeVelocity", "20"},
        {"MotorCalibration.HomeAmplitude", "0.25"},
        {"MotorCalibration.HomeFrequency", "45"},
        {"MotorCalibration.HomeCurrentLimit", "0.9"},
        {"MotorCalibration.MoveVelocity", "40"},
        {"MotorCalibration.MaxAmplitude", "3"},
        {"MotorCalibration.Resonance", "7"},
        {"MotorCalibration.MeasureAmplitude", "1"},
        {"MotorCalibration.MeasureFrequency", "55"},
        {"MotorCalibration.MeasureCurrentLimit", "3"},
        {"MotorCalibration.MassArmature", "26"},
        {"MotorCalibration.MassMagnet", "8600"},
        {"MotorCalibration.ForceCoeff", "6.6"},
        {"MotorCalibration.Kp", "7"},
        {"MotorCalibration.Td", "0.3"},
        {"MotorCalibration.Ti", "0.2"},
        {"MotorCalibration.Gamma", "0.05"},
        {"MotorCalibration.ILimit", "0.7"},
        // Keys the file may not set keep the SROM values.
        {"MotorCalibration.MinTravel", "31"},
        {"MotorCalibration.EncoderAlarm", "0"},
    });
    // The head's serial is taken before the file is read.
    EXPECT_EQ(settings.SystemData.InUseMOTORHEAD, "H2");
    // InUseMOTOR, by contrast, follows the file's serial.
    EXPECT_EQ(settings.SystemData.InUseMOTOR, "M9");
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// MAX_AMPL=3.5 is taken unscaled and wins over AMPLSERVO:MAXAMPL=0.002, which would have given 2
// after the factor of 1000.
TEST_F(CalibrationTest, Motor_MaxAmplInMillimetres_WinsOverTheServoValue) {
    Write(settings.Calibration.MotorFile, "[LIMITS]\nMAX_AMPL=3.5\n[AMPLSERVO]\nMAXAMPL=0.002\n");
    LoadMotorCalibration(Env(AllLive), MotorModuleSrom, {}, settings, cal);
    EXPECT_EQ(cal.Motor.MaxAmplitude, 3.5);
}

// DZ_MIN, Z_MAX and MM_ALARMS:ENCODERALARM are read from an SROM but not from a file. In a file
// they are reported as leftovers with their section prefix, and the SROM values 31, 64 and 0 stay.
TEST_F(CalibrationTest, Motor_KeysWithoutAFileKey_AreLeftovers) {
    Write(settings.Calibration.MotorFile,
          "[LIMITS]\nDZ_MIN=10\nZ_MAX=20\n[MM_ALARMS]\nENCODERALARM=0\n");
    LoadMotorCalibration(Env(AllLive), MotorModuleSrom, {}, settings, cal);
    EXPECT_EQ(cal.Motor.MinTravel, 31);
    EXPECT_EQ(cal.Motor.MaxPosition, 64);
    EXPECT_EQ(cal.Motor.EncoderAlarm, 0);
    EXPECT_THAT(
        StatusTexts(),
        ElementsAre("MOTOR-M1.CFG Misspelled or duplicate key in line: LIMITS:DZ_MIN=10",
                    "MOTOR-M1.CFG Misspelled or duplicate key in line: LIMITS:Z_MAX=20",
                    "MOTOR-M1.CFG Misspelled or duplicate key in line: MM_ALARMS:ENCODERALARM=0"));
}

// A live controller and motor with empty SROM data still load with a return of 0. The status line
// gets a short warning, and the message box gets a longer, different text.
TEST_F(CalibrationTest, Motor_LiveWithoutSrom_Warns) {
    EXPECT_EQ(LoadMotorCalibration(Env(AllLive), {}, {}, settings, cal), 0);
    EXPECT_THAT(StatusTexts(), ElementsAre("Illegal or missing MOTOR Module SROM data"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("Motor SROM data is missing. This may affect measurements."));
}

// With either the controller or the motor simulated, missing SROM data is not reported.
TEST_F(CalibrationTest, Motor_SimulatedControllerOrMotor_SkipsTheSromCheck) {
    LoadMotorCalibration(Env(ControllerSimulated), {}, {}, settings, cal);
    LoadMotorCalibration(Env(MotorSimulated), {}, {}, settings, cal);
    EXPECT_THAT(StatusTexts(), IsEmpty());
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// A line without '=' makes the file illegal, and both of its reports go to the status line and a
// box. The return is 1 only with a live controller. With a simulated controller the same reports
// appear, so the file is still read, but the load returns 0.
TEST_F(CalibrationTest, Motor_IllegalFile_FailsOnlyWithALiveController) {
    Write(settings.Calibration.MotorFile, "[PID]\nKP\n");
    EXPECT_EQ(LoadMotorCalibration(Env(AllLive), MotorModuleSrom, {}, settings, cal), 1);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("MOTOR-M1.CFG Illegal line: KP", "Illegal MOTOR CFG file"));
    EXPECT_THAT(BoxTexts(), ElementsAre("MOTOR-M1.CFG Illegal line: KP", "Illegal MOTOR CFG file"));
    ClearReports();
    EXPECT_EQ(LoadMotorCalibration(Env(ControllerSimulated), MotorModuleSrom, {}, settings, cal),
              0);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("MOTOR-M1.CFG Illegal line: KP", "Illegal MOTOR CFG file"));
}

// A simulated motor skips the file, so Kp keeps the default 5 rather than 9.
TEST_F(CalibrationTest, Motor_SimulatedMotor_ReadsNoFile) {
    Write(settings.Calibration.MotorFile, "[PID]\nKP=9\n");
    LoadMotorCalibration(Env(MotorSimulated), {}, {}, settings, cal);
    EXPECT_EQ(cal.Motor.Kp, 5);
}

// A bad number in the file is reported with its section prefix and ignored, so the SROM's Kp of 6
// stays.
TEST_F(CalibrationTest, Motor_BadValue_IsReportedAndKeepsTheSromValue) {
    Write(settings.Calibration.MotorFile, "[PID]\nKP=fast\n");
    LoadMotorCalibration(Env(AllLive), MotorModuleSrom, {}, settings, cal);
    EXPECT_EQ(cal.Motor.Kp, 6);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("MOTOR-M1.CFG Illegal number, value ignored: PID:KP=fast"));
}

// Each limit is copied one to one into the motor calibration. The load at the end shows that
// limits applied before a motor load survive it.
TEST_F(CalibrationTest, ApplyMotorLimits_CopiesTheSettings) {
    TMotorLimits limits;
    limits.ShutdownTime = 12;
    limits.SinkShutdownTemperature = 70;
    limits.BoardShutdownTemperature = 80;
    limits.ShutdownTemperatureDelay = 2500;
    limits.CutoffPressure = 0.5;
    limits.LowestPressure = 0.001;
    limits.MaxFollowError = 20;
    limits.MinFollowError = 3;
    limits.EnableFollowError = 1;
    ApplyMotorLimits(limits, cal.Motor);
    ExpectFields({
        {"MotorCalibration.ShutdownTime", "12"},
        {"MotorCalibration.SinkShutdownTemperature", "70"},
        {"MotorCalibration.BoardShutdownTemperature", "80"},
        {"MotorCalibration.ShutdownTemperatureDelay", "2500"},
        {"MotorCalibration.CutoffPressure", "0.5"},
        {"MotorCalibration.LowestPressure", "0.001"},
        {"MotorCalibration.MaxFollowError", "20"},
        {"MotorCalibration.MinFollowError", "3"},
        {"MotorCalibration.EnableFollowError", "1"},
    });
    // A motor load leaves them alone.
    LoadMotorCalibration(Env(AllSimulated), {}, {}, settings, cal);
    EXPECT_EQ(cal.Motor.MaxFollowError, 20);
}

// The oven SROM alone sets the four header fields and InUseOVEN. A file written afterwards
// overrides all four and moves InUseOVEN to its serial, O3. The unknown CALIBRATION:EXTRA is
// reported but does not fail the load.
TEST_F(CalibrationTest, Oven_SromThenFile) {
    const std::vector<std::string> srom = {"HEADER:DEVICE_NAME=Oven", "HEADER:PART_NUMBER=4105",
                                           "HEADER:SERIAL_NUMBER=O2", "CALIBRATION:CALIB_FREQ=30"};
    EXPECT_EQ(LoadOvenCalibration(Env(AllLive), srom, settings, cal), 0);
    ExpectFields({{"OvenCalibration.DeviceName", "Oven"},
                  {"OvenCalibration.PartNumber", "4105"},
                  {"OvenCalibration.SerialNumber", "O2"},
                  {"OvenCalibration.CalibrationFrequency", "30"}});
    EXPECT_EQ(settings.SystemData.InUseOVEN, "O2");

    Write(settings.Calibration.OvenFile,
          "[HEADER]\nDEVICE_NAME=Oven B\nPART_NUMBER=4106\nSERIAL_NUMBER=O3\n"
          "[CALIBRATION]\nCALIB_FREQ=35\nEXTRA=1\n");
    EXPECT_EQ(LoadOvenCalibration(Env(AllLive), srom, settings, cal), 0);
    ExpectFields({{"OvenCalibration.DeviceName", "Oven B"},
                  {"OvenCalibration.PartNumber", "4106"},
                  {"OvenCalibration.SerialNumber", "O3"},
                  {"OvenCalibration.CalibrationFrequency", "35"}});
    EXPECT_EQ(settings.SystemData.InUseOVEN, "O3");
    EXPECT_THAT(StatusTexts(), ElementsAre("OVEN-O1.CFG Misspelled or duplicate key in line: "
                                           "CALIBRATION:EXTRA=1"));
}

// A header line without '=' makes the oven file illegal. The load returns 1, both reports go to
// the status line and a box, and the fields stay at their defaults: an empty serial and a
// frequency of 40. A simulated oven reads no file, so the same file then gives 0 with no report.
TEST_F(CalibrationTest, Oven_DefaultsAndIllegalFile) {
    Write(settings.Calibration.OvenFile, "[HEADER]\nSERIAL_NUMBER O5\n");
    EXPECT_EQ(LoadOvenCalibration(Env(AllLive), {}, settings, cal), 1);
    EXPECT_THAT(StatusTexts(),
                ElementsAre("OVEN-O1.CFG Illegal line: SERIAL_NUMBER O5", "Illegal OVEN CFG file"));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("OVEN-O1.CFG Illegal line: SERIAL_NUMBER O5", "Illegal OVEN CFG file"));
    ExpectFields(
        {{"OvenCalibration.SerialNumber", ""}, {"OvenCalibration.CalibrationFrequency", "40"}});
    ClearReports();
    EXPECT_EQ(LoadOvenCalibration(Env(OvenSimulated), {}, settings, cal), 0);
    EXPECT_THAT(StatusTexts(), IsEmpty());
}

// The heater stick has no SROM. With no file it takes 22.8, 35.7 and 48.6 without a report, and a
// file replaces them. A simulated oven ignores the file and returns to the defaults, even after an
// earlier file load.
TEST_F(CalibrationTest, HeaterStick_DefaultsFileAndIllegalFile) {
    EXPECT_EQ(LoadHeaterStick(Env(AllLive), settings, cal), 0);
    ExpectFields({{"HeaterStick.HeaterBottom", "22.8"},
                  {"HeaterStick.HeaterCenter", "35.7"},
                  {"HeaterStick.HeaterTop", "48.6"}});
    EXPECT_THAT(StatusTexts(), IsEmpty());

    Write(settings.Calibration.HeaterStickFile,
          "HEATER BOTTOM=20\nHEATER CENTER=30\nHEATER TOP=40\n");
    EXPECT_EQ(LoadHeaterStick(Env(AllLive), settings, cal), 0);
    ExpectFields({{"HeaterStick.HeaterBottom", "20"},
                  {"HeaterStick.HeaterCenter", "30"},
                  {"HeaterStick.HeaterTop", "40"}});
    // A simulated oven reads no file.
    EXPECT_EQ(LoadHeaterStick(Env(OvenSimulated), settings, cal), 0);
    EXPECT_EQ(cal.HeaterStick.HeaterTop, 48.6);

    // Unlike the coil file, an illegal heater-stick file keeps the values read before the bad
    // line: HEATER TOP=41 is applied even though the load returns 1.
    Write(settings.Calibration.HeaterStickFile, "HEATER TOP=41\nHEATER\n");
    EXPECT_EQ(LoadHeaterStick(Env(AllLive), settings, cal), 1);
    EXPECT_EQ(cal.HeaterStick.HeaterTop, 41);
    // The second status line is the summary. It comes at Info level and gets no box, whereas the
    // motor and oven summaries also go to boxes.
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "Illegal Heater Stick CFG File");
    EXPECT_EQ(lines[1].level, StatusLevel::Info);
    // Only the illegal line itself came with a box.
    EXPECT_THAT(BoxTexts(), ElementsAre("HEATERSTICK.CFG Illegal line: HEATER"));
}

}  // namespace
}  // namespace vsm::test

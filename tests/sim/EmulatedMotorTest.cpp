// The emulated motor's dictionary: units and coordinates on the bus, the
// oscillation's state machine, the controller-settings write, identity,
// emergencies and faults. Straight onto the dictionary (its hooks and rules
// apply), on a manual clock.

#include <gtest/gtest.h>

#include <cstring>

#include "canlib/VirtualCanBus.h"
#include "platform/Clock.h"
#include "sim/EmulatedMotor.h"

namespace vsm::sim {
namespace {

using namespace std::chrono_literals;

// Works on the motor's dictionary in-process through WithDictionary, so write hooks and range
// rules run but no SDO frames are exchanged.
class EmulatedMotorTest : public ::testing::Test {
  protected:
    // Attaching puts the motor on the bus and its clock; Wait then only advances the clock.
    EmulatedMotorTest() { motor.AttachTo(bus); }

    SdoAbort Write(std::uint16_t index, std::uint8_t sub, Bytes value) {
        return motor.WithDictionary(
            [&](ObjectDictionary& od) { return od.Write(index, sub, value); });
    }
    // Encodes as F32, so values travel as 4-byte floats in metres, not millimetres.
    SdoAbort WriteF32(std::uint16_t index, std::uint8_t sub, double v) {
        return Write(index, sub, ObjectDictionary::Encode(DataType::F32, v));
    }
    SdoAbort WriteU8(std::uint16_t index, std::uint8_t sub, unsigned v) {
        return Write(index, sub, {static_cast<std::uint8_t>(v)});
    }
    SdoAbort WriteU16(std::uint16_t index, std::uint8_t sub, unsigned v) {
        return Write(index, sub, ObjectDictionary::Encode(DataType::U16, v));
    }
    Bytes Read(std::uint16_t index, std::uint8_t sub) {
        Bytes out;
        const SdoAbort a =
            motor.WithDictionary([&](ObjectDictionary& od) { return od.Read(index, sub, out); });
        // A refused read fails the test with the index and sub in hex, and returns whatever was
        // written to `out`.
        EXPECT_EQ(a, SdoAbort::None) << std::hex << index << "/" << int(sub);
        return out;
    }
    double ReadF32(std::uint16_t index, std::uint8_t sub) {
        const Bytes b = Read(index, sub);
        float f = 0;
        // A reply that is not 4 bytes reads as 0.
        if (b.size() == 4) std::memcpy(&f, b.data(), 4);
        return f;
    }
    int ReadU8(std::uint16_t index, std::uint8_t sub) {
        const Bytes b = Read(index, sub);
        // An empty reply gives -1, which no state or status equals.
        return b.empty() ? -1 : b[0];
    }

    // On in position control, carrying the rod, moving at 20 mm/s.
    void SwitchOn() {
        // The two settings are written before the state change to 1 at 0x6000/1. 0.02 at 0x6001/2
        // is the 20 mm/s speed in metres per second.
        ASSERT_EQ(WriteF32(0x600B, 2, 0.5), SdoAbort::None);
        ASSERT_EQ(WriteF32(0x6001, 2, 0.02), SdoAbort::None);
        ASSERT_EQ(WriteU8(0x6000, 1, 1), SdoAbort::None);
    }
    void Wait(Duration d) { clock.Advance(d); }

    ManualClock clock;
    can::VirtualCanBus bus{clock};
    EmulatedMotor motor;
};

TEST_F(EmulatedMotorTest, Identity_DefaultFlavourHasCrossover) {
    auto text = [&](std::uint8_t sub) {
        // The identity strings sit at 0x1008 + sub, so 0 reads 0x1008 and 2 reads 0x100A.
        const Bytes b = Read(0x1008 + sub, 0);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(0), "Veltrix Motor Module");
    EXPECT_EQ(text(2), kMotorVersionCrossover);
    EXPECT_EQ(std::string(kMotorVersionNoCrossover).find("SRV NO X") != std::string::npos, true);
    EXPECT_EQ(ReadU8(0x2000, 0), 0) << "the application runs";
    EXPECT_EQ(ReadU8(0x600E, 0), 1) << "motor connected";
    EXPECT_EQ(ReadF32(0x6010, 1), 10000);
    EXPECT_NE(Read(0x6005, 0), (Bytes{0, 0})) << "alive";
}

TEST_F(EmulatedMotorTest, EmergencyTexts_NameTheFourMotorFaults) {
    const std::vector<std::string> texts = EmulatedMotorTexts();
    ASSERT_GE(texts.size(), 4u);
    // Texts are indexed by emergency number minus one, and 0x2004 reports how many there are.
    EXPECT_TRUE(texts[MotorEmergency::AmplifierFault - 1].starts_with("{8,0}"));
    EXPECT_TRUE(texts[MotorEmergency::EncoderFault - 1].starts_with("{8,1}"));
    EXPECT_TRUE(texts[MotorEmergency::MotorHot - 1].starts_with("{7,20}"));
    EXPECT_TRUE(texts[MotorEmergency::BoardHot - 1].starts_with("{7,21}"));
    EXPECT_EQ(ReadU8(0x2004, 0), static_cast<int>(texts.size()));
}

TEST_F(EmulatedMotorTest, Position_InMetresInTheMotorsOwnCoordinates) {
    const double rest = motor.ArmatureMm();
    // Before an origin is defined the position is the armature height in mm divided by 1000.
    EXPECT_NEAR(ReadF32(0x6000, 2), rest / 1000, 1e-7) << "no origin defined yet";
    SwitchOn();
    // Writing the actual position redefines the origin, not the rod.
    ASSERT_EQ(WriteF32(0x6000, 2, 0.0), SdoAbort::None);
    EXPECT_NEAR(ReadF32(0x6000, 2), 0, 1e-7);
    EXPECT_DOUBLE_EQ(motor.ArmatureMm(), rest);

    // 10 mm at 20 mm/s takes 0.5 s, well inside the 2 s wait.
    ASSERT_EQ(WriteF32(0x6001, 3, 0.010), SdoAbort::None);  // 10 mm up
    EXPECT_EQ(ReadU8(0x6001, 5), 1) << "moving";
    Wait(2s);
    // Status at 0x6001/5: 1 moving, 0 arrived, 2 stalled, as the tests below use it.
    EXPECT_EQ(ReadU8(0x6001, 5), 0) << "arrived";
    EXPECT_NEAR(motor.ArmatureMm(), rest + 10, 1e-4);
    EXPECT_NEAR(ReadF32(0x6013, 2), 0.010, 1e-7) << "measured position";
    EXPECT_NEAR(ReadF32(0x6001, 4), 0.010, 1e-7);
    EXPECT_NEAR(ReadF32(0x6001, 3), 0.010, 1e-7) << "target";
}

TEST_F(EmulatedMotorTest, DriveCurrent_NegativeOnTheChamberBottomPositiveAtTheTopStop) {
    SwitchOn();
    // 5 mm below the origin runs into the chamber bottom: the move stalls with a drive current
    // below -0.4.
    ASSERT_EQ(WriteF32(0x6001, 3, -0.005), SdoAbort::None);
    Wait(1s);
    EXPECT_LT(ReadF32(0x6013, 4), -0.4);
    EXPECT_EQ(ReadU8(0x6001, 5), 2) << "stalled";
    // 0.2 m is beyond the travel, so the armature ends at travelMm against the top stop with
    // positive current.
    ASSERT_EQ(WriteF32(0x6001, 3, 0.2), SdoAbort::None);
    Wait(10s);
    EXPECT_GT(ReadF32(0x6013, 4), 0.4);
    EXPECT_NEAR(motor.ArmatureMm(), motor.Geometry().travelMm, 1e-6);
}

TEST_F(EmulatedMotorTest, Oscillation_FrequencyOnlyInSetUpAmplitudeReportedPeakToPeak) {
    SwitchOn();
    // Frequency at 0x6002/1 is refused while on, accepted in state 255, and 0 is too low there.
    EXPECT_EQ(WriteF32(0x6002, 1, 40), SdoAbort::DataNotStoredDeviceState) << "while on";
    ASSERT_EQ(WriteU8(0x6000, 1, 255), SdoAbort::None);
    EXPECT_EQ(WriteF32(0x6002, 1, 0), SdoAbort::ValueTooLow);
    ASSERT_EQ(WriteF32(0x6002, 1, 40), SdoAbort::None);
    ASSERT_EQ(WriteU8(0x6000, 1, 1), SdoAbort::None);
    ASSERT_EQ(WriteF32(0x6001, 3, 0.030), SdoAbort::None);
    Wait(3s);
    // An amplitude of 1 mm (0.001 m) is accepted, but state 1 keeps the rod still until state 2
    // starts the oscillation.
    ASSERT_EQ(WriteF32(0x6002, 2, 0.001), SdoAbort::None);
    EXPECT_EQ(ReadF32(0x6013, 1), 0) << "position control does not vibrate";
    ASSERT_EQ(WriteU8(0x6000, 1, 2), SdoAbort::None);
    Wait(1s);
    // The reading is peak to peak, 2 * 0.001 m, while the rod reports its amplitude as 1 mm.
    EXPECT_NEAR(ReadF32(0x6013, 1), 0.002, 1e-6) << "peak to peak";
    const RodState rod = motor.Rod();
    EXPECT_NEAR(rod.amplitudeMm, 1, 1e-3);
    EXPECT_EQ(rod.frequencyHz, 40);
    EXPECT_NEAR(rod.holderHeightMm, motor.Geometry().HolderHeightMm(motor.ArmatureMm()), 1e-9);
    // 128 points per cycle as a little-endian U16.
    EXPECT_EQ(Read(0x6002, 4), (Bytes{128, 0})) << "waveform points per cycle";

    // The result block: amplitude in metres, in phase, a fresh signature each time.
    const Bytes block = Read(0x6003, 3);
    ASSERT_EQ(block.size(), 20u);
    float i = 0;
    std::memcpy(&i, block.data(), 4);
    EXPECT_NEAR(i, 0.001, 1e-6);
    // Byte 19 differs between two reads of the same block.
    EXPECT_NE(Read(0x6003, 3)[19], block[19]);
}

TEST_F(EmulatedMotorTest, ControllerSettings_OnlyInsideTheWriteParameter36Opens) {
    EXPECT_EQ(WriteF32(0x6007, 1, 5.2), SdoAbort::DataNotStoredDeviceState) << "not opened";
    // 24583 is 0x6007, the settings index; it closes only an open write, and 0 opens it.
    EXPECT_EQ(WriteU16(0x6005, 0, 24583), SdoAbort::DataNotStoredDeviceState) << "nothing open";
    ASSERT_EQ(WriteU16(0x6005, 0, 0), SdoAbort::None);
    for (std::uint8_t sub = 1; sub <= 5; ++sub)
        ASSERT_EQ(WriteF32(0x6007, sub, sub * 1.5), SdoAbort::None);
    // Sub values are held until the close: 1.5, 3, 4.5, 6 and 7.5 are stored together, and the
    // store count becomes 1.
    EXPECT_EQ(motor.ControllerSettings()[0], 0) << "not stored before the close";
    ASSERT_EQ(WriteU16(0x6005, 0, 24583), SdoAbort::None);
    EXPECT_EQ(motor.ControllerSettings(), (std::array<float, 5>{1.5f, 3, 4.5f, 6, 7.5f}));
    EXPECT_EQ(motor.SettingsStores(), 1);
    EXPECT_NEAR(ReadF32(0x6007, 3), 4.5, 1e-6);

    SwitchOn();
    // Opening is refused once the motor is on.
    EXPECT_EQ(WriteU16(0x6005, 0, 0), SdoAbort::DataNotStoredDeviceState) << "motor on";
}

TEST_F(EmulatedMotorTest, MotorFault_SwitchesOffAndRefusesStatesUntilReset) {
    SwitchOn();
    ASSERT_EQ(WriteF32(0x6001, 3, 0.040), SdoAbort::None);
    Wait(3s);
    // Raising fault 7 queues one emergency. Its record at 0x2008 has the emergency number at byte
    // 2 and the amplifier code 7 at byte 4.
    motor.RaiseMotorFault(7);
    EXPECT_EQ(motor.PendingEmergencies(), 1);
    const Bytes record = Read(0x2008, 0);
    ASSERT_EQ(record.size(), 8u);
    EXPECT_EQ(record[2], MotorEmergency::AmplifierFault);
    EXPECT_EQ(record[4], 7) << "the amplifier's code is the text's argument";
    // The fault forces state 0 and refuses 1, while 0 is still accepted.
    EXPECT_EQ(ReadU8(0x6000, 1), 0);
    EXPECT_EQ(WriteU8(0x6000, 1, 1), SdoAbort::DataNotStoredDeviceState);
    EXPECT_EQ(WriteU8(0x6000, 1, 0), SdoAbort::None) << "off is always taken";
    Wait(2s);
    // Switched off, the rod falls to the lowest armature height within 2 s.
    EXPECT_DOUBLE_EQ(motor.ArmatureMm(), motor.Geometry().LowestArmatureMm()) << "the rod fell";

    // A master port sends Reset Node to node 10, the id the default motor answers to here.
    auto master = bus.OpenPort("master");
    master->Open();
    ASSERT_TRUE(master->Send(can::CanFrame::Make(
        can::cob::Nmt, {static_cast<std::uint8_t>(can::NmtCommand::ResetNode), 10})));
    bus.Pump();
    EXPECT_FALSE(motor.Faulted()) << "a reset clears the fault";
    EXPECT_EQ(WriteU8(0x6000, 1, 1), SdoAbort::None);
}

TEST_F(EmulatedMotorTest, Overheating_IsAMotorFaultWithTheTemperature) {
    EmulatedMotorConfig c;
    c.nodeId = 11;
    // Node 11 with a 40 °C limit, so an oscillating motor overheats without any injected fault.
    c.motorTemperatureLimitC = 40;
    EmulatedMotor hot(c);
    hot.AttachTo(bus);
    hot.WithDictionary([](ObjectDictionary& od) {
        EXPECT_EQ(od.Write(0x600B, 2, ObjectDictionary::Encode(DataType::F32, 4.5)),
                  SdoAbort::None);
        EXPECT_EQ(od.Write(0x6000, 1, Bytes{255}), SdoAbort::None);
        // Set-up state first, then 60 Hz, on, a 30 mm move, 4 mm amplitude, and state 2 to
        // oscillate.
        EXPECT_EQ(od.Write(0x6002, 1, ObjectDictionary::Encode(DataType::F32, 60)), SdoAbort::None);
        EXPECT_EQ(od.Write(0x6000, 1, Bytes{1}), SdoAbort::None);
        EXPECT_EQ(od.Write(0x6001, 3, ObjectDictionary::Encode(DataType::F32, 0.03)),
                  SdoAbort::None);
        EXPECT_EQ(od.Write(0x6002, 2, ObjectDictionary::Encode(DataType::F32, 0.004)),
                  SdoAbort::None);
        EXPECT_EQ(od.Write(0x6000, 1, Bytes{2}), SdoAbort::None);
    });
    // The module's own tick notices, nobody asking.
    for (int s = 0; s < 600 && !hot.Faulted(); ++s) {
        clock.Advance(1s);
        bus.Pump();
    }
    EXPECT_TRUE(hot.Faulted());
    EXPECT_EQ(hot.MotorState(), 0);
    EXPECT_EQ(hot.PendingEmergencies(), 1);
}

TEST_F(EmulatedMotorTest, JammedRod_AMoveStallsAndStaysStalled) {
    SwitchOn();
    // A jammed rod stalls the move with positive current and stays stalled for 10 s more.
    motor.JamRod();
    ASSERT_EQ(WriteF32(0x6001, 3, 0.030), SdoAbort::None);
    Wait(3s);
    EXPECT_EQ(ReadU8(0x6001, 5), 2);
    EXPECT_GT(ReadF32(0x6013, 4), 0.4);
    Wait(10s);
    EXPECT_EQ(ReadU8(0x6001, 5), 2);
    motor.FreeRod();
    // After FreeRod the target is written again before the move completes.
    ASSERT_EQ(WriteF32(0x6001, 3, 0.030), SdoAbort::None);
    Wait(3s);
    EXPECT_EQ(ReadU8(0x6001, 5), 0);
}

TEST_F(EmulatedMotorTest, Srom_TheMotorKeysAgreeWithTheTravel) {
    InstrumentGeometry g;
    g.travelMm = 50;
    // Table 1 keys follow the travel: DZ_MAX is 50 and Z_MAX is one less.
    const SromTables t = EmulatedMotorSrom(g);
    auto value = [&](const std::string& name) {
        for (const SromEntry& e : t.at(1))
            if (e.name == name) {
                float f = 0;
                std::memcpy(&f, e.value.data(), 4);
                return static_cast<double>(f);
            }
        return -1.0;
    };
    EXPECT_EQ(value("LIMITS:DZ_MAX"), 50);
    EXPECT_EQ(value("LIMITS:Z_MAX"), 49);
}

}  // namespace
}  // namespace vsm::sim

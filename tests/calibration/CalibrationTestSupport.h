/*
 * Shared fixture for the calibration loader tests. Each test gets its own folder, and every
 * calibration path in settings.Calibration points into it, so a file exists only if the test
 * writes it and a missing file is the starting state. A StatusSink with a recorder, and headless
 * message boxes, capture the loaders' reports so they can be compared as plain texts. Field reads
 * one calibration value back from the "name = value" lines of ListCalibration.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "config/calibration/Calibration.h"
#include "core/Platform.h"
#include "platform/MessageBoxes.h"
#include "platform/NumberFormat.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {

namespace fs = std::filesystem;

// No module is simulated; AllSimulated sets the five low bits, which include each single flag the
// tests define.
constexpr int AllLive = 0;
constexpr int AllSimulated = 0x1F;

// A fresh folder per test with the calibration paths pointing into it, and a
// recorded status sink and message boxes.
class CalibrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = FreshTestDir("vsm-calibration-test");
        TCalibrationPaths& p = settings.Calibration;
        p.VsmFile = dir / "VSM-V1.CFG";
        p.PreampFile = dir / "PREAMP-P1.CFG";
        p.MotorFile = dir / "MOTOR-M1.CFG";
        p.OvenFile = dir / "OVEN-O1.CFG";
        p.HeaterStickFile = dir / "HEATERSTICK.CFG";
        p.CoilFile = dir / "VSMCOIL-C1.CFG";
        settings.SystemData.InUsePreamp = "P1";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The platform defaults to Cryx, so a test passes another one only to check platform-specific
    // keys.
    CalibrationEnvironment Env(int flags, Platform platformKind = Platform::Cryx) {
        return {platformKind, flags, status, boxes};
    }

    static void Write(const fs::path& p, const std::string& content) { WriteFileText(p, content); }

    std::vector<std::string> StatusTexts() const { return test::StatusTexts(recorder); }
    std::vector<std::string> BoxTexts() const { return test::BoxTexts(boxes); }
    void ClearReports() {
        recorder.Clear();
        boxes.Clear();
    }

    // The listed value of "record.field".
    std::string Field(const std::string& name) const {
        const std::string prefix = name + " = ";
        // rfind from position 0 tests whether the listed line starts with the prefix.
        for (const std::string& line : ListCalibration(cal))
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        // An expected empty value still fails the test when the field is not listed at all.
        ADD_FAILURE() << "no field " << name;
        return "";
    }
    // Every (field, value) pair as listed.
    void ExpectFields(const std::vector<std::pair<std::string, std::string>>& expected) const {
        for (const auto& [name, value] : expected) EXPECT_EQ(Field(name), value) << name;
    }

    fs::path dir;
    StatusSink status;
    // Declared after status because members are built in declaration order and the recorder is
    // built on the sink.
    StatusRecorder recorder{status};
    HeadlessMessageBoxes boxes;
    SystemSettings settings;
    TCalibrationRecords cal;
};

}  // namespace vsm::test

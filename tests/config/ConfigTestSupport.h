/*
 * Base fixture for config tests. Each test gets a fresh directory from FreshTestDir, removed again
 * in TearDown. It also gets a StatusSink whose messages a StatusRecorder captures and headless
 * message boxes, both handed to a SettingsReporter. Member order matters: recorder and report are
 * initialized from status and boxes, which are declared above them.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/SettingsFile.h"
#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {

namespace fs = std::filesystem;

// A fresh folder per test, and a recorded status sink and message boxes.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = FreshTestDir("vsm-config-test"); }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Slurp(const fs::path& p) { return ReadFileText(p); }
    static void Write(const fs::path& p, const std::string& content) { WriteFileText(p, content); }

    std::vector<std::string> StatusTexts() const { return test::StatusTexts(recorder); }
    std::vector<std::string> BoxTexts() const { return test::BoxTexts(boxes); }

    fs::path dir;
    StatusSink status;
    StatusRecorder recorder{status};
    HeadlessMessageBoxes boxes;
    SettingsReporter report{status, boxes};
};

}  // namespace vsm::test

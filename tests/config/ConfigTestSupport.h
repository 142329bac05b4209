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

namespace vsm::test {

namespace fs = std::filesystem;

// A fresh folder per test, and a recorded status sink and message boxes.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("vsm-config-test-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const fs::path& p, const std::string& content) {
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << content;
    }

    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> out;
        for (const auto& line : recorder.Lines()) out.push_back(line.text);
        return out;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& box : boxes.Boxes()) out.push_back(box.text);
        return out;
    }

    fs::path dir;
    StatusSink status;
    StatusRecorder recorder{status};
    HeadlessMessageBoxes boxes;
    SettingsReporter report{status, boxes};
};

}  // namespace vsm::test

#pragma once

// Helpers every test area shares: a folder per test, whole-file reads and
// writes, and the texts of recorded reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm::test {

// An empty folder named after the running test (parameterized names
// flattened); the caller removes it.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + info->test_suite_name() + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadFileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes `content` as it is, creating the folder when needed.
inline void WriteFileText(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

inline std::vector<std::string> StatusTexts(const StatusRecorder& recorder) {
    std::vector<std::string> out;
    for (const auto& line : recorder.Lines()) out.push_back(line.text);
    return out;
}

inline std::vector<std::string> BoxTexts(const HeadlessMessageBoxes& boxes) {
    std::vector<std::string> out;
    for (const auto& box : boxes.Boxes()) out.push_back(box.text);
    return out;
}

}  // namespace vsm::test

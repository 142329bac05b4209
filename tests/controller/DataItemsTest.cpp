/*
 * Checks the two check-box forms that choose data items. TfrmCryx turns its boxes into a
 * data-flags word whose box count and captions depend on the platform and the diagnostics mode,
 * and it refuses clicks on some boxes. TfrmMapData turns channel boxes into map flags stored in
 * TSystemData, with captions taken from a chosen map file. The free functions for defaults,
 * counts, captions and building flags from box names are checked directly. The map tests build a
 * throwaway directory holding a map file, plus a dialog callback that records each request and
 * answers with a preset choice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controller/DataItems.h"
#include "platform/MessageBoxes.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

TEST(TfrmCryx, CheckingBridgeResistanceOnPlatform1) {
    TfrmCryx form(Platform::Cryx);
    form.OnActivate(false, 0);
    // Click takes one-based numbers: box 5 is CheckBoxList[4], as the caption check below shows.
    EXPECT_TRUE(form.Click(5, true));  // "Brg Ch-1 Resistance"
    EXPECT_EQ(form.CheckBoxList[4].Caption, "Brg Ch-1 Resistance");
    std::int32_t flags = 0;
    // OK writes the resulting flags through its out-parameter and hides the form.
    form.OK(flags);
    EXPECT_EQ(flags, 34078743);
    EXPECT_FALSE(form.Visible);
}

TEST(TfrmCryx, FixedBoxesFollowFlagsButStayLocked) {
    TfrmCryx form(Platform::Cryx);
    // Setting the boxes from flags 7 returns 0, and the same 7 comes back out, so the set bits
    // round-trip.
    EXPECT_EQ(form.CheckboxFromDataflags(7), 0);
    EXPECT_EQ(form.FlagsFromCheckboxes(), 7);
    // Both clicks return false and the flags stay 7, so these boxes refuse any change.
    EXPECT_FALSE(form.Click(20, true));  // "Cryx Pressure"
    EXPECT_FALSE(form.Click(26, true));  // "Sample (K)"
    EXPECT_EQ(form.FlagsFromCheckboxes(), 7);
}

TEST(TfrmCryx, Platforms2And3CountSixteenBoxes) {
    for (Platform platform : {Platform::Benchex, Platform::Glacient}) {
        TfrmCryx form(platform);
        EXPECT_EQ(form.FlagsFromCheckboxes(), 7);
        // Box 18 lies past the sixteen boxes on these platforms, so the click is refused.
        EXPECT_FALSE(form.Click(18, true));
    }
}

TEST(TfrmCryx, DiagnosticsCaptions) {
    TfrmCryx form(Platform::Cryx);
    // Diagnostics mode enables help, renames boxes and adds bits 19, 25 and 20 to 22 on top of the
    // fixed 7.
    form.OnActivate(true, 1);
    EXPECT_TRUE(form.btnHelpEnabled);
    EXPECT_EQ(form.CheckBoxList[20].Caption, "Motor (A)");
    EXPECT_EQ(form.CheckBoxList[22].Caption, "Board (C)");
    EXPECT_EQ(form.FlagsFromCheckboxes(), 7 | (1 << 19) | (1 << 25) | (7 << 20));
}

TEST(FlagsFromCheckboxes, OnlyTenCharacterNamesWithNumbers) {
    const std::vector<TCheckBox> list = {{"CheckBox03", "", true, true},
                                         {"CheckBox3", "", true, true},
                                         {"CheckBoxXX", "", true, true},
                                         {"CheckBox00", "", true, true},
                                         {"CheckBox05", "", false, true}};
    // Only CheckBox03 counts, giving bit 2, value 4: it has ten characters and a number. The
    // nine-character name, the name without digits, number 00 and the entry with false in its
    // third field add nothing. A count of 0 reads no entries.
    EXPECT_EQ(FlagsFromCheckboxes(list, 5), 4);
    EXPECT_EQ(FlagsFromCheckboxes(list, 0), 0);
}

TEST(DataItems, DefaultsAndCounts) {
    EXPECT_EQ(DefaultDataFlags(Platform::Cryx), 2129927);
    EXPECT_EQ(DefaultDataFlags(Platform::Benchex), 2097152);
    EXPECT_EQ(DataItemCount(Platform::Cryx), 30);
    EXPECT_EQ(DataItemCount(Platform::Glacient), 16);
    EXPECT_STREQ(DataItemCaptions()[25], "Sample (K)");
}

struct MapFixture {
    MapFixture() {
        // Any tree left under the same name by an earlier run is removed before the map file is
        // written.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "VSM" / "System");
        // Two channel lines with CRLF endings; the first carries a description that later becomes
        // a caption, the second has none.
        std::ofstream(root / "VSM" / "System" / "probe.vmap")
            << "CHANNEL1=10,0x2000,1,FLT,Coil temperature\r\nCHANNEL02=10,0x2001,0,S16,\r\n";
    }
    ~MapFixture() { std::filesystem::remove_all(root); }
    // The random seed plus the test name keeps the directory separate between tests and between
    // runs with different seeds.
    std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("vsm-mapdata-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TSystemData data;
    Paths paths{root};
    StatusSink status;
    HeadlessMessageBoxes boxes;
    Preferences prefs{root / "prefs.txt"};
    std::vector<TfrmMapData::OpenDialogRequest> requests;
    std::optional<std::string> choice;
    // form must stay the last member, because it is built from references to the members above it;
    // the callback records each dialog request and answers with choice.
    TfrmMapData form{{data, paths, SettingsReporter{status, boxes}, &prefs, "/base",
                      Platform::Benchex, [this](const TfrmMapData::OpenDialogRequest& r) {
                          requests.push_back(r);
                          return choice;
                      }}};
};

TEST(TfrmMapData, SelectAllOkStoresTheSetsFlags) {
    MapFixture f;
    f.form.IsInteractive = false;
    f.form.OnActivate(false);
    f.form.SelectAll();
    // With all sixteen boxes selected, unchecking box 3 clears bit 2, so 0xFFFF becomes 0xFFFB,
    // which OK stores at index 1 while index 0 stays 0.
    EXPECT_TRUE(f.form.Click(3, false));
    EXPECT_EQ(f.form.OK(), TfrmMapData::ModalOK);
    EXPECT_EQ(f.data.DataMapFlags[1], 0xFFFB);
    EXPECT_EQ(f.data.DataMapFlags[0], 0);
    f.form.UnselectAll();
    EXPECT_EQ(f.form.FlagsFromCheckboxes(), 0);
}

TEST(TfrmMapData, VmapFlagsShownAtNextActivation) {
    MapFixture f;
    // The flags go into the set at once, but the boxes only show them at the next activation:
    // 0b101 checks boxes 0 and 2.
    EXPECT_EQ(f.form.CheckboxFromVmapflags(0b101, ""), 0);
    EXPECT_EQ(f.data.DataMapFlags[0], 5);
    f.form.OnActivate(false);
    EXPECT_TRUE(f.form.CheckBoxList[0].Checked);
    EXPECT_FALSE(f.form.CheckBoxList[1].Checked);
    EXPECT_TRUE(f.form.CheckBoxList[2].Checked);
    EXPECT_EQ(f.form.CheckBoxList[0].Caption, "Channel 1");
}

TEST(TfrmMapData, ChoosingAMapFileClearsTheSelection) {
    MapFixture f;
    f.data.DataMapFlags[0] = 3;
    f.choice = (f.root / "VSM" / "System" / "probe.vmap").string();
    // Choosing a file stores it for the set and in the preferences, clears the set's flags, and
    // retitles the boxes from the file's descriptions.
    f.form.SelectMapFile();
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].Title, "Select Map File");
    EXPECT_EQ(f.requests[0].Filter, "VX map files (*.vmap)|*.vmap");
    EXPECT_EQ(f.requests[0].InitialDir, "/base");
    EXPECT_EQ(f.requests[0].FileName, "Tessaly");
    EXPECT_EQ(f.data.DataMapFlags[0], 0);
    EXPECT_EQ(f.data.DataMapFile[0], *f.choice);
    EXPECT_EQ(f.form.mapFileSelected, *f.choice);
    EXPECT_EQ(f.prefs.GetString(TfrmMapData::RegistryKey, "VsmMapfileLocationBX"), *f.choice);
    EXPECT_TRUE(f.form.Focused);
    EXPECT_TRUE(f.data.DataMapping[0]);
    EXPECT_EQ(f.form.CheckBoxList[0].Caption, "Coil temperature");
    EXPECT_FALSE(f.form.CheckBoxList[0].Checked);
    // The next dialog starts from the set's file.
    f.choice.reset();
    // With choice reset no file is returned, and the request now starts from the set's file name
    // instead of the default.
    f.form.SelectMapFile();
    EXPECT_EQ(f.requests[1].FileName, "probe.vmap");
}

}  // namespace
}  // namespace vsm

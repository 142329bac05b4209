// The control center's pages without the window: per-platform constants,
// the buttons' refusals, help topics, the units switch and the data file
// choice with its failures.

#include <gtest/gtest.h>

#include "platform/MessageBoxes.h"
#include "platform/Preferences.h"
#include "tests/support/TestSupport.h"
#include "ui/ControlCenterPages.h"
#include "ui/DataFileChoice.h"

namespace vsm::test {
namespace {

// Each case lists one platform's expected constants. drivenMode is 1 for all three, and
// lowestField mirrors highestField as its negative.
TEST(PlatformConstantsTest, ByPlatform) {
    struct Case {
        Platform p;
        int approach, persistent;
        double overhead, rate, highest;
        const char* app;
        const char* datafileValue;
        int mapColumns;
    };
    for (const Case c :
         {Case{Platform::Cryx, 1, 0, 5, 200, 160000, "CRYX VSM Option", "DatafileLocation", 30},
          Case{Platform::Benchex, 0, 1, 1, 300, 30000, "Benchex VSM Option", "DatafileLocationBX",
               16},
          Case{Platform::Glacient, 1, 0, 3, 200, 160000, "GLACIENT VSM Option", "DatafileLocation",
               16}}) {
        const PlatformConstants k = PlatformConstantsFor(c.p);
        EXPECT_EQ(k.fieldApproach, c.approach);
        EXPECT_EQ(k.drivenMode, 1);
        EXPECT_EQ(k.persistentMode, c.persistent);
        EXPECT_EQ(k.forcPointOverhead, c.overhead);
        EXPECT_EQ(k.defaultFieldRate, c.rate);
        EXPECT_EQ(k.highestField, c.highest);
        EXPECT_EQ(k.lowestField, -c.highest);
        EXPECT_EQ(k.applicationName, c.app);
        EXPECT_EQ(k.datafileValue, c.datafileValue);
        EXPECT_EQ(k.mapColumnCount, c.mapColumns);
    }
}

// The refusals are ranked. A first field of 2 gives the not-operational text and 1 the
// initializing text, even where the later fields would also refuse.
TEST(ButtonRefusalTest, FirstReasonWins) {
    using B = CenterButton;
    struct Case {
        B button;
        CenterState state;
        std::optional<std::string> refusal;
    };
    const std::string notReady =
        "VSM is not operational. Please correct the problem and re-start the Option";
    // Oven diagnostics passes despite set flags. Configure refuses only on the second field.
    // Install/Remove checks the second field, then the third, then a fourth value of 5; with 6 it
    // passes, and 4 only shows up after the sequence refusal.
    const Case cases[] = {
        {B::Configure, {2, true, true, 4}, notReady},
        {B::FrictionScan, {1, false, false, 7}, "Software is initializing, please wait"},
        {B::OvenDiagnostics, {0, true, true, 4}, std::nullopt},
        {B::Configure,
         {0, true, false, 7},
         "Measuring is in process, you must stop measuring before running the Configure Wizard"},
        {B::Configure, {0, false, true, 4}, std::nullopt},
        {B::InstallRemove,
         {0, true, true, 4},
         "Measuring is in process, you must stop measuring before running the Install/Remove "
         "Wizard"},
        {B::InstallRemove,
         {0, false, true, 4},
         "The VSM Install Wizard cannot be started while a Sequence is running."},
        {B::InstallRemove,
         {0, false, false, 5},
         "Wait until the current Sample Queue action is complete before running the "
         "Install/Remove Wizard."},
        {B::InstallRemove, {0, false, false, 6}, std::nullopt},
    };
    // The button is streamed as its number so a failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(ButtonRefusal(c.button, c.state), c.refusal) << static_cast<int>(c.button);
}

TEST(HelpTopicTest, ByPage) {
    EXPECT_EQ(HelpTopic(CenterPage::Datafile), "Control_Center_Tabs.htm#Data_File_tab");
    EXPECT_EQ(HelpTopic(CenterPage::Diagnostic), "VSM_Control_Center.htm");
}

class UnitsTest : public ::testing::Test {
  protected:
    // SelectUnits writes the new unit index and factor straight into these two fixture variables;
    // the tests read them back.
    std::int32_t units = 0;
    double factor = 1;
    HeadlessMessageBoxes boxes;
    std::vector<std::string> shown;
    std::vector<int> written;
    // The first callback records the unit name with std::to_string of the factor, hence "Am2
    // 0.001000". The second records each unit index that gets persisted.
    UnitsSwitch units_{
        units, factor, boxes,
        [this](double f, const std::string& u) { shown.push_back(u + " " + std::to_string(f)); },
        [this](std::int32_t u) { written.push_back(u); }};
};

TEST_F(UnitsTest, AskedChangeRescalesAndWritesOnYes) {
    // Choosing unit 1 with no header flag sets factor 0.001 and updates the display. It asks
    // whether to make Am2 the default; the headless boxes accept by default, so 1 is written.
    SelectUnits(units_, 1, false);
    EXPECT_EQ(units, 1);
    EXPECT_EQ(factor, 0.001);
    EXPECT_EQ(shown, std::vector<std::string>{"Am2 0.001000"});
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"Make Am2 the default units of measure?"});
    EXPECT_EQ(written, std::vector<int>{1});
    // Choosing the same unit again returns early, so no second box appears.
    SelectUnits(units_, 1, false);  // the same choice does nothing
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    // Answering No still switches back to unit 0 and factor 1 but persists nothing, so written
    // stays {1}.
    boxes.QueueAnswer(BoxAnswer::No);
    SelectUnits(units_, 0, false);
    EXPECT_EQ(factor, 1);
    EXPECT_EQ(written, std::vector<int>{1});
}

TEST_F(UnitsTest, AHeaderSwitchAsksNothing) {
    // With the header flag set, the unit and factor change silently: no question and nothing
    // written.
    SelectUnits(units_, 1, true);
    EXPECT_EQ(units, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(written.empty());
}

class DataFileChoiceTest : public ::testing::Test {
  protected:
    DataFileChoiceTest() {
        // good.dat carries the same identification line the identification callback returns;
        // foreign.dat does not. That is what tells an adoptable file from a refused one.
        WriteFileText(dir / "good.dat", "[Header]\r\nZEDOD,VSM,2.0,3.0\r\n[Data]\r\n");
        WriteFileText(dir / "foreign.dat", "[Header]\r\nOTHER,1\r\n[Data]\r\n");
    }
    static constexpr const char* kKey = "SOFTWARE\\Veltrix\\VSM\\Preferences";
    // Dereferences the stored string, which the seeded member guarantees is present before any
    // test runs.
    std::string Stored() const { return *prefs.GetString(kKey, "DatafileLocation"); }

    // dir and prefs must be declared before seeded and choice: members are built in declaration
    // order, and each later one uses the earlier.
    std::filesystem::path dir = FreshTestDir("choice");
    Preferences prefs{dir / "prefs.txt"};
    // The previous choice, stored before the page is made.
    bool seeded = prefs.SetString(kKey, "DatafileLocation", (dir / "previous.dat").string());
    HeadlessMessageBoxes boxes;
    // An empty answer stands for a cancelled file dialog.
    std::optional<std::string> dialogAnswer;
    std::optional<std::string> title = "My title";
    std::optional<TSampleDescription> sample = Nickel();
    static TSampleDescription Nickel() {
        TSampleDescription s;
        s.sMaterial = "Ni";
        return s;
    }
    // 0 means success for both the header read and file creation; any other value is a failure.
    int headerResult = 0, createResult = 0;
    std::vector<std::string> adopted, created;
    std::string dialogFolder;
    // The sample and setSample callbacks give and take an empty description. The created record
    // thus shows only the title from askTitle and the material from askSample.
    DataFileChoice choice{DataFileChoiceInputs{
        .boxes = boxes,
        .openDialog =
            [this](const std::string& folder, const std::string&) {
                // Keeps the folder the dialog was opened in, for the test that checks the starting
                // folder.
                dialogFolder = folder;
                return dialogAnswer;
            },
        .identification = [] { return std::string("ZEDOD,VSM,2.0,3.0"); },
        .readHeader =
            [this](const std::string&, std::string& t) {
                // Every successful header read yields the title "From header", so adoption can be
                // checked through txtTitle.
                t = "From header";
                return headerResult;
            },
        .askTitle = [this] { return title; },
        .askSample = [this](const TSampleDescription&) { return sample; },
        .sample = [] { return TSampleDescription{}; },
        .setSample = [](const TSampleDescription&) {},
        .createDataFile =
            [this](const std::string& path, const std::string&, const TSampleDescription& s) {
                created.push_back(path + " " + s.sTitle + " " + s.sMaterial);
                return createResult;
            },
        .adopt = [this](const std::string& path,
                        bool isNew) { adopted.push_back(path + (isNew ? " new" : "")); },
        .preferences = prefs,
        .preferencesKey = kKey,
        .datafileValue = "DatafileLocation",
        .baseFolder = "/base/"}};
};

TEST_F(DataFileChoiceTest, StartsInTheStoredFolder) {
    // The choice starts in the folder of the stored previous.dat, which is dir, and opens the
    // dialog there.
    EXPECT_EQ(choice.txtPath, dir.string());
    choice.Browse();
    EXPECT_EQ(dialogFolder, dir.string());
}

TEST_F(DataFileChoiceTest, AnExistingFileIsAdoptedAndStored) {
    // For an existing file with the right identification, the choice adopts it as not new and
    // stores its full path. It shows only the file name, takes the title from the header and puts
    // the name in brackets for the caption.
    dialogAnswer = (dir / "good.dat").string();
    ASSERT_TRUE(choice.Browse());
    EXPECT_EQ(adopted, std::vector<std::string>{(dir / "good.dat").string()});
    EXPECT_EQ(Stored(), (dir / "good.dat").string());
    EXPECT_EQ(choice.txtDatafile, "good.dat");
    EXPECT_EQ(choice.txtTitle, "From header");
    EXPECT_EQ(choice.CaptionPart(), "[good.dat]");
}

TEST_F(DataFileChoiceTest, ANewFileAsksTitleAndSampleThenIsCreated) {
    // new.dat doesn't exist, so the user is told sample properties are needed. The accepted box
    // leads on to the title and sample questions, then creation, then adoption marked new.
    dialogAnswer = (dir / "new.dat").string();
    ASSERT_TRUE(choice.Browse());
    EXPECT_EQ(BoxTexts(boxes),
              std::vector<std::string>{"New Datafile requires entry of sample properties"});
    EXPECT_EQ(created, std::vector<std::string>{(dir / "new.dat").string() + " My title Ni"});
    EXPECT_EQ(adopted, std::vector<std::string>{(dir / "new.dat").string() + " new"});
}

TEST_F(DataFileChoiceTest, EveryFailureKeepsThePreviousFileAndLocation) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> boxes;
    };
    const std::string foreign = (dir / "foreign.dat").string();
    // Each case makes the chosen file fail at a different step: dialog, identification, header
    // read, the info box, title, sample and creation. Only creation failure adds a second box.
    const Case cases[] = {
        {"dialog cancelled", [this] { dialogAnswer.reset(); }, {}},
        {"foreign file",
         [&] { dialogAnswer = foreign; },
         {"Datafile: " + foreign + " has incorrect format"}},
        {"header unreadable",
         [this] {
             dialogAnswer = (dir / "good.dat").string();
             headerResult = -1;
         },
         {"Unable to read Datafile: " + (dir / "good.dat").string()}},
        {"new file cancelled",
         [this] {
             dialogAnswer = (dir / "new.dat").string();
             boxes.QueueAnswer(BoxAnswer::Cancel);
         },
         {"New Datafile requires entry of sample properties"}},
        {"title cancelled",
         [this] {
             dialogAnswer = (dir / "new.dat").string();
             title.reset();
         },
         {"New Datafile requires entry of sample properties"}},
        {"sample cancelled",
         [this] {
             dialogAnswer = (dir / "new.dat").string();
             sample.reset();
         },
         {"New Datafile requires entry of sample properties"}},
        {"creation failed",
         [this] {
             dialogAnswer = (dir / "new.dat").string();
             createResult = 1;
         },
         {"New Datafile requires entry of sample properties", "Unable to create datafile"}},
    };
    // Resets every input to its passing value before the case changes one, so each case fails for
    // its own reason only.
    for (const Case& c : cases) {
        boxes.Clear();
        title = "t";
        sample = TSampleDescription{};
        headerResult = createResult = 0;
        c.arrange();
        EXPECT_FALSE(choice.Browse()) << c.name;
        EXPECT_EQ(BoxTexts(boxes), c.boxes) << c.name;
        EXPECT_TRUE(adopted.empty()) << c.name;
        EXPECT_EQ(Stored(), (dir / "previous.dat").string()) << c.name;
        // No case ever adopts a file, so the caption part stays at its "[No Datafile]" form.
        EXPECT_EQ(choice.CaptionPart(), "[No Datafile]") << c.name;
    }
}

}  // namespace
}  // namespace vsm::test

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "host/ExampleRoot.h"
#include "tests/support/TestSupport.h"

namespace vsm::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class EmulatedRoot : public ::testing::Test {
  protected:
    ~EmulatedRoot() override { fs::remove_all(dir); }
    fs::path dir = FreshTestDir("emuroot");
    fs::path settings = dir / "VSM" / "System" / "Vsm.ini";
};

TEST_F(EmulatedRoot, AFreshRootIsLaidOutOnceAndSaysSo) {
    EXPECT_THAT(host::PrepareEmulatedRoot(dir), HasSubstr("laid out the emulated instrument"));
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_TRUE(fs::exists(dir / "VSM" / "Calibration" / "VSMCOIL-7781.CFG"));
    EXPECT_EQ(host::PrepareEmulatedRoot(dir), "");
}

// What the option writes into a root it finds empty: settings naming no
// hardware, which no example calibration file would match.
TEST_F(EmulatedRoot, SettingsWithoutCalibrationAreKeptAndTheMessageSaysWhatToMove) {
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << "COIL SERIAL=xxx\r\n";
    const std::string said = host::PrepareEmulatedRoot(dir);
    EXPECT_THAT(said, HasSubstr("has settings but no calibration file: move " + settings.string()));
    EXPECT_FALSE(fs::exists(dir / "VSM" / "Calibration"));
    EXPECT_EQ(ReadFileText(settings), "COIL SERIAL=xxx\r\n");

    // Moved away as said: the next start lays the root out.
    fs::remove(settings);
    EXPECT_THAT(host::PrepareEmulatedRoot(dir), HasSubstr("laid out the emulated instrument"));
    EXPECT_THAT(ReadFileText(settings), HasSubstr("COIL SERIAL=7781"));
}

}  // namespace
}  // namespace vsm::test

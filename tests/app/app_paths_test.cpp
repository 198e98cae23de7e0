#include "AppPaths.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

struct LocationCase {
    const char* name;
    const char* executable;
    bool folderWritable;
    UserFolders user;
    const char* settingsFile;
    const char* logFile;
    const char* startingSettingsFile; // "" when the files stay beside the executable
};

void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class ChooseAppFileLocationsTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ChooseAppFileLocationsTest, PicksTheFolders) {
    const LocationCase& c = GetParam();
    const AppFileLocations got = ChooseAppFileLocations(c.executable, c.folderWritable, c.user);
    EXPECT_EQ(got.settingsFile, c.settingsFile);
    EXPECT_EQ(got.logFile, c.logFile);
    EXPECT_EQ(got.startingSettingsFile, c.startingSettingsFile);
    EXPECT_EQ(got.besideExecutable, std::string(c.startingSettingsFile).empty());
}

const UserFolders kHomeOnly{"/home/ann", "", ""};

INSTANTIATE_TEST_SUITE_P(
    Table, ChooseAppFileLocationsTest,
    ::testing::Values(
        // A portable copy keeps the files beside itself, named after it.
        LocationCase{"WritableFolder", "/opt/tools/korvane", true, kHomeOnly,
                     "/opt/tools/korvane.json", "/opt/tools/korvane.log", ""},
        LocationCase{"RenamedCopy", "/home/ann/bin.d/udp.sender", true, kHomeOnly,
                     "/home/ann/bin.d/udp.json", "/home/ann/bin.d/udp.log", ""},
        // Read-only: the user's folders, with the file beside the executable as a start.
        LocationCase{"ReadOnlyFolderDefaults", "/opt/tools/korvane", false, kHomeOnly,
                     "/home/ann/.config/korvane/korvane.json",
                     "/home/ann/.local/state/korvane/korvane.log", "/opt/tools/korvane.json"},
        LocationCase{"ReadOnlyFolderXdg", "/mnt/share/korvane", false,
                     UserFolders{"/home/ann", "/cfg", "/st"}, "/cfg/korvane/korvane.json",
                     "/st/korvane/korvane.log", "/mnt/share/korvane.json"},
        // Relative base folders are not to be used; the defaults take their place.
        LocationCase{"RelativeXdgIgnored", "/mnt/share/korvane", false,
                     UserFolders{"/home/ann", "cfg", "./st"},
                     "/home/ann/.config/korvane/korvane.json",
                     "/home/ann/.local/state/korvane/korvane.log", "/mnt/share/korvane.json"},
        // Installed: the user's folders even when the folder could be written (root).
        LocationCase{"UsrBin", "/usr/bin/korvane", true, kHomeOnly,
                     "/home/ann/.config/korvane/korvane.json",
                     "/home/ann/.local/state/korvane/korvane.log", "/usr/bin/korvane.json"},
        LocationCase{"UsrLocalBin", "/usr/local/bin/korvane", true, kHomeOnly,
                     "/home/ann/.config/korvane/korvane.json",
                     "/home/ann/.local/state/korvane/korvane.log", "/usr/local/bin/korvane.json"},
        // A folder that merely starts with the same letters is not under /usr.
        LocationCase{"UsrLookalike", "/usrdata/korvane", true, kHomeOnly, "/usrdata/korvane.json",
                     "/usrdata/korvane.log", ""},
        // Without any home folder there is nowhere else to go.
        LocationCase{"NoHome", "/opt/tools/korvane", false, UserFolders{"", "", ""},
                     "/opt/tools/korvane.json", "/opt/tools/korvane.log", ""}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return info.param.name; });

AppFileLocations InUserFolders(const TempDir& dir) {
    AppFileLocations locations;
    locations.settingsFile = dir.File("config/korvane/korvane.json");
    locations.logFile = dir.File("state/korvane/korvane.log");
    locations.startingSettingsFile = dir.File("bin/korvane.json");
    locations.besideExecutable = false;
    return locations;
}

unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(PrepareAppFilesTest, MakesPrivateFoldersAndTakesTheStartingFileOnce) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "bin");
    WriteWholeFile(dir.File("bin/korvane.json"), "{ \"udpClient\" : { \"port\" : 5000 } }\n");
    AppFileLocations locations = InUserFolders(dir);

    EXPECT_EQ(PrepareAppFiles(locations).Text(), "");
    EXPECT_EQ(locations.settingsFile, dir.File("config/korvane/korvane.json"));
    EXPECT_EQ(Mode(dir.File("config")), 0700u);
    EXPECT_EQ(Mode(dir.File("config/korvane")), 0700u);
    EXPECT_EQ(Mode(dir.File("state/korvane")), 0700u);
    EXPECT_EQ(ReadWholeFile(locations.settingsFile), ReadWholeFile(dir.File("bin/korvane.json")));

    // The user's own file is never replaced by the starting file again.
    WriteWholeFile(locations.settingsFile, "{}\n");
    EXPECT_EQ(PrepareAppFiles(locations).Text(), "");
    EXPECT_EQ(ReadWholeFile(locations.settingsFile), "{}\n");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.File("config/korvane"))->path().filename(),
              "korvane.json");
}

TEST(PrepareAppFilesTest, WithoutAStartingFileTheFolderStaysEmpty) {
    TempDir dir;
    AppFileLocations locations = InUserFolders(dir);
    EXPECT_EQ(PrepareAppFiles(locations).Text(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("config/korvane")));
}

TEST(PrepareAppFilesTest, SaysWhyTheSettingsCannotBeSaved) {
    TempDir dir;
    // A file where the configuration folder should be: no folder can be made, whoever runs.
    WriteWholeFile(dir.File("config"), "");
    const std::string cannotMake = "Settings cannot be saved: the folder " +
                                   dir.File("config/korvane") + " cannot be made (Not a directory)";
    AppFileLocations withoutStart = InUserFolders(dir);
    EXPECT_EQ(PrepareAppFiles(withoutStart).Text(), cannotMake);
    EXPECT_EQ(withoutStart.settingsFile, dir.File("config/korvane/korvane.json"));
    // The session still starts from the file beside the executable.
    std::filesystem::create_directories(dir.Path() / "bin");
    WriteWholeFile(dir.File("bin/korvane.json"), "{}\n");
    AppFileLocations withStart = InUserFolders(dir);
    EXPECT_EQ(PrepareAppFiles(withStart).Text(), cannotMake);
    EXPECT_EQ(withStart.settingsFile, dir.File("bin/korvane.json"));

    // A settings file without write permission is left alone by the writer.
    TempDir beside;
    AppFileLocations portable;
    portable.settingsFile = beside.File("korvane.json");
    portable.logFile = beside.File("korvane.log");
    WriteWholeFile(portable.settingsFile, "{}\n");
    ASSERT_EQ(::chmod(portable.settingsFile.c_str(), 0444), 0);
    EXPECT_EQ(PrepareAppFiles(portable).Text(),
              "Settings cannot be saved: " + portable.settingsFile + " is read-only");
    ASSERT_EQ(::chmod(portable.settingsFile.c_str(), 0644), 0);
    EXPECT_EQ(PrepareAppFiles(portable).Text(), "");
}

} // namespace

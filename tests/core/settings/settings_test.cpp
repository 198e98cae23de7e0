#include "settings/Settings.h"
#include "settings/SettingsFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The usable height is 32 less than the screen's, 1080 - 32 = 1048, and the expected positions and
// size limits below build on it.
constexpr ScreenSize kScreen{1920, 1080}; // W 1920, H 1048

// A fresh folder per test, removed afterwards.
class SettingsFileTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // The text is read back to prove that the test starts from exactly these bytes, including zero
    // bytes. A failed ASSERT leaves only this helper, not the test that called it.
    void WriteText(const std::string& name, const std::string& text) const {
        WriteWholeFile(Path(name), text);
        ASSERT_EQ(ReadWholeFile(Path(name)), text);
    }

    std::string ReadText(const std::string& name) const { return ReadWholeFile(Path(name)); }

    std::set<std::string> Files() const { return dir_.Names(); }

    // Read-only for everyone (on Windows: the read-only attribute).
    static void MakeReadOnly(const std::string& path) {
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    static bool IsReadOnly(const std::string& path) {
        return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
    }
#ifndef _WIN32
    static mode_t Mode(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
#endif

    TempDir dir_;
};

// Values other than the defaults in every group, so a read that does not start from the
// defaults shows.
Settings Scribbled() {
    // The width 4 and the height 3 lie below the reading minimums of 250 and 200, so neither can
    // pass for a value that Read produced. The data text "11" is there to show that Read leaves
    // udpClient as it was.
    Settings s;
    s.AppPositionX = 1;
    s.AppPositionY = 2;
    s.AppHeight = 3;
    s.AppWidth = 4;
    s.Maximized = true;
    s.AlwaysOnTop = true;
    s.LogToFile = true;
    s.Flush = true;
    s.MaxFileSize = 5;
    s.MaxUiLogLines = 6;
    s.udpClient.dataText = "11";
    return s;
}

TEST_F(SettingsFileTest, AMissingFileGivesTwoAndTheDefaults) {
    Settings s = Scribbled();
    EXPECT_EQ(s.Read(Path("absent.json"), kScreen), 2);
    EXPECT_EQ(s.AppWidth, 350);
    EXPECT_EQ(s.AppHeight, 300);
    EXPECT_EQ(s.AppPositionX, 30);
    EXPECT_EQ(s.AppPositionY, 30);
    EXPECT_FALSE(s.Maximized);
    EXPECT_FALSE(s.AlwaysOnTop);
    EXPECT_FALSE(s.LogToFile);
    EXPECT_FALSE(s.Flush);
    EXPECT_EQ(s.MaxFileSize, 10485760);
    EXPECT_EQ(s.MaxUiLogLines, 5000u);
    EXPECT_EQ(s.udpClient.dataText, "11") << "udpClient is never reset";

    Settings fresh;
    EXPECT_EQ(fresh.Read(Path("absent.json"), kScreen), 2);
    EXPECT_EQ(fresh, Settings{});
    // The object still holds the defaults here, so only the code tells that the folder was
    // refused.
    EXPECT_EQ(fresh.Read(dir_.Path().string(), kScreen), 2) << "a folder is not a settings file";
}

class SettingsUnreadableTest : public SettingsFileTest,
                               public testing::WithParamInterface<std::string> {};

// An unreadable text gives the same outcome as a missing file: the window and logging groups go
// back to their defaults, while udpClient keeps what it held.
TEST_P(SettingsUnreadableTest, GivesTwoAndTheDefaults) {
    WriteText("settings.json", GetParam());
    Settings s = Scribbled();
    EXPECT_EQ(s.Read(Path("settings.json"), kScreen), 2);
    Settings expected;
    expected.udpClient.dataText = "11";
    EXPECT_EQ(s, expected);
}

// The text with a zero byte is built with its length, 4, as a plain C string would end before its
// first character. The very deep texts must come back as code 2 instead of using up the stack.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsUnreadableTest,
                         testing::Values(
                             "", "  \n", "not json", "{", R"({"frmMain": })", "{\"a\":1,}",
                             std::string("\0\xff{}", 4), std::string(100000, '['),
                             [] {
                                 std::string deep;
                                 for (int i = 0; i < 50000; ++i) {
                                     deep += "{\"a\":";
                                 }
                                 return deep;
                             }(),
                             // a root that is not an object
                             "[1]", "5", "\"x\"", "null", "true", "[{\"frmMain\":{}}]"));

// The name becomes part of the test's name, so it may hold only letters and digits and must be
// unique within its group.
struct ReadCase {
    const char* name;
    std::string json;
    int code;
    std::function<void(Settings&)> expect; // applied to the defaults
};

// GoogleTest finds this function by the argument's type, so it has to stay in the same namespace
// as ReadCase. It makes a failing case show its JSON.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name << ": " << c.json;
}

class SettingsReadTest : public SettingsFileTest, public testing::WithParamInterface<ReadCase> {};

// Read resets the window and logging values first and then applies the file in order. At the first
// value it cannot convert it stops with 1: what came before stays, and what would follow keeps its
// earlier value.
TEST_P(SettingsReadTest, AppliesBoundsConversionsAndStopsAtAFailure) {
    const ReadCase& c = GetParam();
    WriteText("settings.json", c.json);
    Settings s = Scribbled();
    EXPECT_EQ(s.Read(Path("settings.json"), kScreen), c.code);
    Settings expected;
    expected.udpClient.dataText = "11";
    c.expect(expected);
    EXPECT_EQ(s, expected) << "read:\n" << s.ToText() << "expected:\n" << expected.ToText();
}

void Nothing(Settings&) {}

// Width is accepted from 250 to 1940 (1920 + 20) and height from 200 to 1068 (1048 + 20); anything
// outside falls back to the minimum, even when it is too large. A negative position is raised to 0
// first, and only then is the window pulled back to fit, which is why the result can still be
// negative. A null width reads as 0 and so ends at 250.
INSTANTIATE_TEST_SUITE_P(
    FrmMain, SettingsReadTest,
    testing::Values(
        ReadCase{"EmptyObject", "{}", 0, Nothing},
        ReadCase{"Width100", R"({"frmMain":{"AppWidth":100}})", 0,
                 [](Settings& e) { e.AppWidth = 250; }},
        ReadCase{"Height150", R"({"frmMain":{"AppHeight":150}})", 0,
                 [](Settings& e) { e.AppHeight = 200; }},
        ReadCase{"Width1940", R"({"frmMain":{"AppWidth":1940}})", 0,
                 [](Settings& e) {
                     e.AppWidth = 1940;
                     // The default position 30 does not leave room for this width, so it becomes
                     // 1920 - 1940 = -20.
                     e.AppPositionX = -20;
                 }},
        ReadCase{"Width1941", R"({"frmMain":{"AppWidth":1941}})", 0,
                 [](Settings& e) { e.AppWidth = 250; }},
        ReadCase{"Height1068", R"({"frmMain":{"AppHeight":1068}})", 0,
                 [](Settings& e) {
                     e.AppHeight = 1068;
                     e.AppPositionY = -20;
                 }},
        ReadCase{"Height1069", R"({"frmMain":{"AppHeight":1069}})", 0,
                 [](Settings& e) { e.AppHeight = 200; }},
        ReadCase{"PositionYPulledUp", R"({"frmMain":{"AppPositionY":500,"AppHeight":700}})", 0,
                 [](Settings& e) {
                     e.AppHeight = 700;
                     // 500 + 700 passes the usable height of 1048, so the window moves up to 1048
                     // - 700 = 348.
                     e.AppPositionY = 348;
                 }},
        ReadCase{"WideWindowLeftOfScreen", R"({"frmMain":{"AppWidth":1930,"AppPositionX":0}})", 0,
                 [](Settings& e) {
                     e.AppWidth = 1930;
                     e.AppPositionX = -10;
                 }},
        ReadCase{"NegativePositions", R"({"frmMain":{"AppPositionX":-5,"AppPositionY":-7}})", 0,
                 [](Settings& e) { e.AppPositionX = e.AppPositionY = 0; }},
        ReadCase{"PositionsAtTheTopOfTheRange",
                 R"({"frmMain":{"AppPositionX":2147483647,"AppPositionY":2147483647}})", 0,
                 [](Settings& e) {
                     // Adding a size to 2147483647 would overflow a 32-bit int, yet the window
                     // must still land at 1570 and 748.
                     e.AppPositionX = 1920 - 350;
                     e.AppPositionY = 1048 - 300;
                 }},
        ReadCase{"FractionCut", R"({"frmMain":{"AppWidth":400.9}})", 0,
                 [](Settings& e) { e.AppWidth = 400; }},
        ReadCase{"NullWidthIsZero", R"({"frmMain":{"AppWidth":null}})", 0,
                 [](Settings& e) { e.AppWidth = 250; }},
        ReadCase{"BooleansFromOtherTypes",
                 R"({"frmMain":{"Maximized":1,"AlwaysOnTop":"no"},
                     "Logging":{"LogToFile":[],"Flush":{"a":0}}})",
                 0,
                 [](Settings& e) {
                     // Numbers count as true unless zero, and strings, arrays and objects unless
                     // empty. So "no" gives true, the empty array leaves LogToFile false, and an
                     // object with one member gives true whatever that member holds.
                     e.Maximized = true;
                     e.AlwaysOnTop = true;
                     e.Flush = true;
                 }},
        ReadCase{"WidthAsString",
                 R"({"frmMain":{"AppWidth":"400","AppHeight":500,"Maximized":true},
                     "Logging":{"LogToFile":true},"udpClient":{"port":1000}})",
                 1, Nothing},
        // The bounds come after both sizes are read, so a width read before a failure stays.
        ReadCase{"HeightFailsAfterWidth", R"({"frmMain":{"AppWidth":100,"AppHeight":"x"}})", 1,
                 [](Settings& e) { e.AppWidth = 100; }},
        ReadCase{"WidthBeyond32Bits", R"({"frmMain":{"AppWidth":2147483648}})", 1, Nothing},
        ReadCase{"FrmMainNotAnObject", R"({"frmMain":[1,2],"Logging":{"LogToFile":true}})", 0,
                 [](Settings& e) { e.LogToFile = true; }},
        ReadCase{"FrmMainNull", R"({"frmMain":null})", 0, Nothing},
        ReadCase{"Comments",
                 "// settings\n{ /* window */ \"frmMain\": {\"AppWidth\": 500} } // end\n", 0,
                 [](Settings& e) { e.AppWidth = 500; }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// MaxFileSize is accepted from 0 to 1073741824, which is 1 GiB. A value outside that still fits a
// signed 32-bit number gives the default 10485760 and code 0, while 2147483648 cannot be converted
// and gives code 1. MaxUiLogLines is also read as a signed number: -1 gives the default 5000, but
// 4294967295 is a failure.
INSTANTIATE_TEST_SUITE_P(
    Logging, SettingsReadTest,
    testing::Values(
        ReadCase{"MaxFileSizeNegative", R"({"Logging":{"MaxFileSize":-1}})", 0, Nothing},
        ReadCase{"MaxFileSizeZero", R"({"Logging":{"MaxFileSize":0}})", 0,
                 [](Settings& e) { e.MaxFileSize = 0; }},
        ReadCase{"MaxFileSizeAtTheBound", R"({"Logging":{"MaxFileSize":1073741824}})", 0,
                 [](Settings& e) { e.MaxFileSize = 1073741824; }},
        ReadCase{"MaxFileSizeAboveTheBound", R"({"Logging":{"MaxFileSize":1073741825}})", 0,
                 Nothing},
        ReadCase{"MaxFileSizeTopSigned", R"({"Logging":{"MaxFileSize":2147483647}})", 0, Nothing},
        ReadCase{"MaxFileSizeBeyond32Bits",
                 R"({"Logging":{"Flush":true,"MaxFileSize":2147483648,"MaxUiLogLines":7}})", 1,
                 [](Settings& e) { e.Flush = true; }},
        ReadCase{"MaxUiLogLines20000", R"({"Logging":{"MaxUiLogLines":20000}})", 0,
                 [](Settings& e) { e.MaxUiLogLines = 20000; }},
        ReadCase{"MaxUiLogLinesZero", R"({"Logging":{"MaxUiLogLines":0}})", 0,
                 [](Settings& e) { e.MaxUiLogLines = 0; }},
        ReadCase{"MaxUiLogLinesNegative", R"({"Logging":{"MaxUiLogLines":-1}})", 0, Nothing},
        ReadCase{"MaxUiLogLinesUnsignedOnly", R"({"Logging":{"MaxUiLogLines":4294967295}})", 1,
                 Nothing},
        ReadCase{"OnlyLogging", R"({"Logging":{"MaxUiLogLines":300}})", 0,
                 [](Settings& e) { e.MaxUiLogLines = 300; }},
        ReadCase{"LoggingNotAnObject", R"({"Logging":"x","frmMain":{"AppWidth":500}})", 0,
                 [](Settings& e) { e.AppWidth = 500; }},
        ReadCase{"LoggingFailureKeepsTheWindow",
                 R"({"frmMain":{"AppWidth":500},"Logging":{"LogToFile":true,"MaxFileSize":"1"}})",
                 1,
                 [](Settings& e) {
                     // The string "1" is not taken as a number, so reading stops at MaxFileSize.
                     // The window group and LogToFile were already applied and remain.
                     e.AppWidth = 500;
                     e.LogToFile = true;
                 }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A udpClient that is not an object is passed over with code 0, like the other groups. In the
// failing case bindAddress is read before address and stays, while the port after it is never
// reached.
INSTANTIATE_TEST_SUITE_P(
    UdpClient, SettingsReadTest,
    testing::Values(ReadCase{"UdpClientRead", R"({"udpClient":{"port":1000,"sendType":1}})", 0,
                             [](Settings& e) {
                                 e.udpClient.port = 1000;
                                 e.udpClient.sendType = RandomBufferFragment;
                             }},
                    ReadCase{"UdpClientNotAnObject", R"({"udpClient":5})", 0, Nothing},
                    ReadCase{"UdpClientFailure",
                             R"({"frmMain":{"AppWidth":500},
                     "udpClient":{"bindAddress":"127.0.0.1","address":5,"port":1000}})",
                             1,
                             [](Settings& e) {
                                 e.AppWidth = 500;
                                 e.udpClient.bindAddress = "127.0.0.1";
                             }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, ReadsTheScreenSizeItIsGiven) {
    WriteText("settings.json", R"({"frmMain":{"AppWidth":800,"AppHeight":600}})");
    Settings s;
    // The usable height is 632 - 32 = 600, so the window fits exactly and the default position 30
    // is pulled back to 0 both ways.
    EXPECT_EQ(s.Read(Path("settings.json"), ScreenSize{800, 632}), 0);
    EXPECT_EQ(s.AppPositionX, 0);
    EXPECT_EQ(s.AppPositionY, 0);
    // With no screen at all the limits are 20 and -12, so both sizes fall to their minimums. The
    // position then becomes 0 - 250 = -250 across and -32 - 200 = -232 down.
    EXPECT_EQ(s.Read(Path("settings.json"), ScreenSize{0, 0}), 0);
    EXPECT_EQ(s.AppWidth, 250);
    EXPECT_EQ(s.AppHeight, 200);
    EXPECT_EQ(s.AppPositionX, -250);
    EXPECT_EQ(s.AppPositionY, -232);
}

// Checked by hand: three spaces per level, "name" : value, members in byte order of their
// names (upper case before lower case), no comma after the last member, a closing newline.
constexpr char kReference[] = R"json({
   "Logging" : {
      "Flush" : false,
      "LogToFile" : true,
      "MaxFileSize" : 0,
      "MaxUiLogLines" : 4294967295
   },
   "frmMain" : {
      "AlwaysOnTop" : true,
      "AppHeight" : 480,
      "AppPositionX" : -20,
      "AppPositionY" : 40,
      "AppWidth" : 640,
      "Maximized" : false
   },
   "udpClient" : {
      "address" : "127.0.0.1",
      "autoSend" : true,
      "bindAddress" : "",
      "dataText" : "0A 0B\r\n0x0C\t\"q\"",
      "datagramsPerTickMax" : 5,
      "datagramsPerTickMin" : 2,
      "port" : 5000,
      "sendIntervalMax" : 250,
      "sendIntervalMin" : 100,
      "sendType" : 1
   }
}
)json";

// kReference as this version writes it: the network keys, the stamp keys and those of the
// steady rate, the limits and the seed with their defaults, in their sorted places, and not a
// byte else changed.
std::string WithNetworkDefaults(std::string text) {
    const std::string perTick = "      \"datagramsPerTickMin\" : 2,\n";
    const std::string port = "      \"port\" : 5000,\n";
    const std::string intervalMin = "      \"sendIntervalMin\" : 100,\n";
    const std::string sendType = "      \"sendType\" : 1\n";
    const std::size_t a = text.find(perTick);
    const std::size_t p = text.find(port);
    const std::size_t i = text.find(intervalMin);
    const std::size_t b = text.find(sendType);
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(p, std::string::npos);
    EXPECT_NE(i, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    text.replace(b, sendType.size(),
                 "      \"sendType\" : 1,\n      \"sequenceBytes\" : 4,\n"
                 "      \"sequenceOffset\" : -1,\n      \"stopAfterCount\" : 0,\n"
                 "      \"stopAfterSeconds\" : 0,\n      \"timestampOffset\" : -1,\n"
                 "      \"unicastTtl\" : 0\n");
    text.insert(i + intervalMin.size(), "      \"sendMode\" : 0,\n");
    text.insert(p + port.size(), "      \"randomSeed\" : -1,\n      \"rate\" : 1000,\n");
    text.insert(a + perTick.size(), "      \"multicastInterface\" : \"\",\n"
                                    "      \"multicastLoop\" : true,\n"
                                    "      \"multicastTtl\" : 1,\n");
    // The statistics window's group, between frmMain and udpClient.
    const std::size_t c = text.find("   \"udpClient\" : {");
    EXPECT_NE(c, std::string::npos);
    text.insert(c, "   \"frmStatistics\" : {\n"
                   "      \"StatisticsHeight\" : 620,\n"
                   "      \"StatisticsPositionX\" : -1,\n"
                   "      \"StatisticsPositionY\" : -1,\n"
                   "      \"StatisticsWidth\" : 640\n"
                   "   },\n");
    return text;
}

// These are the values spelled out in kReference, so the two must be changed together.
Settings ReferenceSettings() {
    Settings s;
    s.AppPositionX = -20;
    s.AppPositionY = 40;
    s.AppHeight = 480;
    s.AppWidth = 640;
    s.Maximized = false;
    s.AlwaysOnTop = true;
    s.LogToFile = true;
    s.Flush = false;
    s.MaxFileSize = 0;
    // The largest unsigned 32-bit value shows that the number is written unsigned and not as -1.
    s.MaxUiLogLines = 4294967295u;
    s.udpClient.bindAddress = "";
    s.udpClient.address = "127.0.0.1";
    s.udpClient.port = 5000;
    s.udpClient.dataText = "0A 0B\r\n0x0C\t\"q\"";
    s.udpClient.autoSend = true;
    s.udpClient.sendIntervalMin = 100;
    s.udpClient.sendIntervalMax = 250;
    s.udpClient.datagramsPerTickMin = 2;
    s.udpClient.datagramsPerTickMax = 5;
    s.udpClient.sendType = RandomBufferFragment;
    return s;
}

TEST_F(SettingsFileTest, WritesTheStyledLayoutByteForByte) {
    const Settings s = ReferenceSettings();
    // The text in memory and the bytes on disk are both compared, so Write may add or change
    // nothing on the way.
    EXPECT_EQ(s.ToText(), WithNetworkDefaults(kReference));
    ASSERT_EQ(s.Write(Path("settings.json")), 0);
    EXPECT_EQ(ReadText("settings.json"), WithNetworkDefaults(kReference));
}

// A file written before the network keys and the rate keys existed reads as it always did and is
// written back byte for byte, those keys with their defaults added.
TEST_F(SettingsFileTest, AFileWithoutTheNetworkKeysComesBackWithOnlyTheirDefaultsAdded) {
    // The reference with values that read back unchanged (its capacity is beyond the signed
    // range, its position below the reading bounds).
    std::string old = kReference;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"4294967295", "20000"},
                                   {"\"AppPositionX\" : -20", "\"AppPositionX\" : 20"}}) {
        ASSERT_NE(old.find(from), std::string::npos);
        old.replace(old.find(from), from.size(), to);
    }
    Settings expected = ReferenceSettings();
    expected.MaxUiLogLines = 20000;
    expected.AppPositionX = 20;
    WriteText("settings.json", old);
    Settings read;
    ASSERT_EQ(read.Read(Path("settings.json"), kScreen), 0);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.udpClient.unicastTtl, 0u);
    EXPECT_EQ(read.udpClient.multicastTtl, 1u);
    EXPECT_TRUE(read.udpClient.multicastLoop);
    EXPECT_EQ(read.udpClient.multicastInterface, "");
    EXPECT_EQ(read.udpClient.sendMode, RandomIntervals);
    EXPECT_EQ(read.udpClient.rate, 1000u);
    EXPECT_EQ(read.udpClient.stopAfterCount, 0u);
    EXPECT_EQ(read.udpClient.stopAfterSeconds, 0u);
    EXPECT_EQ(read.udpClient.randomSeed, -1);
    ASSERT_EQ(read.Write(Path("settings.json")), 0);
    EXPECT_EQ(ReadText("settings.json"), WithNetworkDefaults(old));
}

TEST_F(SettingsFileTest, ReadingAWrittenFileGivesBackTheValues) {
    Settings written = ReferenceSettings();
    written.MaxUiLogLines = 20000; // an unsigned beyond the signed range does not read back
    // The reference position -20 would be raised to 0 on reading and would not compare equal.
    written.AppPositionX = 100;
    // Line breaks and a two-byte UTF-8 character have to survive the JSON escaping in both
    // directions.
    written.udpClient.dataText = UdpClientConf::DefaultDataText() + "\r\n\xc3\xa9";
    ASSERT_EQ(written.Write(Path("settings.json")), 0);
    Settings read;
    EXPECT_EQ(read.Read(Path("settings.json"), kScreen), 0);
    EXPECT_EQ(read, written);

    const Settings defaults;
    ASSERT_EQ(defaults.Write(Path("settings.json")), 0);
    // The same object is read into again. Its udpClient values from the first round disappear only
    // because the written file names those keys with their defaults.
    EXPECT_EQ(read.Read(Path("settings.json"), kScreen), 0);
    EXPECT_EQ(read, defaults);

    // Write stores the width as it is, without bounds. It is the next Read that lifts 100 to 250.
    written.AppWidth = 100;
    ASSERT_EQ(written.Write(Path("settings.json")), 0);
    EXPECT_EQ(read.Read(Path("settings.json"), kScreen), 0);
    EXPECT_EQ(read.AppWidth, 250) << "the reading bounds still apply";
}

// A hand-edited file may hold 8-bit text that is not UTF-8; rewriting it must keep the bytes.
TEST_F(SettingsFileTest, TextThatIsNotUtf8ReadsBackByteForByte) {
    // The bytes E9 and B4 stand alone here, which UTF-8 does not allow. The \n is a JSON escape
    // and arrives as a real line break.
    WriteText("settings.json", "{\"udpClient\": {\"bindAddress\": \"caf\xe9\", "
                               "\"dataText\": \"0x41 \xb4 42\\n43\"}}");
    Settings read;
    ASSERT_EQ(read.Read(Path("settings.json"), kScreen), 0);
    EXPECT_EQ(read.udpClient.dataText, "0x41 \xb4 42\n43");
    // A second file is used so that the later read sees only what Write produced.
    ASSERT_EQ(read.Write(Path("again.json")), 0);
    Settings again;
    ASSERT_EQ(again.Read(Path("again.json"), kScreen), 0);
    EXPECT_EQ(again, read);
    EXPECT_EQ(again.udpClient.bindAddress, "caf\xe9");
}

TEST_F(SettingsFileTest, AFolderThatCannotHoldTheFileGivesOneAndNoFile) {
    const Settings s;
    // Three ways to fail: the folder is missing, a plain file stands where the folder should be,
    // or a folder has the file's own name. Each gives 1, and the list of names shows that no
    // temporary file stays behind.
    EXPECT_EQ(s.Write(Path("missing/settings.json")), 1);
    WriteText("plain", "x");
    EXPECT_EQ(s.Write(Path("plain/settings.json")), 1);
    fs::create_directory(Path("settings.json"));
    EXPECT_EQ(s.Write(Path("settings.json")), 1) << "a folder in the file's place";
    EXPECT_EQ(Files(), (std::set<std::string>{"plain", "settings.json"}));
    EXPECT_TRUE(fs::is_directory(Path("settings.json")));
}

TEST_F(SettingsFileTest, AReadOnlyFileIsLeftAlone) {
    WriteText("settings.json", "{ \"mine\" : 1 }\n");
    MakeReadOnly(Path("settings.json"));
    EXPECT_EQ(Settings{}.Write(Path("settings.json")), 1);
    EXPECT_EQ(ReadText("settings.json"), "{ \"mine\" : 1 }\n");
    EXPECT_TRUE(IsReadOnly(Path("settings.json")));
    EXPECT_EQ(Files(), std::set<std::string>{"settings.json"});
}

#ifndef _WIN32
TEST_F(SettingsFileTest, AnExistingFileIsReplacedWholeKeepingItsPermissions) {
    const std::string old = "{ \"old\" : \"" + std::string(100000, 'o') + "\" }\n";
    WriteText("settings.json", old);
    ASSERT_EQ(::chmod(Path("settings.json").c_str(), 0640), 0);
    // A reader that opened the old file before the write still sees all of it.
    const int reader = ::open(Path("settings.json").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    const Settings s = ReferenceSettings();
    ASSERT_EQ(s.Write(Path("settings.json")), 0);
    EXPECT_EQ(ReadText("settings.json"), s.ToText());
    EXPECT_EQ(Mode(Path("settings.json")), 0640u);
    EXPECT_EQ(Files(), std::set<std::string>{"settings.json"}) << "no temporary file left";

    std::string seen(old.size() + 1, '\0');
    const ssize_t got = ::read(reader, seen.data(), seen.size());
    ::close(reader);
    EXPECT_EQ(got, static_cast<ssize_t>(old.size()));
    seen.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(seen, old);
}

TEST_F(SettingsFileTest, ANewFileGetsTheUsualPermissions) {
    // A new file usually starts from 0666, and the mask 022 takes that to 0644. The mask belongs
    // to the whole process, so it is put back before an assertion can leave the test.
    const mode_t previous = ::umask(022);
    const int result = Settings{}.Write(Path("settings.json"));
    ::umask(previous);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Mode(Path("settings.json")), 0644u);
    EXPECT_EQ(Files(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenThroughTheLink) {
    WriteText("real.json", "{}\n");
    // The link's target is relative and is resolved from the link's own folder. Replacing the file
    // under the link's name would turn the link into a plain file and leave real.json with its old
    // text.
    fs::create_symlink("real.json", Path("settings.json"));
    const Settings s = ReferenceSettings();
    ASSERT_EQ(s.Write(Path("settings.json")), 0);
    EXPECT_TRUE(fs::is_symlink(Path("settings.json")));
    EXPECT_EQ(ReadText("real.json"), s.ToText());
    EXPECT_EQ(Files(), (std::set<std::string>{"real.json", "settings.json"}));
}

// Root creates files in any folder, so as root the write runs in a child that has become the
// folder's ordinary owner, as a user meets such a folder.
TEST_F(SettingsFileTest, AFolderClosedToNewFilesIsWrittenInPlace) {
    WriteText("settings.json", "{}\n");
    const Settings s = ReferenceSettings();
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
        EXPECT_EQ(s.Write(Path("settings.json")), 0);
    } else {
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(::chown(dir_.Path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(Path("settings.json").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const bool ordinary = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
                                  ::setuid(kNobody) == 0 &&
                                  ::access(Path("new").c_str(), F_OK) != 0 &&
                                  ::open(Path("new").c_str(), O_CREAT | O_WRONLY, 0600) == -1;
            ::_exit(!ordinary ? 2 : s.Write(Path("settings.json")) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "the child could still make files in the folder";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(ReadText("settings.json"), s.ToText());
    EXPECT_EQ(Files(), std::set<std::string>{"settings.json"});
}
#endif

// The keys after a TTL of the wrong type are read all the same; the TTL keeps its default.
TEST_F(SettingsFileTest, TheKeysAfterATtlOfTheWrongTypeAreRead) {
    for (const char* ttl : {"true", "1.9", "\"5\""}) {
        WriteText("settings.json", std::string("{\"udpClient\": {\"unicastTtl\": ") + ttl +
                                       ", \"multicastTtl\": 9, \"multicastLoop\": false}}");
        Settings s;
        const SettingsLoad load = LoadSettingsFile(s, Path("settings.json"), kScreen);
        EXPECT_EQ(load.result, 1) << ttl;
        EXPECT_EQ(s.udpClient.unicastTtl, 0u) << ttl;
        EXPECT_EQ(s.udpClient.multicastTtl, 9u) << ttl;
        EXPECT_FALSE(s.udpClient.multicastLoop) << ttl;
        std::filesystem::remove(Path("settings.json.bak"));
    }
}

// A file that was not read whole keeps its bytes in a copy before the close rewrites it, and
// the notice names what was not read.
struct UnreadCase {
    const char* name;
    // A null pointer stands for the deeply nested text, which the test builds itself.
    const char* text;
    int code;
    const char* said; // a part of the notice
};

class UnreadFileTest : public SettingsFileTest, public testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadFileTest, IsKeptInACopyAndTold) {
    const std::string original =
        GetParam().text != nullptr
            ? GetParam().text
            : "{\n\"udpClient\":\n" + std::string(100000, '[') + std::string(100000, ']') + "}";
    WriteText("settings.json", original);
    Settings s;
    // The copy is made during the load, before anything is saved, and its path is part of the
    // notice. leaveFileAlone stays false, so the close may rewrite the original.
    const SettingsLoad load = LoadSettingsFile(s, Path("settings.json"), kScreen);
    EXPECT_EQ(load.result, GetParam().code);
    EXPECT_FALSE(load.leaveFileAlone);
    EXPECT_NE(load.notice.Text().find("was not read whole"), std::string::npos)
        << load.notice.Text();
    EXPECT_NE(load.notice.Text().find(GetParam().said), std::string::npos) << load.notice.Text();
    EXPECT_NE(load.notice.Text().find(Path("settings.json.bak")), std::string::npos)
        << load.notice.Text();
    // The copy must equal the original byte for byte, as the save replaces the only other place
    // where the user's edits exist.
    EXPECT_EQ(ReadText("settings.json.bak"), original);

    // The close then writes what was read; the copy stays, and a second start that reads the
    // written file whole says nothing.
    EXPECT_EQ(SaveSettingsFile(s, Path("settings.json"), load).Text(), "");
    EXPECT_EQ(ReadText("settings.json.bak"), original);
    Settings again;
    // The file now holds complete, valid settings, so this load gives 0 and has nothing to tell,
    // and the copy from the first start is still the old text.
    const SettingsLoad next = LoadSettingsFile(again, Path("settings.json"), kScreen);
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.notice.Text(), "");
    EXPECT_EQ(Files(), (std::set<std::string>{"settings.json", "settings.json.bak"}));
}

INSTANTIATE_TEST_SUITE_P(
    HandEdits, UnreadFileTest,
    testing::Values(
        UnreadCase{"NumberTooLarge",
                   "{\n \"udpClient\": {\"address\": \"10.1.2.3\", \"port\": 1e400}\n}\n", 2,
                   "line 2, column 47: '1e400' is not a number."},
        UnreadCase{"TrailingComma", "{\"udpClient\": {\"port\": 5000,}}", 2,
                   "line 1, column 29: Missing '}'"},
        UnreadCase{"MissingComma", "{\"frmMain\": {\"AppWidth\": 500 \"AppHeight\": 400}}", 2,
                   "line 1, column 30"},
        UnreadCase{"ByteOrderMark", "\xEF\xBB\xBF{}", 2, "line 1, column 1"},
        UnreadCase{"DeepNesting", nullptr, 2,
                   "line 3, column 1000: arrays and objects nested more than 1000 levels deep"},
        UnreadCase{"WrongTypeInGroup",
                   "{\"frmMain\": {\n\"AppWidth\": 500,\n\"AppHeight\": \"abc\"}}", 1,
                   "\"AppHeight\" in \"frmMain\" (line 3)"},
        // A TTL of the wrong type is told as any value that was not read.
        UnreadCase{"TtlOfTheWrongType",
                   "{\"udpClient\": {\"port\": 5000,\n \"unicastTtl\": true, \"multicastTtl\": 9}}",
                   1, "\"unicastTtl\" in \"udpClient\" (line 2): Value is not an integer"},
        UnreadCase{"WrongTypeInUdpClient",
                   "{\"udpClient\": {\"address\": \"10.1.2.3\",\n \"port\": 12345678901234567890}}",
                   1, "\"port\" in \"udpClient\" (line 2)"},
        UnreadCase{"WrongTypeInANetworkKey",
                   "{\"udpClient\": {\"unicastTtl\": 3,\n \"multicastInterface\": 7}}", 1,
                   "\"multicastInterface\" in \"udpClient\" (line 2)"}),
    [](const testing::TestParamInfo<UnreadCase>& info) { return info.param.name; });

#ifndef _WIN32
TEST_F(SettingsFileTest, APipeInTheFilesPlaceIsNotOpenedAndNotWrittenOver) {
    ASSERT_EQ(::mkfifo(Path("settings.json").c_str(), 0644), 0);
    Settings s = Scribbled();
    const SettingsLoad load = LoadSettingsFile(s, Path("settings.json"), kScreen); // returns
    EXPECT_EQ(load.result, 2);
    EXPECT_TRUE(load.leaveFileAlone);
    EXPECT_NE(load.notice.Text().find("is not a regular file"), std::string::npos)
        << load.notice.Text();
    EXPECT_EQ(s.AppWidth, 350) << "the defaults";
    EXPECT_EQ(SaveSettingsFile(s, Path("settings.json"), load).Text(), "");
    struct stat info {};
    ASSERT_EQ(::lstat(Path("settings.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Files(), std::set<std::string>{"settings.json"});
}
#endif

TEST_F(SettingsFileTest, AFailedWriteIsToldNeverReportedAsDone) {
    WriteText("settings.json", "{}\n");
    MakeReadOnly(Path("settings.json"));
    Settings s;
    const SettingsLoad load = LoadSettingsFile(s, Path("settings.json"), kScreen);
    EXPECT_EQ(load.notice.Text(), "");
    const std::string told = SaveSettingsFile(s, Path("settings.json"), load).Text();
    EXPECT_EQ(told, "Settings were not saved: " + Path("settings.json") +
                        " is read-only; it was left as it is");
    EXPECT_EQ(ReadText("settings.json"), "{}\n");
}

} // namespace

namespace {

struct StatisticsPlaceCase {
    const char* json; // the frmStatistics object
    std::int32_t x, y, width, height;
};

class StatisticsPlaceTest : public ::testing::TestWithParam<StatisticsPlaceCase> {};

// The statistics window's place and size are kept where the screen can show them; a size it
// cannot show is the default, a place it cannot show is no place (centred).
TEST_P(StatisticsPlaceTest, IsReadWithinTheScreen) {
    const StatisticsPlaceCase& c = GetParam();
    Settings s;
    EXPECT_EQ(s.ReadText(std::string("{\"frmStatistics\": ") + c.json + "}", kScreen), 0);
    EXPECT_EQ(s.StatisticsPositionX, c.x) << c.json;
    EXPECT_EQ(s.StatisticsPositionY, c.y) << c.json;
    EXPECT_EQ(s.StatisticsWidth, c.width) << c.json;
    EXPECT_EQ(s.StatisticsHeight, c.height) << c.json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsPlaceTest,
    ::testing::Values(
        StatisticsPlaceCase{"{}", -1, -1, 640, 620},
        StatisticsPlaceCase{R"({"StatisticsPositionX": 100, "StatisticsPositionY": 50,
                               "StatisticsWidth": 800, "StatisticsHeight": 500})",
                            100, 50, 800, 500},
        StatisticsPlaceCase{R"({"StatisticsWidth": 100, "StatisticsHeight": 5000})", -1, -1, 640,
                            620},
        StatisticsPlaceCase{R"({"StatisticsPositionX": 1800, "StatisticsPositionY": 50})", -1, -1,
                            640, 620},
        StatisticsPlaceCase{R"({"StatisticsPositionX": -5, "StatisticsPositionY": 50})", -1, -1,
                            640, 620}));

} // namespace

#include "log/CLog.h"

#include "support/TempDir.h"
#include "text/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

class Recorder final {
  public:
    void OnText(const char* text) { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class CLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log = CLog::Instance();
        log->SetCallback(LogCallback::Bind<&Recorder::OnText>(&recorder));
    }
    void TearDown() override {
        log->SetLogFile("");
        log->SetCallback({});
        log->SetFlush(false);
        log->SetMaxFileSize(0);
        log->SetFileCheckInterval(std::chrono::seconds(1));
    }
    // Closes the log file so that everything written is on disk, then reads it.
    std::string CloseAndRead(const std::string& name) {
        log->SetLogFile("");
        return ReadWholeFile(name);
    }

    CLog* log = nullptr;
    Recorder recorder;
    TempDir dir;
};

TEST_F(CLogTest, CutsAt2046CharactersAndEndsEveryTextWithALineFeed) {
    const std::string file = dir.File("k.log");
    ASSERT_EQ(log->SetLogFile(file), 0);
    const std::string exact(2046, 'a');
    const std::string tooLong = std::string(2046, 'b') + std::string(954, 'c');
    log->Print("%s", exact.c_str());
    log->Print("%s", tooLong.c_str());
    log->Print("%s", "");

    const std::vector<std::string> expected = {exact + "\n", std::string(2046, 'b') + "\n", "\n"};
    EXPECT_EQ(recorder.texts, expected);
    EXPECT_EQ(CloseAndRead(file), expected[0] + expected[1] + expected[2]);
}

TEST_F(CLogTest, FormatsPrintfStyleAndLogsAReadyMadeTextLiterally) {
    log->Print("%s", "100%d done");
    log->Print("Sent %u byte(s)", 5u);
    ASSERT_EQ(recorder.texts.size(), 2u);
    EXPECT_EQ(recorder.texts[0], "100%d done\n");
    EXPECT_EQ(recorder.texts[1], "Sent 5 byte(s)\n");
}

TEST_F(CLogTest, WithoutFileOrCallbackPrintHasNoEffect) {
    log->SetCallback({});
    log->Print("nobody listens");
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_EQ(log->FileName(), "");
}

TEST_F(CLogTest, SetLogFileAppendsAndReportsFailures) {
    const std::string file = dir.File("k.log");
    EXPECT_EQ(log->SetLogFile(""), -1);
    EXPECT_EQ(log->FileName(), "");

    ASSERT_EQ(log->SetLogFile(file), 0);
    log->Print("first");
    ASSERT_EQ(log->SetLogFile(file), 0); // closed and reopened: the content stays
    log->Print("second");
    EXPECT_EQ(CloseAndRead(file), "first\nsecond\n");

    EXPECT_EQ(log->SetLogFile(dir.File("missing/folder/k.log")), -1);
    EXPECT_EQ(log->FileName(), "");
    log->Print("to the callback only");
    EXPECT_EQ(recorder.texts.back(), "to the callback only\n");
    EXPECT_EQ(ReadWholeFile(file), "first\nsecond\n");
}

TEST_F(CLogTest, SizeLimitMovesTheFileAsideWithTheTextThatCrossedIt) {
    const std::string file = dir.File("k.log");
    const std::string aside = file + ".1";
    WriteWholeFile(aside, "an older file, replaced\n");
    WriteWholeFile(file, std::string(89, 'x') + "\n"); // 90 bytes
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->SetMaxFileSize(100);

    log->Print("%s", std::string(19, 'y').c_str()); // 20 bytes with its line feed: 110 > 100
    log->Print("next");
    const std::string pointer = "Earlier lines of this log are in " + aside + "\n";
    EXPECT_EQ(CloseAndRead(file), pointer + "next\n");
    EXPECT_EQ(ReadWholeFile(aside), std::string(89, 'x') + "\n" + std::string(19, 'y') + "\n");
    EXPECT_EQ(recorder.texts.at(1), pointer); // the log window hears it too, after the text

    // A position exactly at the limit does not move it.
    WriteWholeFile(file, std::string(79, 'x') + "\n");
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->Print("%s", std::string(19, 'z').c_str()); // 80 + 20 = 100
    EXPECT_EQ(CloseAndRead(file), std::string(79, 'x') + "\n" + std::string(19, 'z') + "\n");
}

// Every line written stays, across the file and the one moved aside, at the default limit and
// at a small one that moves the file many times (only the last move is kept then, whole).
class CLogSizeLimitTest : public CLogTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(CLogSizeLimitTest, KeepsEveryLineOfTheLastTwoFiles) {
    const std::uint32_t limit = GetParam();
    const std::string file = dir.File("korvane.log");
    log->SetCallback({});
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->SetMaxFileSize(limit);
    const std::string padding(40, '.');
    // Past the limit once and a little more: the file is moved aside once at the end.
    const std::size_t lineSize = padding.size() + 9;
    const std::size_t lines = limit / lineSize + 100;
    for (std::size_t i = 0; i < lines; ++i) {
        log->Print("%08zu%s", i, padding.c_str());
    }
    std::string aside = ReadWholeFile(file + ".1");
    std::string current = CloseAndRead(file);
    ASSERT_LE(aside.size(), limit + lineSize);
    // Each new file starts with the line that says where the earlier ones went.
    const std::string pointer = "Earlier lines of this log are in " + file + ".1\n";
    ASSERT_EQ(current.compare(0, pointer.size(), pointer), 0) << current.substr(0, 200);
    current.erase(0, pointer.size());
    if (aside.compare(0, pointer.size(), pointer) == 0) {
        aside.erase(0, pointer.size());
    }
    const std::string all = aside + current;
    // The two files hold the last lines, in order, with none missing or cut.
    std::size_t expected = lines - all.size() / lineSize;
    ASSERT_EQ(all.size() % lineSize, 0u);
    for (std::size_t at = 0; at < all.size(); at += lineSize, ++expected) {
        char number[16];
        std::snprintf(number, sizeof number, "%08zu", expected);
        ASSERT_EQ(all.substr(at, lineSize), number + padding + "\n") << "at byte " << at;
    }
    EXPECT_EQ(expected, lines);
    if (limit == 10485760) {
        // Exactly one move: the files hold every line ever logged.
        EXPECT_EQ(all.size() / lineSize, lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, CLogSizeLimitTest, ::testing::Values(4096u, 10485760u));

TEST_F(CLogTest, FlushMakesEveryTextVisibleAtOnce) {
    const std::string file = dir.File("k.log");
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->SetFlush(true);
    log->Print("visible");
    EXPECT_EQ(ReadWholeFile(file), "visible\n");
}

TEST_F(CLogTest, ManyThreadsDeliverWholeTextsInTheSameOrderToFileAndCallback) {
    const std::string file = dir.File("k.log");
    ASSERT_EQ(log->SetLogFile(file), 0);
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    // Long texts make a torn write visible; the thread id and sequence make order checkable.
    const std::string padding(300, '.');

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                log->Print("t%d #%d %s end", t, i, padding.c_str());
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }

    std::string joined;
    for (const auto& text : recorder.texts) {
        joined += text;
    }
    EXPECT_EQ(CloseAndRead(file), joined);

    ASSERT_EQ(recorder.texts.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (const auto& text : recorder.texts) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "t%d #%d", &t, &i), 2) << text;
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(i, next[t]) << "out of order for thread " << t;
        next[t] = i + 1;
        EXPECT_EQ(text,
                  "t" + std::to_string(t) + " #" + std::to_string(i) + " " + padding + " end\n");
    }
}

// Without "Flush" every text is in the file as soon as Print returns: another reader sees it,
// and a crash right after loses nothing.
#ifndef _WIN32
TEST_F(CLogTest, TextsReachTheFileAtOnceAndSurviveACrash) {
    const std::string file = dir.File("k.log");
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->Print("seen by tail -f");
    EXPECT_EQ(ReadWholeFile(file), "seen by tail -f\n");

    const pid_t child = ::fork();
    if (child == 0) {
        log->Print("the last words");
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadWholeFile(file), "seen by tail -f\nthe last words\n");
}

#endif

// A folder where the log file should be: told once, in the callback and as a notice; when the
// folder goes, file logging resumes by itself with whole lines, and says so.

TEST_F(CLogTest, AFileThatCannotBeOpenedIsToldOnceAndLoggingResumes) {
    Recorder notices;
    log->SetNoticeCallback(LogCallback::Bind<&Recorder::OnText>(&notices));
    const std::string file = dir.File("k.log");
    std::filesystem::create_directory(file);

    EXPECT_EQ(log->SetLogFile(file), -1);
    EXPECT_EQ(log->FileName(), "");
    for (int i = 0; i < 5; ++i) {
        log->Print("lost %d", i);
    }
    const std::string told = "Log file " + file +
                             ": cannot open (Is a directory); texts are not kept in the file "
                             "until it can be opened";
    EXPECT_EQ(notices.texts, std::vector<std::string>{told});
    ASSERT_FALSE(recorder.texts.empty());
    EXPECT_EQ(recorder.texts.front(), told + "\n");

    std::filesystem::remove(file);
    int next = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::is_regular_file(file) && std::chrono::steady_clock::now() < deadline) {
        log->Print("kept %d", next++);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the retry comes by the clock
    }
    log->Print("kept %d", next);
    const std::string content = CloseAndRead(file);
    EXPECT_EQ(content.back(), '\n');
    EXPECT_NE(content.find("kept " + std::to_string(next) + "\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("lost"), std::string::npos);
    EXPECT_EQ(notices.texts,
              (std::vector<std::string>{told, "Log file " + file + ": written again"}));
    log->SetNoticeCallback({});
}

// /dev/full is no file to log into; set again as it was (the log window's check box shown, the
// settings dialog closed) it is not told again, and the trouble stands until another file is set.
TEST_F(CLogTest, TheSameRefusedFileIsToldOnceUntilAnotherIsSet) {
    Recorder notices;
    log->SetNoticeCallback(LogCallback::Bind<&Recorder::OnText>(&notices));
    const std::string told = "Log file /dev/full: cannot open (Invalid argument); texts are not "
                             "kept in the file until it can be opened";
    EXPECT_EQ(log->SetLogFile("/dev/full"), -1);
    EXPECT_EQ(log->SetLogFile("/dev/full"), -1);
    log->Print("a text");
    EXPECT_EQ(log->SetLogFile("/dev/full"), -1);
    EXPECT_EQ(notices.texts, std::vector<std::string>{told});
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{told + "\n", "a text\n"}));
    EXPECT_EQ(log->FileTrouble().Text(), told);

    ASSERT_EQ(log->SetLogFile(dir.File("k.log")), 0);
    EXPECT_TRUE(log->FileTrouble().IsEmpty());
    EXPECT_EQ(notices.texts, (std::vector<std::string>{told, ""})) << "the trouble has ended";
    EXPECT_EQ(log->SetLogFile("/dev/full"), -1);
    EXPECT_EQ(notices.texts, (std::vector<std::string>{told, "", told})) << "a new trouble";
    log->SetNoticeCallback({});
}

// The three ways a rotation tool works. The texts after each are in the file at the path; a
// file that was renamed away or deleted is followed by a new one that starts by saying so.
struct Rotation {
    const char* name;
    void (*rotate)(const std::string& file);
    bool reopens;
};

class CLogRotationTest : public CLogTest, public ::testing::WithParamInterface<Rotation> {};

TEST_P(CLogRotationTest, TextsAfterTheRotationAreInTheFileAtThePath) {
    const std::string file = dir.File("k.log");
    log->SetFileCheckInterval(std::chrono::seconds(0)); // every text looks at the path
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->Print("before");
    GetParam().rotate(file);
    log->Print("after %d", 1);
    log->Print("after %d", 2);

    const std::string reopened = "Log file reopened: " + file + "\n";
    const std::string expected = (GetParam().reopens ? reopened : "") + "after 1\nafter 2\n";
    EXPECT_EQ(ReadWholeFile(file), expected);
    EXPECT_EQ(recorder.texts,
              (GetParam().reopens
                   ? std::vector<std::string>{"before\n", reopened, "after 1\n", "after 2\n"}
                   : std::vector<std::string>{"before\n", "after 1\n", "after 2\n"}));
    if (std::filesystem::exists(file + ".1")) {
        EXPECT_EQ(ReadWholeFile(file + ".1"), "before\n") << "the rotated file keeps its texts";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CLogRotationTest,
    ::testing::Values(
        Rotation{"RenameAndCreate",
                 [](const std::string& file) {
                     std::filesystem::rename(file, file + ".1");
                     WriteWholeFile(file, "");
                 },
                 true},
        Rotation{"CopyAndTruncate",
                 [](const std::string& file) {
                     std::filesystem::copy_file(file, file + ".1");
                     std::filesystem::resize_file(file, 0);
                 },
                 false},
        Rotation{"Delete", [](const std::string& file) { std::filesystem::remove(file); }, true}),
    [](const ::testing::TestParamInfo<Rotation>& info) { return info.param.name; });

// By the clock as it runs: a deleted file is followed within about a second, and from then on
// every text is in the new file.
TEST_F(CLogTest, ADeletedFileIsFollowedWithinASecond) {
    const std::string file = dir.File("k.log");
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->Print("before");
    std::filesystem::remove(file);
    int next = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline) {
        log->Print("text %d", next++);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the check comes by the clock
    }
    const int first = next - 1; // the text that made the new file
    for (int i = 0; i < 3; ++i) {
        log->Print("text %d", next++);
    }
    std::string expected = "Log file reopened: " + file + "\n";
    for (int i = first; i < next; ++i) {
        expected += "text " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(CloseAndRead(file), expected);
}

TEST(CLogSingletonTest, DestroyInstanceGivesAFreshLogger) {
    CLog* first = CLog::Instance();
    EXPECT_EQ(first, CLog::Instance());
    Recorder recorder;
    first->SetCallback(LogCallback::Bind<&Recorder::OnText>(&recorder));
    CLog::DestroyInstance();
    CLog::DestroyInstance(); // harmless without an instance
    CLog* fresh = CLog::Instance();
    fresh->Print("after");
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_EQ(fresh->FileName(), "");
}

} // namespace

#ifndef _WIN32
namespace {

class NoticeRecorder final {
  public:
    void OnNotice(const char* text) { notices.emplace_back(text); }
    std::vector<std::string> notices;
};

// The desktop's language for the messages of the C library, for one test.
class GermanMessages final {
  public:
    GermanMessages() {
        const char* language = std::getenv("LANGUAGE");
        hadLanguage = language != nullptr;
        oldLanguage = hadLanguage ? language : "";
        oldLocale = std::setlocale(LC_ALL, nullptr);
        ::setenv("LANGUAGE", "de", 1);
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    ~GermanMessages() {
        if (hadLanguage) {
            ::setenv("LANGUAGE", oldLanguage.c_str(), 1);
        } else {
            ::unsetenv("LANGUAGE");
        }
        std::setlocale(LC_ALL, oldLocale.c_str());
    }
    // Whether the C library here speaks German at all (its translations are installed).
    static bool Available() { return std::string(std::strerror(EROFS)) != "Read-only file system"; }

  private:
    bool hadLanguage = false;
    std::string oldLanguage;
    std::string oldLocale;
};

} // namespace

TEST_F(CLogTest, SystemErrorTextsAreEnglishWhateverTheLanguage) {
    const GermanMessages german;
    EXPECT_EQ(SystemErrorText(EROFS), "Read-only file system");
    EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
    EXPECT_EQ(LookupErrorText(EAI_NONAME), "Name or service not known");

    NoticeRecorder noticed;
    log->SetNoticeCallback(LogCallback::Bind<&NoticeRecorder::OnNotice>(&noticed));
    EXPECT_EQ(log->SetLogFile(dir.File("missing/k.log")), -1);
    log->SetNoticeCallback({});
    ASSERT_EQ(noticed.notices.size(), 1u);
    EXPECT_NE(noticed.notices[0].find("(No such file or directory)"), std::string::npos)
        << noticed.notices[0];
    if (!GermanMessages::Available()) {
        GTEST_LOG_(INFO) << "the C library has no German messages here; English was checked only";
    }
}
#endif

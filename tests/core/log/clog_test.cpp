#include "log/CLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

TEST_F(CLogTest, SizeLimitRestartsTheFileKeepingTheTextThatCrossedIt) {
    const std::string file = dir.File("k.log");
    WriteWholeFile(file, std::string(89, 'x') + "\n"); // 90 bytes
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->SetMaxFileSize(100);

    log->Print("%s", std::string(19, 'y').c_str()); // 20 bytes with its line feed: 110 > 100
    log->Print("next");
    EXPECT_EQ(CloseAndRead(file), std::string(19, 'y') + "\nnext\n");

    // A position exactly at the limit does not restart.
    WriteWholeFile(file, std::string(79, 'x') + "\n");
    ASSERT_EQ(log->SetLogFile(file), 0);
    log->Print("%s", std::string(19, 'z').c_str()); // 80 + 20 = 100
    EXPECT_EQ(CloseAndRead(file), std::string(79, 'x') + "\n" + std::string(19, 'z') + "\n");
}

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

// The settings file's safe write, its lock and the log file on Windows, where another program
// that has a file open decides by its sharing mode whether the file may be replaced, written or
// deleted, where file names reach the system as UTF-16, and where a second process to kill is
// started, not forked.
#include "files/SafeFile.h"
#include "log/CLog.h"
#include "settings/Settings.h"
#include "text/WideText.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <set>
#include <string>

namespace {

class WindowsFileTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_.File(name); }
    std::set<std::string> Files() const { return dir_.Names(); }

    // The file opened by "another program" that lets others do only what `share` allows.
    static HANDLE Hold(const std::string& path, DWORD share) {
        return ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    TempDir dir_;
};

std::string Document(int port) {
    Settings s;
    s.udpClient.port = static_cast<std::uint32_t>(port);
    return s.ToText();
}

// Another program has the file open. Whatever its sharing mode allows (a replace, a write in
// place, or neither), the file is never cut: it holds the old or the new text whole, the write
// says which, and nothing is left beside it.
struct InUseCase {
    const char* name;
    DWORD share;
    bool written;
};

class FileInUseTest : public WindowsFileTest, public testing::WithParamInterface<InUseCase> {};

TEST_P(FileInUseTest, IsWrittenWholeOrLeftWholeAndTold) {
    WriteWholeFile(Path("korvane.json"), Document(1));
    HANDLE other = Hold(Path("korvane.json"), GetParam().share);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    const FileResult result = WriteFileSafely(Path("korvane.json"), Document(2));
    ::CloseHandle(other);
    EXPECT_EQ(result.ok, GetParam().written) << result.error;
    if (GetParam().written) {
        EXPECT_EQ(ReadWholeFile(Path("korvane.json")), Document(2));
    } else {
        EXPECT_EQ(result.error.rfind("cannot write " + Path("korvane.json") + ": ", 0), 0u)
            << result.error;
        EXPECT_EQ(ReadWholeFile(Path("korvane.json")), Document(1));
    }
    EXPECT_EQ(Files(), std::set<std::string>{"korvane.json"});
}

INSTANTIATE_TEST_SUITE_P(
    SharingModes, FileInUseTest,
    testing::Values(
        // A reader as most are: it lets the file be replaced.
        InUseCase{"Reader", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        // An editor that keeps its file from being renamed over but lets it be written.
        InUseCase{"Editor", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        // A program that lets nobody else write it.
        InUseCase{"Owner", FILE_SHARE_READ, false}),
    [](const testing::TestParamInfo<InUseCase>& info) { return info.param.name; });

// UTF-8 names reach the system as the same characters, for the settings file, its backup copy
// and the log file alike.
TEST_F(WindowsFileTest, Utf8NamesAreKept) {
    const std::string folder = Path("Einstellungen Gr\xc3\xbc\xc3\x9f"
                                    "e \xe6\x97\xa5\xe6\x9c\xac");
    ASSERT_TRUE(::CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr));
    const std::string settings = folder + "\\korvane-\xc3\xa9t\xc3\xa9.json";
    Settings s;
    s.udpClient.port = 4711;
    ASSERT_EQ(s.Write(settings), 0);
    ASSERT_EQ(s.Write(settings), 0) << "a replace too";
    Settings read;
    EXPECT_EQ(read.Read(settings, ScreenSize{1920, 1080}), 0);
    EXPECT_EQ(read.udpClient.port, 4711u);
    std::string copy;
    ASSERT_TRUE(KeepBackupCopy(settings, "old", copy).ok);
    EXPECT_EQ(copy, settings + ".bak");

    const std::string log = folder + "\\\xd0\xb6\xd1\x83\xd1\x80\xd0\xbd\xd0\xb0\xd0\xbb.log";
    ASSERT_EQ(CLog::Instance()->SetLogFile(log), 0);
    CLog::Instance()->Print("one");
    CLog::Instance()->SetLogFile("");
    EXPECT_EQ(ReadWholeFile(log), "one\n");

    // What the folder holds, as the system spells it in UTF-16.
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        names.insert(entry.cFileName);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", L"korvane-\u00e9t\u00e9.json",
                                             L"korvane-\u00e9t\u00e9.json.bak",
                                             L"\u0436\u0443\u0440\u043d\u0430\u043b.log"}));
    CLog::DestroyInstance();
}

// Texts go to the end of the log file, also when another program has it open for reading and
// writing (a log viewer), and each reaches the file at once.
TEST_F(WindowsFileTest, TheLogFileIsAppendedToWhileAnotherProgramHasItOpen) {
    WriteWholeFile(Path("korvane.log"), "earlier run\n");
    HANDLE viewer =
        ::CreateFileW(WideFromUtf8(Path("korvane.log")).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    CLog* log = CLog::Instance();
    ASSERT_EQ(log->SetLogFile(Path("korvane.log")), 0);
    log->Print("first");
    EXPECT_EQ(ReadWholeFile(Path("korvane.log")), "earlier run\nfirst\n");
    // Another writer adds to the end meanwhile; the next text still goes after it.
    LARGE_INTEGER end{};
    ::SetFilePointerEx(viewer, end, nullptr, FILE_END);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(viewer, "other\n", 6, &written, nullptr));
    log->Print("second %d", 2);
    log->SetLogFile("");
    ::CloseHandle(viewer);
    EXPECT_EQ(ReadWholeFile(Path("korvane.log")), "earlier run\nfirst\nother\nsecond 2\n");
    CLog::DestroyInstance();
}

// The helper process beside this test program, started with `arguments`; its standard output
// comes through `output` when asked for.
PROCESS_INFORMATION StartChild(const std::string& arguments, HANDLE* output = nullptr) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, length);
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"file_child_windows.exe";
    std::wstring command = L"\"" + program + L"\" " + WideFromUtf8(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (output != nullptr) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        ::CreatePipe(&readEnd, &writeEnd, &inherit, 0);
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION child{};
    EXPECT_TRUE(::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, output != nullptr,
                                 0, nullptr, nullptr, &startup, &child));
    if (output != nullptr) {
        ::CloseHandle(writeEnd);
        *output = readEnd;
    }
    return child;
}

void Kill(PROCESS_INFORMATION& child) {
    ::TerminateProcess(child.hProcess, 9);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
}

// The settings file's lock belongs to the process that took it and goes when it is killed.
TEST_F(WindowsFileTest, TheLockGoesWithItsProcess) {
    const std::string lock = Path("korvane.json.lock");
    HANDLE output = nullptr;
    PROCESS_INFORMATION child = StartChild("lock \"" + lock + "\"", &output);
    char said = 0;
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(output, &said, 1, &got, nullptr) && got == 1);
    ::CloseHandle(output);
    ASSERT_EQ(said, 'y');

    const FileLockAttempt held = TryLockFile(lock);
    EXPECT_EQ(held.outcome, FileLockAttempt::Outcome::Held);
    EXPECT_EQ(held.holder, static_cast<long>(child.dwProcessId));
    Kill(child);
    const FileLockAttempt taken = TryLockFile(lock);
    EXPECT_EQ(taken.outcome, FileLockAttempt::Outcome::Taken);
}

// The write killed at random moments: each time the next start (which tidies first) finds
// exactly the old or exactly the new document, and nothing beside it.
TEST_F(WindowsFileTest, AKilledWriteNeverLeavesABrokenFileOrAStrayOne) {
    const std::string name = Path("korvane.json");
    PROCESS_INFORMATION first = StartChild("write \"" + name + "\" 400000 1");
    ::WaitForSingleObject(first.hProcess, INFINITE);
    ::CloseHandle(first.hThread);
    ::CloseHandle(first.hProcess);
    std::string current = ReadWholeFile(name);
    ASSERT_FALSE(current.empty());
    std::mt19937 random(20270102);
    for (int i = 0; i < 30; ++i) {
        PROCESS_INFORMATION child =
            StartChild("write \"" + name + "\" 400000 " + std::to_string(i + 2));
        ::Sleep(std::uniform_int_distribution<DWORD>(0, 60)(random));
        Kill(child);
        TidyAfterEarlierRuns(name); // the next start
        const std::string seen = ReadWholeFile(name);
        Settings read;
        ASSERT_EQ(read.ReadText(seen, ScreenSize{1920, 1080}), 0) << "kill " << i;
        ASSERT_TRUE(seen == current || read.udpClient.port == i + 2)
            << "kill " << i << ": neither old nor new";
        ASSERT_EQ(Files(), std::set<std::string>{"korvane.json"}) << "kill " << i;
        current = seen;
    }
}

} // namespace

// A second process for the Windows file tests, started and killed by them (Windows has no fork):
//   file_child_windows lock FILE        takes the lock on FILE, prints "y", waits to be killed
//   file_child_windows write FILE N TAG writes a settings document of about N bytes to FILE
#include "files/SafeFile.h"
#include "settings/Settings.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "lock") {
        const FileLockAttempt attempt = TryLockFile(argv[2]);
        std::printf("%s\n", attempt.outcome == FileLockAttempt::Outcome::Taken ? "y" : "n");
        std::fflush(stdout);
        ::Sleep(INFINITE);
    }
    if (argc == 5 && std::string(argv[1]) == "write") {
        Settings s;
        s.udpClient.port = static_cast<std::uint32_t>(std::atoi(argv[4]));
        s.udpClient.dataText = std::string(std::strtoul(argv[3], nullptr, 10),
                                           static_cast<char>('a' + s.udpClient.port % 26));
        return WriteFileSafely(argv[2], s.ToText()).ok ? 0 : 1;
    }
    return 2;
}

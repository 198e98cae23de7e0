// Reading a settings file of any bytes: the result is 0, 1 or 2, the configuration stays inside
// its guaranteed ranges, and a file written from what was read reads back to the same settings.
#include "settings/Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr ScreenSize Screen{1920, 1080};

std::string TempFile(const char* tag) {
    static const std::string folder = [] {
        // A memory file system where there is one: every write is flushed to disk, which on a
        // real disk would make the syncs, not the reading, the cost of a run.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/korvane-fuzz-XXXXXX"
                                                            : "/tmp/korvane-fuzz-XXXXXX";
        const char* made = mkdtemp(&pattern[0]);
        if (made == nullptr) {
            std::abort();
        }
        return std::string(made);
    }();
    static const bool tidied = [] {
        return std::atexit([] {
                   for (const char* name : {"/input.json", "/written.json"}) {
                       std::remove((folder + name).c_str());
                   }
                   ::rmdir(folder.c_str());
               }) == 0;
    }();
    (void)tidied;
    return folder + "/" + tag + ".json";
}

void CheckRanges(const UdpClientConf& c) {
    if (c.port < 1 || c.port > 65535 || c.sendIntervalMin > c.sendIntervalMax ||
        c.datagramsPerTickMax > 128 || c.datagramsPerTickMin > c.datagramsPerTickMax ||
        (c.sendType != WholeBuffer && c.sendType != RandomBufferFragment) || c.unicastTtl > 255 ||
        c.multicastTtl < 1 || c.multicastTtl > 255) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = TempFile("input");
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    Settings read;
    const int result = read.Read(input, Screen);
    if (result < 0 || result > 2) {
        std::abort();
    }
    CheckRanges(read.udpClient);

    const std::string written = TempFile("written");
    if (read.Write(written) != 0) {
        std::abort();
    }
    Settings again;
    again.udpClient.address = "changed"; // the read must overwrite every udpClient field
    if (again.Read(written, Screen) != 0) {
        std::abort();
    }
    Settings expected = read;
    if (result == 1) {
        // A reading stopped inside "frmMain" has not applied the window's bounds to what it
        // read before the failure; reading the written file applies them. So the geometry may
        // change this once, and from then on it holds.
        expected.AppWidth = again.AppWidth;
        expected.AppHeight = again.AppHeight;
        expected.AppPositionX = again.AppPositionX;
        expected.AppPositionY = again.AppPositionY;
        Settings third;
        if (again.Write(written) != 0 || third.Read(written, Screen) != 0 || third != again) {
            std::abort();
        }
    }
    if (again != expected) {
        std::abort();
    }
    return 0;
}

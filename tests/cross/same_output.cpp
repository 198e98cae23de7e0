// What a run of Korvane does with its files and its datagrams, driven by one settings file, so
// that the same input can be compared between systems: reads <folder>/korvane.json as a start
// does, logs to <folder>/korvane.log, sends three ticks and one single datagram of the payload
// (fragments drawn with random seed <seed>) to 127.0.0.1:<port>, and writes the settings back as
// a close does.
#include "log/CLog.h"
#include "settings/SettingsFile.h"
#include "udp/Random.h"
#include "udp/SendEngine.h"
#include "udp/UdpClient.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

class NoTimer final : public AutoSendTimer {
  public:
    void SetEnabled(bool) override {}
    void SetInterval(std::uint32_t) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER PORT SEED\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string settingsFile = folder + "/korvane.json";
    try {
        Settings settings;
        const SettingsLoad load = LoadSettingsFile(settings, settingsFile, ScreenSize{1920, 1080});
        CLog* log = CLog::Instance();
        if (log->SetLogFile(folder + "/korvane.log") != 0) {
            std::fprintf(stderr, "cannot open the log file\n");
            return 1;
        }
        log->Print("Application started");
        log->Print("%s", "Gr\xc3\xbc\xc3\x9f"
                         "e 100% {x}");
        if (!load.notice.IsEmpty()) {
            log->Print("%s", load.notice.Text().c_str());
        }

        UdpClientConf sending = settings.udpClient;
        sending.address = "127.0.0.1";
        sending.port = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        UdpClient client;
        NoTimer timer;
        SendEngine engine(sending, client, timer);
        engine.ProcessDataText();
        SeedRandom(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
        for (int tick = 0; tick < 3; ++tick) {
            engine.Tick();
        }
        engine.SingleSend();

        const StatusMessage saved = SaveSettingsFile(settings, settingsFile, load);
        log->SetLogFile("");
        if (!saved.IsEmpty()) {
            std::fprintf(stderr, "%s\n", saved.Text().c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

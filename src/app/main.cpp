#include "AppPaths.h"
#include "Application.h"
#include "CommandLine.h"
#include "DisplayCheck.h"
#include "FileVersion.h"
#include "udp/Random.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

int Refuse(const std::string& argument, bool fileNameMissing = false) {
    if (fileNameMissing) {
        std::fprintf(stderr, "korvane: --settings needs a file name\n%s\n", UsageLine().c_str());
    } else {
        std::fprintf(stderr, "korvane: unknown argument \"%s\"\n%s\n", argument.c_str(),
                     UsageLine().c_str());
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (!commandLine.settingsFile.empty()) {
        UseSettingsFileNamed(commandLine.settingsFile);
    }
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(HelpText(SettingsFileName(), LogFileName()).c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("korvane %s\n", GetFileVersionText(ExecutablePath()).c_str());
        return 0;
    case CommandLine::Action::Refuse:
        return Refuse(commandLine.refused, commandLine.fileNameMissing);
    case CommandLine::Action::Run:
        break;
    }
    if (const std::string problem = DisplayProblem(commandLine.platform, commandLine.display);
        !problem.empty()) {
        std::fprintf(stderr, "korvane: %s\n", problem.c_str());
        return 1;
    }

    RemoveOwnOptions(argc, argv);
    SeedRandom(static_cast<unsigned>(std::time(nullptr)));
    auto guard = std::make_unique<PlatformStartGuard>(commandLine.display);
    Application app(argc, argv);
    guard.reset();
    if (argc > 1) {
        return Refuse(argv[1]); // an option the toolkit did not take after all
    }
    SetAppFilesWarning(PrepareAppFiles(AppFiles()));
    return app.Run();
}

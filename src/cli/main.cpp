// korvane-cli: sending and receiving UDP datagrams from scripts, over the core alone.

#include "CliValues.h"
#include "Commands.h"
#include "Output.h"
#include "Platform.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

std::string Help() {
    return "Usage: korvane-cli send [OPTIONS]\n"
           "       korvane-cli receive --port N [OPTIONS]\n"
           "       korvane-cli --help | --version\n"
           "Sends UDP datagrams over IPv4 or IPv6 as the korvane window does, or receives them\n"
           "and counts what arrived. korvane-cli send --help and korvane-cli receive --help list\n"
           "their options.\n";
}

int Run(const std::vector<std::string>& words) {
    try {
        if (words.empty()) {
            throw UsageError("a command is needed: send or receive (korvane-cli --help)");
        }
        const std::string& command = words[0];
        const std::vector<std::string> args(words.begin() + 1, words.end());
        if (command == "send") {
            return RunSend(args);
        }
        if (command == "receive") {
            return RunReceive(args);
        }
        if (command == "--help" || command == "-h") {
            std::fputs(Help().c_str(), stdout);
            return kExitOk;
        }
        if (command == "--version") {
            std::printf("korvane-cli %s\n", KORVANE_CLI_VERSION);
            return kExitOk;
        }
        throw UsageError("unknown command \"" + command +
                         "\"; the commands are send and receive (korvane-cli --help)");
    } catch (const UsageError& e) {
        TellError(e.what());
        return kExitUsage;
    } catch (const std::exception& e) {
        TellError(e.what());
        return kExitFailed;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C"); // figures with a decimal point, whatever the caller's locale
    const int code = Run(ProgramArguments(argc, argv));
    // What a script reads is standard output: a summary that could not be written (a full disk)
    // is a failure, not a run that printed nothing.
    if (const std::string failure = StandardOutputFailure(); !failure.empty()) {
        TellError("cannot write to standard output: " + failure);
        return code == kExitOk ? kExitFailed : code;
    }
    return code;
}

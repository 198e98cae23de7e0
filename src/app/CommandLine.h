#pragma once

#include <string>

// What the command line asks for. The program takes no arguments of its own beyond --help,
// --version and --settings FILE; Qt's own options (-platform NAME, -style NAME, -display NAME, ...)
// are let through for the toolkit, which removes them when the application object is made.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string refused;          // the first argument refused (Action::Refuse)
    bool fileNameMissing = false; // refused because --settings had no file name
    std::string platform;         // the value of -platform, when given
    std::string display;          // the value of -display, when given
    std::string settingsFile;     // the value of --settings, when given (as given)
};

// Reads the arguments after the program name. Any argument that is neither --help, -h,
// --version, --settings FILE (or --settings=FILE) nor one of Qt's options refuses the whole
// command line; so does --settings without a file name.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Takes --settings and its file name out of `argv` (as Qt takes its own options), so that what is
// left is for the toolkit. Call after ParseCommandLine accepted the command line.
void RemoveOwnOptions(int& argc, char** argv);

// "Usage: korvane [--help] [--version] [--settings FILE] [Qt options]"
std::string UsageLine();

// The text --help prints: usage, what the program does, its options and where its settings file
// and log file are.
std::string HelpText(const std::string& settingsFile, const std::string& logFile);

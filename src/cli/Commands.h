#pragma once

#include <string>
#include <vector>

// The exit codes: everything done (a signal included), a send or receive failed, a usage error.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// `korvane-cli send ARGS` and `korvane-cli receive ARGS`; the exit code. UsageError passes out.
int RunSend(const std::vector<std::string>& args);
int RunReceive(const std::vector<std::string>& args);

std::string SendHelp();
std::string ReceiveHelp();

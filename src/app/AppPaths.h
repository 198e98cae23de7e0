#pragma once

#include <string>

// The running executable's full path, in the local 8-bit encoding.
std::string ExecutablePath();

// The settings file beside the running executable: its path with the extension made ".json".
std::string SettingsFileName();

// The log file beside the running executable: its path with the extension made ".log".
std::string LogFileName();

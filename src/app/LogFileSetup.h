#pragma once

#include <string>

// The settings file beside the running executable: its path with the extension made ".json".
std::string SettingsFileName();

// The log file beside the running executable: its path with the extension made ".log".
std::string LogFileName();

// Applies the Logging group of appSettings to the logger: Flush and MaxFileSize, then the log
// file `logFileName` opened for appending when LogToFile is set, or no log file otherwise. A file
// that cannot be opened is not reported. GUI thread.
void ConfigureLogFile(const std::string& logFileName = LogFileName());

#pragma once

#include <string>

class CLog;
struct Settings;

// Applies the Logging group of `settings` to `log`: Flush and MaxFileSize, then the log
// file `logFileName` opened for appending when LogToFile is set, or no log file otherwise. A file
// that cannot be opened is not reported. GUI thread.
void ConfigureLogFile(CLog& log, const Settings& settings, const std::string& logFileName);

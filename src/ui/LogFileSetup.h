#pragma once

#include <string>

// Applies the Logging group of appSettings to the logger: Flush and MaxFileSize, then the log
// file `logFileName` opened for appending when LogToFile is set, or no log file otherwise. A file
// that cannot be opened is not reported. GUI thread.
void ConfigureLogFile(const std::string& logFileName);

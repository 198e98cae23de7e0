/*
 * Passes the logging settings to the logger, choosing the file last.
 */
#include "LogFileSetup.h"

#include "log/CLog.h"
#include "settings/Settings.h"

#include <cstdint>

void ConfigureLogFile(CLog& log, const Settings& settings, const std::string& logFileName) {
    log.SetFlush(settings.Flush);
    // Negative sizes become 0; a bare cast would make -1 4294967295.
    log.SetMaxFileSize(settings.MaxFileSize > 0 ? static_cast<std::uint32_t>(settings.MaxFileSize)
                                                : 0);
    log.SetLogFile(settings.LogToFile ? logFileName : std::string());
}

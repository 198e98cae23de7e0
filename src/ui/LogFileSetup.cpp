#include "LogFileSetup.h"

#include "log/CLog.h"
#include "settings/Settings.h"

#include <cstdint>

void ConfigureLogFile(const std::string& logFileName) {
    CLog* log = CLog::Instance();
    log->SetFlush(appSettings.Flush);
    log->SetMaxFileSize(
        appSettings.MaxFileSize > 0 ? static_cast<std::uint32_t>(appSettings.MaxFileSize) : 0);
    log->SetLogFile(appSettings.LogToFile ? logFileName : std::string());
}

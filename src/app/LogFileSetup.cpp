/*
 * Names the settings and log files after the running executable and hands the logging settings to
 * the shared CLog instance.
 */
#include "app/LogFileSetup.h"

#include "app/AppFiles.h"
#include "log/CLog.h"
#include "settings/Settings.h"

#include <QCoreApplication>

#include <cstdint>

namespace {

std::string ExecutablePath() {
    return QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
}

} // namespace

std::string SettingsFileName() {
    return ReplaceExtension(ExecutablePath(), ".json");
}

std::string LogFileName() {
    return ReplaceExtension(ExecutablePath(), ".log");
}

void ConfigureLogFile(const std::string& logFileName) {
    CLog* log = CLog::Instance();
    log->SetFlush(appSettings.Flush);
    // A negative limit becomes 0 here; cast directly, -1 would turn into 4294967295.
    log->SetMaxFileSize(
        appSettings.MaxFileSize > 0 ? static_cast<std::uint32_t>(appSettings.MaxFileSize) : 0);
    // An empty name selects no log file.
    log->SetLogFile(appSettings.LogToFile ? logFileName : std::string());
}

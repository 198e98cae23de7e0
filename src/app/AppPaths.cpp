#include "AppPaths.h"

#include "files/AppFiles.h"

#include <QCoreApplication>

std::string ExecutablePath() {
    return QCoreApplication::applicationFilePath().toLocal8Bit().toStdString();
}

std::string SettingsFileName() {
    return ReplaceExtension(ExecutablePath(), ".json");
}

std::string LogFileName() {
    return ReplaceExtension(ExecutablePath(), ".log");
}

#include "settings/SettingsFile.h"

#include "files/SafeFile.h"

#include <new>

namespace {

StatusMessage InUseElsewhere(const std::string& fileName, long holder) {
    return StatusMessage(QT_TRANSLATE_NOOP("AppStatus",
                                           "Settings file %1 is in use by another running "
                                           "Korvane (process %2): changes made here are not saved"),
                         fileName, holder > 0 ? std::to_string(holder) : std::string("?"));
}

} // namespace

SettingsLoad LoadSettingsFile(Settings& settings, const std::string& fileName, ScreenSize screen,
                              const std::string& lockFileName) {
    SettingsLoad load;
    if (!lockFileName.empty()) {
        load.writeLock = std::make_shared<SettingsWriteLock>(lockFileName);
        if (!load.writeLock->TryTake()) {
            load.lockNotice = InUseElsewhere(fileName, load.writeLock->Holder());
        }
    }
    // What earlier runs left is for the file's writer to tidy: the other process may be writing.
    if (load.lockNotice.IsEmpty()) {
        TidyAfterEarlierRuns(fileName);
    }

    const PathKind kind = KindOfPath(fileName);
    if (kind == PathKind::Other) {
        settings.SetDefaults();
        load.leaveFileAlone = true;
        load.notice = StatusMessage(QT_TRANSLATE_NOOP("AppStatus",
                                                      "Settings file %1 is not a regular file: it "
                                                      "was not read and will not be written"),
                                    fileName);
        return load;
    }
    std::string bytes;
    if (kind == PathKind::RegularFile && !ReadRegularFile(fileName, bytes)) {
        settings.SetDefaults();
        load.leaveFileAlone = true;
        load.notice = StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus",
                              "Settings file %1 cannot be read: it was not read and will not be "
                              "written"),
            fileName);
        return load;
    }

    std::string notRead;
    load.result = settings.ReadText(bytes, screen, &notRead);
    // Nothing to lose when there is no file or an empty one.
    if (load.result == 0 || bytes.empty()) {
        return load;
    }
    std::string copyName;
    const FileResult kept = KeepBackupCopy(fileName, bytes, copyName);
    if (kept.ok) {
        load.notice = StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus",
                              "Settings file %1 was not read whole (%2); its original content is "
                              "kept in %3"),
            fileName, notRead, copyName);
    } else {
        load.leaveFileAlone = true;
        load.notice = StatusMessage(
            QT_TRANSLATE_NOOP("AppStatus",
                              "Settings file %1 was not read whole (%2), and %3; it will not be "
                              "written at close"),
            fileName, notRead, kept.error);
    }
    return load;
}

StatusMessage SaveSettingsFile(const Settings& settings, const std::string& fileName,
                               const SettingsLoad& load) {
    if (load.leaveFileAlone) {
        return {};
    }
    try {
        if (load.writeLock != nullptr && !load.writeLock->TryTake()) {
            return InUseElsewhere(fileName, load.writeLock->Holder());
        }
        std::string error;
        if (settings.Write(fileName, &error) == 0) {
            return {};
        }
        return StatusMessage(QT_TRANSLATE_NOOP("AppStatus", "Settings were not saved: %1"), error);
    } catch (const std::bad_alloc&) {
        return NotEnoughMemoryToSave(fileName);
    }
}

StatusMessage NotEnoughMemoryToSave(const std::string& fileName) {
    return StatusMessage(QT_TRANSLATE_NOOP("AppStatus",
                                           "Settings were not saved: not enough memory; the "
                                           "settings file %1 is kept as it was"),
                         fileName);
}

#pragma once

#include <memory>
#include <string>

namespace platform {
class File;
}

// Makes one process the writer of a settings file: a second window on the same file would
// otherwise overwrite the first one's changes, and the first the second's. The lock goes with
// the process that holds it, however that process ends.
class SettingsWriteLock final {
  public:
    // The lock stands in the lock file `lockFileName` (see LockFileNameFor); nothing is taken yet.
    explicit SettingsWriteLock(std::string lockFileName);
    ~SettingsWriteLock();
    SettingsWriteLock(const SettingsWriteLock&) = delete;
    SettingsWriteLock& operator=(const SettingsWriteLock&) = delete;

    // Takes the lock when no other process holds it. True while this process may write: it holds
    // the lock, or no lock file can be had at all (nothing can be known then, and refusing every
    // write would lose more). Never throws except on allocation.
    bool TryTake();
    // The process that held the lock at the last TryTake that found it held (0 when unknown).
    long Holder() const { return holder; }

  private:
    std::string lockFileName;
    std::shared_ptr<platform::File> handle; // holds the lock while it is open
    long holder = 0;
};

#pragma once

#include <memory>
#include <string>

namespace platform {
class File;
}

// The outcome of a file operation: done, or what went wrong, in words a user can act on
// ("cannot write /home/u/korvane.json: No space left on device").
struct FileResult {
    bool ok = true;
    std::string error;

    static FileResult Done() { return {}; }
    static FileResult Failed(std::string what) { return {false, std::move(what)}; }
};

// Replaces the content of `fileName` with `text` so that no reader, and no kill of this process
// at any moment, ever sees the file cut, empty or half-written:
// - normally through a temporary file beside it (made with mkstemp), flushed to disk and
//   renamed over it;
// - when the folder takes no new file (no free inode, no write permission on the folder) but the
//   file itself can be written, through WriteFileInPlace.
// A symbolic link is followed and its target replaced; a file with more than one name (hard
// links) is rewritten through WriteFileInPlace, so that every name sees the new text. An existing
// file that is read-only (by its mode bits, so that root honours them too) or that is not a regular
// file (a pipe, a device, a folder) is left untouched and reported. Never throws except on
// allocation.
FileResult WriteFileSafely(const std::string& fileName, const std::string& text);

// Rewrites an existing regular file in place without ever cutting it: the whole room needed is
// reserved first (so a full disk fails before anything changes), the new bytes are written
// after the old ones together with a small record of the write, and only once they are on disk
// are they copied to the front and the file shortened. A kill before the copy leaves the old
// document readable as it was (with the unfinished record after it); a kill during the copy is
// finished at the next start by TidyAfterEarlierRuns, before the file is read. A new text of up
// to one page (4096 bytes) goes to the front in one write, which a kill cannot split.
FileResult WriteFileInPlace(const std::string& fileName, const std::string& text);

// What a start does before it reads `fileName`: finishes (or undoes) an in-place write of an
// earlier run that was killed, and removes temporary files that earlier runs left beside the
// file. A temporary file that a running process is still writing is left alone. Never throws
// except on allocation; failures are ignored (there is nothing to tell yet).
void TidyAfterEarlierRuns(const std::string& fileName);

// Keeps `bytes` in a new file beside `fileName`: "<fileName>.bak", or "<fileName>.bak.2",
// ".bak.3", ... when that exists. An existing backup that already holds exactly these bytes is
// reused rather than multiplied. The copy is complete or absent, never partial. On success
// `copyName` is its name.
FileResult KeepBackupCopy(const std::string& fileName, const std::string& bytes,
                          std::string& copyName);

// Kinds of what a path names, looked at without opening it (opening a pipe would block).
enum class PathKind { Missing, RegularFile, Other };
PathKind KindOfPath(const std::string& fileName);

// The whole content of a regular file, opened without blocking (a pipe or device that appears
// in its place between a check and the open is not read). False when it cannot be read.
bool ReadRegularFile(const std::string& fileName, std::string& bytes);

// An exclusive lock on a lock file, held by this process until its handle goes or until the
// process ends in any way (a crash and kill -9 included: the system drops it with the process).
struct FileLockAttempt {
    enum class Outcome {
        Taken,      // `handle` holds it; the lock file names this process
        Held,       // another process holds it: `holder` is its process id (0 when unknown)
        Unavailable // no lock file can be had (`error` says why): nothing can be known
    };
    Outcome outcome = Outcome::Unavailable;
    std::shared_ptr<platform::File> handle;
    long holder = 0;
    std::string error;
};
FileLockAttempt TryLockFile(const std::string& lockFileName);

// The lock file that stands for `fileName`: in the user's runtime folder ($XDG_RUNTIME_DIR/
// korvane, made when missing) and named after the file's full real path, so that every name of
// it (a relative one, a symbolic link) has the same lock, and the file itself can be replaced by a
// rename without losing it; "<fileName>.lock" beside it when there is no runtime folder.
std::string LockFileNameFor(const std::string& fileName);

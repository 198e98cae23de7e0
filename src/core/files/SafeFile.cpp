#include "files/SafeFile.h"

#include "files/AppFiles.h"
#include "files/PlatformFile.h"
#include "text/SystemErrorText.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using platform::File;
using platform::FileInfo;

constexpr const char kTempInfix[] = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6; // the XXXXXX of mkstemp
constexpr std::size_t kPage = 4096;
// The record of an unfinished in-place write: a fixed-size block at the very end of the file,
// aligned so that it never straddles a page (one write, which a kill cannot split). It is a
// comment, so the document before it still reads.
constexpr std::size_t kRecordSize = 128;
constexpr const char kRecordTag[] = "\n/*korvane-unfinished-write ";

std::string Describe(const char* verb, const std::string& name, int error) {
    return std::string("cannot ") + verb + " " + name + ": " + SystemErrorText(error);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a link points at, so that the target is replaced rather than the link.
std::string Target(const std::string& fileName) {
    return platform::LinkTarget(fileName);
}

// A new temporary file "<target>.tmp-XXXXXX", locked for as long as it is open so that a start
// tidying stray files can tell it from one a killed run left behind. Not open, with errno set,
// when none can be made.
File MakeTemporary(const std::string& target, std::string& tempName) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name;
        File file = File::CreateNew(target + kTempInfix, name);
        if (!file.IsOpen()) {
            return file;
        }
        file.Lock(true);
        // A tidying start may have taken the file away between its creation and the lock.
        FileInfo mine, named;
        if (file.Info(mine) && platform::PathInfo(name, named, false) && mine.SameFileAs(named)) {
            tempName = name;
            return file;
        }
    }
    errno = EAGAIN;
    return File();
}

std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    return hash;
}

std::size_t RoundUp(std::size_t value, std::size_t unit) {
    return (value + unit - 1) / unit * unit;
}

// Where an in-place write puts things: the new bytes at `newAt` (past both the old and the new
// length, so copying them to the front never overwrites them), the record at `recordAt`.
struct InPlaceLayout {
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::uint64_t hash = 0;
    std::size_t newAt = 0;
    std::size_t recordAt = 0;
    std::size_t total = 0;

    static InPlaceLayout For(std::uint64_t oldSize, std::uint64_t newSize, std::uint64_t hash) {
        InPlaceLayout l;
        l.oldSize = oldSize;
        l.newSize = newSize;
        l.hash = hash;
        l.newAt =
            RoundUp(static_cast<std::size_t>(oldSize > newSize ? oldSize : newSize), kRecordSize);
        l.recordAt = RoundUp(l.newAt + static_cast<std::size_t>(newSize), kRecordSize);
        l.total = l.recordAt + kRecordSize;
        return l;
    }

    std::string Record() const {
        char text[kRecordSize + 1];
        std::snprintf(text, sizeof text, "%s%016llx %016llx %016llx */", kRecordTag,
                      static_cast<unsigned long long>(oldSize),
                      static_cast<unsigned long long>(newSize),
                      static_cast<unsigned long long>(hash));
        std::string record = text;
        record.resize(kRecordSize - 1, ' ');
        record += '\n';
        return record;
    }

    // The layout an unfinished write left in a file of `size` bytes ending in `record`; false
    // when the record is not one.
    static bool Parse(const std::string& record, std::size_t size, InPlaceLayout& layout) {
        const std::size_t tagLength = sizeof kRecordTag - 1;
        if (record.size() != kRecordSize || record.compare(0, tagLength, kRecordTag) != 0) {
            return false;
        }
        unsigned long long oldSize = 0, newSize = 0, hash = 0;
        if (std::sscanf(record.c_str() + tagLength, "%16llx %16llx %16llx */", &oldSize, &newSize,
                        &hash) != 3 ||
            oldSize > size || newSize > size) {
            return false;
        }
        layout = For(oldSize, newSize, hash);
        return layout.total == size;
    }
};

// Finishes, or undoes, an in-place write that was interrupted in the open file, which the caller
// has locked. Leaves a file without such a record alone.
void FinishUnfinishedWrite(File& file) {
    FileInfo info;
    if (!file.Info(info) || !info.regular) {
        return;
    }
    const auto size = static_cast<std::size_t>(info.size);
    if (size < kRecordSize || size % kRecordSize != 0) {
        return;
    }
    std::string record(kRecordSize, '\0');
    InPlaceLayout layout;
    if (!file.ReadAt(&record[0], kRecordSize, size - kRecordSize) ||
        !InPlaceLayout::Parse(record, size, layout)) {
        return;
    }
    std::string newBytes(static_cast<std::size_t>(layout.newSize), '\0');
    if (file.ReadAt(&newBytes[0], newBytes.size(), layout.newAt) &&
        Fnv1a(newBytes) == layout.hash) {
        // The new bytes were complete: the copy to the front may have begun; finish it.
        if (file.WriteAt(newBytes.data(), newBytes.size(), 0) && file.Sync() &&
            file.Truncate(layout.newSize)) {
            file.Sync();
        }
        return;
    }
    // The copy had not begun: the old bytes in front are whole; drop what was added.
    if (file.Truncate(layout.oldSize)) {
        file.Sync();
    }
}

} // namespace

PathKind KindOfPath(const std::string& fileName) {
    FileInfo info;
    if (!platform::PathInfo(fileName, info, true)) {
        return PathKind::Missing;
    }
    return info.regular ? PathKind::RegularFile : PathKind::Other;
}

bool ReadRegularFile(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    File file = File::Open(fileName, platform::Access::Read);
    FileInfo info;
    if (!file.IsOpen() || !file.Info(info) || !info.regular) {
        return false;
    }
    // Read straight into a string of the file's size (one more byte tells a file that grew),
    // so a large file is held once, not in a buffer growing by doubling.
    std::size_t done = 0;
    bytes.resize(static_cast<std::size_t>(info.size) + 1);
    while (true) {
        if (done == bytes.size()) {
            bytes.resize(bytes.size() + 65536);
        }
        const long long got = file.Read(&bytes[done], bytes.size() - done);
        if (got < 0) {
            bytes.clear();
            return false;
        }
        if (got == 0) {
            bytes.resize(done);
            return true;
        }
        done += static_cast<std::size_t>(got);
    }
}

FileResult WriteFileInPlace(const std::string& fileName, const std::string& text) {
    const std::string target = Target(fileName);
    File file = File::Open(target, platform::Access::ReadWrite);
    if (!file.IsOpen()) {
        return FileResult::Failed(Describe("write", target, errno));
    }
    FileInfo info;
    if (!file.Info(info) || !info.regular) {
        return FileResult::Failed(target + " is not a regular file; it was left as it is");
    }
    // One writer at a time, also across processes (a second instance closing at once).
    file.Lock(true);
    FinishUnfinishedWrite(file);
    if (!file.Info(info)) {
        return FileResult::Failed(Describe("write", target, errno));
    }

    const InPlaceLayout layout = InPlaceLayout::For(info.size, text.size(), Fnv1a(text));
    // All the room first: a full disk fails here, before a byte of the file has changed.
    if (!file.Reserve(layout.total)) {
        return FileResult::Failed(Describe("write", target, errno));
    }
    const std::string record = layout.Record();
    if (!file.WriteAt(record.data(), record.size(), layout.recordAt) ||
        !file.WriteAt(text.data(), text.size(), layout.newAt) || !file.Sync()) {
        const int error = errno;
        // Nothing in front has changed: take the additions back.
        if (file.Truncate(layout.oldSize)) {
            file.Sync();
        }
        return FileResult::Failed(Describe("write", target, error));
    }
    if (!file.WriteAt(text.data(), text.size(), 0) || !file.Sync() || !file.Truncate(text.size()) ||
        !file.Sync()) {
        // The record stays: the next start finishes the copy from the complete new bytes.
        return FileResult::Failed(Describe("write", target, errno));
    }
    return FileResult::Done();
}

FileResult WriteFileSafely(const std::string& fileName, const std::string& text) {
    const std::string target = Target(fileName);
    FileInfo info;
    const bool exists = platform::PathInfo(target, info, true);
    if (!exists && errno != ENOENT) {
        return FileResult::Failed(Describe("write", target, errno));
    }
    if (exists) {
        if (!info.regular) {
            return FileResult::Failed(target + " is not a regular file; it was left as it is");
        }
        // access() alone says "writable" to root for any file; the mode bits tell what the user
        // who made the file read-only meant.
        if (!platform::MayWrite(target)) {
            return FileResult::Failed(Describe("write", target, errno));
        }
        if (info.readOnly) {
            return FileResult::Failed(target + " is read-only; it was left as it is");
        }
        // A file with several names (hard links, as dotfile managers make them): a rename would
        // give this name a new file and leave the others with the old bytes.
        if (info.links > 1) {
            return WriteFileInPlace(target, text);
        }
    }

    std::string tempName;
    File file = MakeTemporary(target, tempName);
    if (!file.IsOpen()) {
        const int error = errno;
        if (exists && platform::IsNoNewFileError(error)) {
            return WriteFileInPlace(target, text);
        }
        return FileResult::Failed(Describe("write", target, error));
    }
    bool ok = file.TakePermissions(exists ? &info : nullptr) &&
              file.WriteAt(text.data(), text.size(), 0) && file.Sync();
    int error = errno;
    if (ok && !platform::RenameOver(tempName, target)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        file.Close();
        platform::RemoveFile(tempName);
        // Another program holding the file open so that it cannot be replaced (on Windows) may
        // still let it be written.
        if (exists && error == EBUSY) {
            return WriteFileInPlace(target, text);
        }
        return FileResult::Failed(Describe("write", target, error));
    }
    file.Close(); // after the rename: the lock tells a tidying start the file is in use until then
    platform::SyncFolder(FolderOf(target));
    return FileResult::Done();
}

void TidyAfterEarlierRuns(const std::string& fileName) {
    const std::string target = Target(fileName);
    if (KindOfPath(target) == PathKind::RegularFile) {
        File file = File::Open(target, platform::Access::ReadWrite);
        FileInfo info;
        // A file another process is writing in place right now is that process's to finish.
        if (file.IsOpen() && file.Info(info) && info.regular && file.Lock(false)) {
            FinishUnfinishedWrite(file);
        }
    }

    const std::string folder = FolderOf(target);
    const std::string prefix = BaseOf(target) + kTempInfix;
    for (const std::string& name : platform::FolderEntries(folder)) {
        if (name.size() != prefix.size() + kTempSuffixLength ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = folder + "/" + name;
        File file = File::Open(path, platform::Access::Read, {false, false, true});
        FileInfo held, named;
        // Locked: a running process is still writing it.
        if (!file.IsOpen() || !file.Info(held) || !held.regular || !file.Lock(false)) {
            continue;
        }
        if (platform::PathInfo(path, named, false) && named.SameFileAs(held)) {
            platform::RemoveFile(path);
        }
    }
}

FileResult KeepBackupCopy(const std::string& fileName, const std::string& bytes,
                          std::string& copyName) {
    constexpr int kMaxCopies = 999;
    int number = 1;
    auto candidate = [&fileName](int n) {
        return fileName + ".bak" + (n == 1 ? std::string() : "." + std::to_string(n));
    };
    // The first free name; a copy that already holds these bytes serves again.
    for (; number <= kMaxCopies; ++number) {
        const std::string name = candidate(number);
        FileInfo info;
        if (!platform::PathInfo(name, info, false)) {
            break;
        }
        std::string existing;
        if (info.regular && info.size == bytes.size() && ReadRegularFile(name, existing) &&
            existing == bytes) {
            copyName = name;
            return FileResult::Done();
        }
    }
    if (number > kMaxCopies) {
        return FileResult::Failed("cannot keep a copy of " + fileName + ": " +
                                  std::to_string(kMaxCopies) + " copies exist already");
    }

    std::string tempName;
    File file = MakeTemporary(fileName, tempName);
    if (!file.IsOpen()) {
        return FileResult::Failed(Describe("keep a copy of", fileName, errno));
    }
    if (!file.WriteAt(bytes.data(), bytes.size(), 0) || !file.TakePermissions(nullptr) ||
        !file.Sync()) {
        const int error = errno;
        platform::RemoveFile(tempName);
        return FileResult::Failed(Describe("keep a copy of", fileName, error));
    }
    // A new name never replaces a file that appeared meanwhile; the next number is tried instead.
    for (; number <= kMaxCopies; ++number) {
        const std::string name = candidate(number);
        if (platform::AddName(tempName, name)) {
            platform::RemoveFile(tempName);
            platform::SyncFolder(FolderOf(name));
            copyName = name;
            return FileResult::Done();
        }
        if (errno != EEXIST) {
            const int error = errno;
            platform::RemoveFile(tempName);
            return FileResult::Failed(Describe("keep a copy of", fileName, error));
        }
    }
    platform::RemoveFile(tempName);
    return FileResult::Failed("cannot keep a copy of " + fileName + ": " +
                              std::to_string(kMaxCopies) + " copies exist already");
}

FileLockAttempt TryLockFile(const std::string& lockFileName) {
    FileLockAttempt attempt;
    File file = File::Open(lockFileName, platform::Access::ReadWrite, {true, false, true});
    if (!file.IsOpen()) {
        attempt.error = Describe("open", lockFileName, errno);
        return attempt;
    }
    // A lock of this open file alone (closing another handle of the file does not drop it, as it
    // would a process-wide record lock), and it goes with the process.
    if (file.Lock(false)) {
        const std::string pid = std::to_string(platform::CurrentProcessId()) + "\n";
        if (!file.Truncate(0) || !file.WriteAt(pid.data(), pid.size(), 0)) {
            // The lock holds all the same; another process only learns less about it.
        }
        attempt.outcome = FileLockAttempt::Outcome::Taken;
        attempt.handle = std::make_shared<File>(std::move(file));
        return attempt;
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EACCES) {
        FileInfo info;
        std::string text(32, '\0');
        if (file.Info(info) && info.size > 0 && info.size < 32 &&
            file.ReadAt(&text[0], static_cast<std::size_t>(info.size), 0)) {
            attempt.holder = std::strtol(text.c_str(), nullptr, 10);
        }
        attempt.outcome = FileLockAttempt::Outcome::Held;
    } else {
        attempt.error = Describe("lock", lockFileName, error);
    }
    return attempt;
}

std::string LockFileNameFor(const std::string& fileName) {
    std::string full = platform::FullPath(fileName);
    if (full.empty()) {
        const std::string folder = platform::FullPath(FolderOf(fileName));
        full = folder.empty() ? fileName : folder + "/" + BaseOf(fileName); // not made yet
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return full + ".lock";
    }
    const std::string folder = std::string(runtime) + "/korvane";
    if (!platform::MakePrivateFolder(folder) && errno != EEXIST) {
        return full + ".lock";
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(full)));
    return folder + "/" + BaseOf(full) + "-" + hash + ".lock";
}

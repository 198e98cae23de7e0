#include "files/SafeFile.h"

#include "files/AppFiles.h"
#include "text/SystemErrorText.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char kTempInfix[] = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6; // the XXXXXX of mkstemp
constexpr std::size_t kPage = 4096;
// The record of an unfinished in-place write: a fixed-size block at the very end of the file,
// aligned so that it never straddles a page (one write, which a kill cannot split). It is a
// comment, so the document before it still reads.
constexpr std::size_t kRecordSize = 128;
constexpr const char kRecordTag[] = "\n/*korvane-unfinished-write ";

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    // Closes now; false when the close reported an error (a delayed write error, for one).
    bool Close() {
        if (fd < 0) {
            return true;
        }
        const bool ok = ::close(fd) == 0;
        fd = -1;
        return ok;
    }

  private:
    int fd;
};

std::string Describe(const char* verb, const std::string& name, int error) {
    return std::string("cannot ") + verb + " " + name + ": " + SystemErrorText(error);
}

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

bool ReadAllAt(int fd, std::string& out, std::size_t size, off_t offset) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, &out[done], size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rename is on disk only once the folder is.
void SyncFolder(const std::string& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Get());
    }
}

// What a link points at, so that the target is replaced rather than the link.
std::string Target(const std::string& fileName) {
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return fileName;
}

// The process's umask without changing it (umask() would, for every thread, for a moment).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

// A new temporary file "<target>.tmp-XXXXXX", locked for as long as it is open so that a start
// tidying stray files can tell it from one a killed run left behind. Returns -1 with errno set
// when none can be made.
int MakeTemporary(const std::string& target, std::string& tempName) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string pattern = target + kTempInfix + std::string(kTempSuffixLength, 'X');
        const int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        ::flock(fd, LOCK_EX);
        // A tidying start may have taken the file away between its creation and the lock.
        struct stat mine {
        }, named{};
        if (::fstat(fd, &mine) == 0 && ::lstat(pattern.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            tempName = pattern;
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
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

// Finishes, or undoes, an in-place write that was interrupted in the open file `fd`, which the
// caller has locked. Leaves a file without such a record alone.
void FinishUnfinishedWrite(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size < kRecordSize || size % kRecordSize != 0) {
        return;
    }
    std::string record;
    InPlaceLayout layout;
    if (!ReadAllAt(fd, record, kRecordSize, static_cast<off_t>(size - kRecordSize)) ||
        !InPlaceLayout::Parse(record, size, layout)) {
        return;
    }
    std::string newBytes;
    if (ReadAllAt(fd, newBytes, static_cast<std::size_t>(layout.newSize),
                  static_cast<off_t>(layout.newAt)) &&
        Fnv1a(newBytes) == layout.hash) {
        // The new bytes were complete: the copy to the front may have begun; finish it.
        if (WriteAllAt(fd, newBytes.data(), newBytes.size(), 0) && ::fsync(fd) == 0 &&
            ::ftruncate(fd, static_cast<off_t>(layout.newSize)) == 0) {
            ::fsync(fd);
        }
        return;
    }
    // The copy had not begun: the old bytes in front are whole; drop what was added.
    if (::ftruncate(fd, static_cast<off_t>(layout.oldSize)) == 0) {
        ::fsync(fd);
    }
}

bool IsNoNewFileError(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT ||
           error == EMLINK;
}

} // namespace

PathKind KindOfPath(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    return S_ISREG(info.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

bool ReadRegularFile(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    Descriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    // Read straight into a string of the file's size (one more byte tells a file that grew),
    // so a large file is held once, not in a buffer growing by doubling.
    std::size_t done = 0;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    while (true) {
        if (done == bytes.size()) {
            bytes.resize(bytes.size() + 65536);
        }
        const ssize_t got = ::read(fd.Get(), &bytes[done], bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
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
    Descriptor fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsOpen()) {
        return FileResult::Failed(Describe("write", target, errno));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return FileResult::Failed(target + " is not a regular file; it was left as it is");
    }
    // One writer at a time, also across processes (a second instance closing at once).
    ::flock(fd.Get(), LOCK_EX);
    FinishUnfinishedWrite(fd.Get());
    if (::fstat(fd.Get(), &info) != 0) {
        return FileResult::Failed(Describe("write", target, errno));
    }

    const InPlaceLayout layout =
        InPlaceLayout::For(static_cast<std::uint64_t>(info.st_size), text.size(), Fnv1a(text));
    // All the room first: a full disk fails here, before a byte of the file has changed.
    if (::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(layout.total)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return FileResult::Failed(Describe("write", target, errno));
    }
    const std::string record = layout.Record();
    if (!WriteAllAt(fd.Get(), record.data(), record.size(), static_cast<off_t>(layout.recordAt)) ||
        !WriteAllAt(fd.Get(), text.data(), text.size(), static_cast<off_t>(layout.newAt)) ||
        ::fsync(fd.Get()) != 0) {
        const int error = errno;
        // Nothing in front has changed: take the additions back.
        if (::ftruncate(fd.Get(), static_cast<off_t>(layout.oldSize)) == 0) {
            ::fsync(fd.Get());
        }
        return FileResult::Failed(Describe("write", target, error));
    }
    if (!WriteAllAt(fd.Get(), text.data(), text.size(), 0) || ::fsync(fd.Get()) != 0 ||
        ::ftruncate(fd.Get(), static_cast<off_t>(text.size())) != 0 || ::fsync(fd.Get()) != 0) {
        // The record stays: the next start finishes the copy from the complete new bytes.
        return FileResult::Failed(Describe("write", target, errno));
    }
    return FileResult::Done();
}

FileResult WriteFileSafely(const std::string& fileName, const std::string& text) {
    const std::string target = Target(fileName);
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return FileResult::Failed(Describe("write", target, errno));
    }
    if (exists) {
        if (!S_ISREG(info.st_mode)) {
            return FileResult::Failed(target + " is not a regular file; it was left as it is");
        }
        // access() alone says "writable" to root for any file; the mode bits tell what the user
        // who made the file read-only meant.
        if (::access(target.c_str(), W_OK) != 0) {
            return FileResult::Failed(Describe("write", target, errno));
        }
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            return FileResult::Failed(target + " is read-only; it was left as it is");
        }
        // A file with several names (hard links, as dotfile managers make them): a rename would
        // give this name a new file and leave the others with the old bytes.
        if (info.st_nlink > 1) {
            return WriteFileInPlace(target, text);
        }
    }

    std::string tempName;
    Descriptor fd(MakeTemporary(target, tempName));
    if (!fd.IsOpen()) {
        const int error = errno;
        if (exists && IsNoNewFileError(error)) {
            return WriteFileInPlace(target, text);
        }
        return FileResult::Failed(Describe("write", target, error));
    }
    bool ok = ::fchmod(fd.Get(), exists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask())) == 0;
    if (exists && ::fchown(fd.Get(), info.st_uid, info.st_gid) != 0) {
        // Only root can give a file away; otherwise the new file is ours, as before.
    }
    ok = ok && WriteAllAt(fd.Get(), text.data(), text.size(), 0) && ::fsync(fd.Get()) == 0;
    int error = errno;
    if (ok && ::rename(tempName.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.c_str());
        return FileResult::Failed(Describe("write", target, error));
    }
    fd.Close(); // after the rename: the lock tells a tidying start the file is in use until then
    SyncFolder(FolderOf(target));
    return FileResult::Done();
}

void TidyAfterEarlierRuns(const std::string& fileName) {
    const std::string target = Target(fileName);
    if (KindOfPath(target) == PathKind::RegularFile) {
        Descriptor fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat info {};
        // A file another process is writing in place right now is that process's to finish.
        if (fd.IsOpen() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            FinishUnfinishedWrite(fd.Get());
        }
    }

    const std::string folder = FolderOf(target);
    const std::string prefix = BaseOf(target) + kTempInfix;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTempSuffixLength ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = folder + "/" + name;
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat held {
        }, named{};
        // Locked: a running process is still writing it.
        if (!fd.IsOpen() || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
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
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0) {
            break;
        }
        std::string existing;
        if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) == bytes.size() &&
            ReadRegularFile(name, existing) && existing == bytes) {
            copyName = name;
            return FileResult::Done();
        }
    }
    if (number > kMaxCopies) {
        return FileResult::Failed("cannot keep a copy of " + fileName + ": " +
                                  std::to_string(kMaxCopies) + " copies exist already");
    }

    std::string tempName;
    Descriptor fd(MakeTemporary(fileName, tempName));
    if (!fd.IsOpen()) {
        return FileResult::Failed(Describe("keep a copy of", fileName, errno));
    }
    if (!WriteAllAt(fd.Get(), bytes.data(), bytes.size(), 0) ||
        ::fchmod(fd.Get(), 0666 & ~CurrentUmask()) != 0 || ::fsync(fd.Get()) != 0) {
        const int error = errno;
        ::unlink(tempName.c_str());
        return FileResult::Failed(Describe("keep a copy of", fileName, error));
    }
    // A link never replaces a file that appeared meanwhile; the next number is tried instead.
    for (; number <= kMaxCopies; ++number) {
        const std::string name = candidate(number);
        if (::link(tempName.c_str(), name.c_str()) == 0) {
            ::unlink(tempName.c_str());
            SyncFolder(FolderOf(name));
            copyName = name;
            return FileResult::Done();
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(tempName.c_str());
            return FileResult::Failed(Describe("keep a copy of", fileName, error));
        }
    }
    ::unlink(tempName.c_str());
    return FileResult::Failed("cannot keep a copy of " + fileName + ": " +
                              std::to_string(kMaxCopies) + " copies exist already");
}

FileLockAttempt TryLockFile(const std::string& lockFileName) {
    FileLockAttempt attempt;
    const int fd = ::open(lockFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        attempt.error = Describe("open", lockFileName, errno);
        return attempt;
    }
    // An open-file-description lock: it belongs to this descriptor alone (closing another
    // descriptor of the file does not drop it, as it would a process-wide record lock), and it
    // goes with the process.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) {
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::ftruncate(fd, 0) != 0 || !WriteAllAt(fd, pid.data(), pid.size(), 0)) {
            // The lock holds all the same; another process only learns less about it.
        }
        attempt.outcome = FileLockAttempt::Outcome::Taken;
        attempt.handle = fd;
        return attempt;
    }
    const int error = errno;
    if (error == EAGAIN || error == EACCES) {
        std::string text;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size < 32 &&
            ReadAllAt(fd, text, static_cast<std::size_t>(info.st_size), 0)) {
            attempt.holder = std::strtol(text.c_str(), nullptr, 10);
        }
        attempt.outcome = FileLockAttempt::Outcome::Held;
    } else {
        attempt.error = Describe("lock", lockFileName, error);
    }
    ::close(fd);
    return attempt;
}

void ReleaseFileLock(int handle) {
    if (handle >= 0) {
        ::close(handle);
    }
}

std::string LockFileNameFor(const std::string& fileName) {
    std::string full = fileName;
    if (char* real = ::realpath(fileName.c_str(), nullptr)) {
        full = real;
        std::free(real);
    } else if (char* folder = ::realpath(FolderOf(fileName).c_str(), nullptr)) {
        full = std::string(folder) + "/" + BaseOf(fileName); // not made yet
        std::free(folder);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return full + ".lock";
    }
    const std::string folder = std::string(runtime) + "/korvane";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return full + ".lock";
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(full)));
    return folder + "/" + BaseOf(full) + "-" + hash + ".lock";
}

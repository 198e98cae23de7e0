/*
 * Opens, reads, writes, locks and renames files through Linux system calls. A descriptor from open
 * or mkostemp belongs to one File until Close, and a call that reports failure leaves the reason
 * in errno, so callers must read errno before their next call. The path functions work without a
 * File, yet both ways fill FileInfo through the same conversion, which lets a caller check that a
 * name still leads to the file it holds open. For a replacement to survive a crash, the order is
 * Sync on the new file, RenameOver, then SyncFolder.
 */
#include "files/PlatformFile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileInfo InfoOf(const struct stat& s) {
    FileInfo info;
    info.regular = S_ISREG(s.st_mode);
    info.symlink = S_ISLNK(s.st_mode);
    info.size = static_cast<std::uint64_t>(s.st_size);
    info.device = static_cast<std::uint64_t>(s.st_dev);
    info.index = static_cast<std::uint64_t>(s.st_ino);
    info.links = static_cast<std::uint32_t>(s.st_nlink);
    // Read-only means nobody has a write bit: 0444 counts, 0464 does not because the group may
    // write.
    info.readOnly = (s.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits, so 0100644
    // becomes 0644, ready for fchmod.
    info.mode = static_cast<std::uint32_t>(s.st_mode & 07777);
    info.owner = static_cast<std::uint32_t>(s.st_uid);
    info.group = static_cast<std::uint32_t>(s.st_gid);
    return info;
}

// The process's umask without changing it (umask() would, for every thread, for a moment).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0) {
            // The value is octal text after a tab, which strtoul skips: "0022" gives 022.
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    // Without a readable Umask line the common 022 is assumed, which makes new files 0644.
    return 022;
}

} // namespace

File File::Open(const std::string& path, Access access, OpenOptions options) {
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= access == Access::Read     ? O_RDONLY
             : access == Access::Append ? O_WRONLY | O_APPEND
                                        : O_RDWR;
    flags |= (options.create ? O_CREAT : 0) | (options.truncate ? O_TRUNC : 0) |
             (options.noFollow ? O_NOFOLLOW : 0);
    // A failed open returns -1, which is kNone, so the File simply reports that it is not open.
    return File(::open(path.c_str(), flags, 0666));
}

File File::CreateNew(const std::string& prefix, std::string& name) {
    std::string pattern = prefix + "XXXXXX";
    // mkostemp fills in the six X's in place and creates the file with mode 0600, so it stays
    // private until TakePermissions widens it.
    const int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (fd >= 0) {
        name = pattern;
    }
    return File(fd);
}

bool File::Close() {
    if (handle_ == kNone) {
        return true;
    }
    const bool ok = ::close(handle_) == 0;
    // Forgotten even after an error: Linux has released the descriptor by then, and a second close
    // could hit a file opened since under the same number.
    handle_ = kNone;
    return ok;
}

bool File::Info(FileInfo& info) const {
    struct stat s {};
    if (::fstat(handle_, &s) != 0) {
        return false;
    }
    info = InfoOf(s);
    return true;
}

bool File::ReadAt(char* data, std::size_t size, std::uint64_t offset) const {
    while (size > 0) {
        const ssize_t got = ::pread(handle_, data, size, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The end of the file is no error to pread, which leaves errno alone, so EIO is set here.
        if (got == 0) {
            errno = EIO;
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A short write goes on where it stopped: of 10 bytes at offset 100, 4 written leave 6 for offset
// 104. The file must not be open for Access::Append, since Linux then appends whatever the offset.
bool File::WriteAt(const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(handle_, data, size, static_cast<off_t>(offset));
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
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

long long File::Read(char* data, std::size_t size) {
    while (true) {
        const ssize_t got = ::read(handle_, data, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Only an interrupted call is repeated; a count below `size` is returned as it is, and the caller
// has to write the rest.
long long File::Write(const char* data, std::size_t size) {
    while (true) {
        const ssize_t written = ::write(handle_, data, size);
        if (written >= 0 || errno != EINTR) {
            return written;
        }
    }
}

bool File::Sync() {
    return ::fsync(handle_) == 0;
}

bool File::SyncData() {
    return ::fdatasync(handle_) == 0;
}

bool File::Truncate(std::uint64_t size) {
    return ::ftruncate(handle_, static_cast<off_t>(size)) == 0;
}

bool File::Reserve(std::uint64_t size) {
    // errno is looked at only when fallocate failed. A size of 0 fails with EINVAL, so callers
    // must ask for at least one byte.
    return ::fallocate(handle_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
           errno == EOPNOTSUPP || errno == ENOSYS;
}

bool File::Lock(bool wait) {
    while (::flock(handle_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool File::TakePermissions(const FileInfo* replaced) {
    // fchmod ignores the umask, so it is taken off by hand: 0666 with umask 022 gives 0644.
    const bool ok =
        ::fchmod(handle_, replaced != nullptr ? replaced->mode : (0666 & ~CurrentUmask())) == 0;
    if (replaced != nullptr && ::fchown(handle_, replaced->owner, replaced->group) != 0) {
        // Only root can give a file away; otherwise the new file is ours, as before.
    }
    return ok;
}

bool PathInfo(const std::string& path, FileInfo& info, bool followLinks) {
    struct stat s {};
    if ((followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s)) != 0) {
        return false;
    }
    info = InfoOf(s);
    return true;
}

std::string LinkTarget(const std::string& path) {
    FileInfo info;
    if (PathInfo(path, info, false) && info.symlink) {
        // realpath fails for a link that leads nowhere, and the link's own path is returned then.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

bool MayWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
    // rename is one step only within one file system and fails with EXDEV across two, so `from`
    // belongs beside `to`.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool AddName(const std::string& existing, const std::string& name) {
    // Both names lead to the same file afterwards; removing the first one is left to the caller.
    return ::link(existing.c_str(), name.c_str()) == 0;
}

// A rename is on the disk only once the folder is.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

std::string FullPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    // A file not made yet ends up here too, as realpath needs every part of the path to exist.
    if (real == nullptr) {
        return {};
    }
    std::string full = real;
    std::free(real);
    return full;
}

bool MakePrivateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0;
}

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

bool IsNoNewFileError(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT ||
           error == EMLINK;
}

} // namespace platform

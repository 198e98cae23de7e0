#include "files/PlatformFile.h"

#include "text/WideText.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>

namespace platform {

namespace {

// False with errno set from the thread's last Win32 error.
bool Failed(DWORD code = ::GetLastError()) {
    errno = ErrnoFromSystemError(code);
    return false;
}

// The lock is on one byte far past any content: Windows locks are mandatory, and a lock on the
// content itself would stop other handles from reading the file.
constexpr DWORD kLockOffsetHigh = 0x40000000;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// One call moves at most this much, so the count fits a DWORD.
constexpr std::size_t kChunk = 1u << 30;

FileInfo InfoOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& data) {
    FileInfo info;
    info.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                   ::GetFileType(handle) == FILE_TYPE_DISK;
    info.symlink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.device = data.dwVolumeSerialNumber;
    info.index = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.links = data.nNumberOfLinks;
    info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return info;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

File File::Open(const std::string& path, Access access, OpenOptions options) {
    const DWORD desired = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = options.create     ? (options.truncate ? CREATE_ALWAYS : OPEN_ALWAYS)
                              : options.truncate ? TRUNCATE_EXISTING
                                                 : OPEN_EXISTING;
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (options.noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const std::wstring wide = WideFromUtf8(path);
    HANDLE handle =
        ::CreateFileW(wide.c_str(), desired, kShareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        // Windows says "access denied" for a folder; tell it as POSIX does.
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        } else {
            Failed(error);
        }
        return File();
    }
    return File(handle, access == Access::Append);
}

File File::CreateNew(const std::string& prefix, std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    std::mt19937 random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              ::GetCurrentProcessId() ^ (counter++ << 20)));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i) {
            candidate += kLetters[random() % (sizeof kLetters - 1)];
        }
        HANDLE handle =
            ::CreateFileW(WideFromUtf8(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            name = candidate;
            return File(handle);
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            Failed(error);
            return File();
        }
    }
    errno = EEXIST;
    return File();
}

bool File::Close() {
    if (handle_ == kNone) {
        return true;
    }
    const bool ok = ::CloseHandle(handle_) != 0;
    handle_ = kNone;
    return ok;
}

bool File::Info(FileInfo& info) const {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle_, &data)) {
        return Failed();
    }
    info = InfoOf(handle_, data);
    // A deleted file that is still open keeps its name on Windows until it is closed: it has
    // no name of its own any more, as on POSIX.
    FILE_STANDARD_INFO standard{};
    if (::GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending) {
        info.links = 0;
    }
    return true;
}

bool File::ReadAt(char* data, std::size_t size, std::uint64_t offset) const {
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(size < kChunk ? size : kChunk);
        if (!::ReadFile(handle_, data, ask, &got, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                errno = EIO;
                return false;
            }
            return Failed(error);
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool File::WriteAt(const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        const DWORD ask = static_cast<DWORD>(size < kChunk ? size : kChunk);
        if (!::WriteFile(handle_, data, ask, &written, &at)) {
            return Failed();
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

long long File::Read(char* data, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(handle_, data, static_cast<DWORD>(size < kChunk ? size : kChunk), &got,
                    nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
            return 0;
        }
        Failed(error);
        return -1;
    }
    return got;
}

long long File::Write(const char* data, std::size_t size) {
    DWORD written = 0;
    // Offset all ones: at the end of the file as it is at the moment of the write, as O_APPEND.
    OVERLAPPED end = At(~std::uint64_t{0});
    if (!::WriteFile(handle_, data, static_cast<DWORD>(size < kChunk ? size : kChunk), &written,
                     append_ ? &end : nullptr)) {
        Failed();
        return -1;
    }
    return written;
}

bool File::Sync() {
    return ::FlushFileBuffers(handle_) != 0 || Failed();
}

bool File::SyncData() {
    return Sync();
}

bool File::Truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) != 0 ||
           Failed();
}

bool File::Reserve(std::uint64_t size) {
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFileInformationByHandle(handle_, FileAllocationInfo, &room, sizeof room)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL) || Failed(error);
}

bool File::Lock(bool wait) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (::LockFileEx(handle_, flags, 0, 1, 0, &at)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return false;
    }
    return Failed(error);
}

bool File::TakePermissions(const FileInfo*) {
    // A new file gets the folder's inherited permissions, as any file made there does.
    return true;
}

bool PathInfo(const std::string& path, FileInfo& info, bool followLinks) {
    // No access asked for: only the file's attributes, whoever else has it open.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(WideFromUtf8(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Failed();
    }
    BY_HANDLE_FILE_INFORMATION data{};
    const bool ok = ::GetFileInformationByHandle(handle, &data) != 0;
    const DWORD error = ::GetLastError();
    if (ok) {
        info = InfoOf(handle, data);
    }
    ::CloseHandle(handle);
    return ok || Failed(error);
}

std::string LinkTarget(const std::string& path) {
    FileInfo info;
    if (!PathInfo(path, info, false) || !info.symlink) {
        return path;
    }
    HANDLE handle = ::CreateFileW(WideFromUtf8(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return path;
    }
    wchar_t buffer[32768];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, 32768, FILE_NAME_NORMALIZED);
    ::CloseHandle(handle);
    if (length == 0 || length >= 32768) {
        return path;
    }
    std::wstring target(buffer, length);
    if (target.compare(0, 4, L"\\\\?\\") == 0) {
        target.erase(0, 4);
    }
    return Utf8FromWide(target);
}

bool MayWrite(const std::string&) {
    // What the folder's permissions allow is told by the write itself.
    return true;
}

bool RenameOver(const std::string& from, const std::string& to) {
    const std::wstring source = WideFromUtf8(from), target = WideFromUtf8(to);
    // A virus scanner or an indexer holds a new file for a moment; a program that has the file
    // open without letting others delete it holds it for as long as it likes.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return Failed(error);
        }
        if (attempt == 10) {
            FileInfo info;
            // The file is there but cannot be replaced: in use.
            if (PathInfo(to, info, true) && info.regular) {
                errno = EBUSY;
                return false;
            }
            return Failed(error);
        }
        ::Sleep(20);
    }
}

bool RemoveFile(const std::string& path) {
    return ::DeleteFileW(WideFromUtf8(path).c_str()) != 0 || Failed();
}

bool AddName(const std::string& existing, const std::string& name) {
    const std::wstring source = WideFromUtf8(existing), target = WideFromUtf8(name);
    if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return Failed(error);
    }
    // A file system without hard links (FAT): a rename that never replaces does as well.
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0 || Failed();
}

void SyncFolder(const std::string&) {
    // Renames are written through (MOVEFILE_WRITE_THROUGH); a folder cannot be flushed.
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = Utf8FromWide(entry.cFileName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

std::string FullPath(const std::string& path) {
    FileInfo info;
    if (!PathInfo(path, info, true)) {
        return {};
    }
    wchar_t buffer[32768];
    const DWORD length = ::GetFullPathNameW(WideFromUtf8(path).c_str(), 32768, buffer, nullptr);
    if (length == 0 || length >= 32768) {
        return {};
    }
    return Utf8FromWide(buffer, length);
}

bool MakePrivateFolder(const std::string& path) {
    // The user's own folders on Windows are closed to other users already.
    return ::CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) != 0 || Failed();
}

long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

bool IsNoNewFileError(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC;
}

} // namespace platform

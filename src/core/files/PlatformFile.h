#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The operating system's file calls that the safe writes and the log file make, behind one small
// interface: PlatformFilePosix.cpp on Linux, PlatformFileWin.cpp on Windows (wide-character
// paths, so UTF-8 names are kept). Every failure returns false (or a File that is not open) with
// errno set to the nearest POSIX error, so the callers' logic and their messages are the same on
// both.
namespace platform {

#ifdef _WIN32
constexpr const char kPathSeparators[] = "/\\";
#else
constexpr const char kPathSeparators[] = "/";
#endif

struct FileInfo {
    bool regular = false;
    bool symlink = false; // only from PathInfo without following links
    std::uint64_t size = 0;
    // Which file it is: equal for two names or two open handles of one file.
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint32_t links = 1;
    // Read-only by its mode bits (root honours them too) or its read-only attribute.
    bool readOnly = false;
    // POSIX: what a replacement carries over.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;

    bool SameFileAs(const FileInfo& other) const {
        return device == other.device && index == other.index;
    }
};

enum class Access { Read, ReadWrite, Append };

struct OpenOptions {
    bool create = false;   // make a missing file (readable and writable by everyone the umask lets)
    bool truncate = false; // cut an existing one to nothing
    bool noFollow = false; // refuse a symbolic link in the last place of the path
};

// One open file. Opened without blocking (a pipe or device in a file's place is not waited on)
// and not inherited by child processes; on Windows shared for reading, writing and deleting, so
// that a rotation or a replace by another program still works while it is open.
class File final {
  public:
    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept : handle_(other.handle_), append_(other.append_) {
        other.handle_ = kNone;
    }
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            append_ = other.append_;
            other.handle_ = kNone;
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    static File Open(const std::string& path, Access access, OpenOptions options = {});
    // A new file named `prefix` and six characters of its own, which no other file had.
    static File CreateNew(const std::string& prefix, std::string& name);

    bool IsOpen() const { return handle_ != kNone; }
    // Closes now; false when the close reported an error (a delayed write error, for one).
    bool Close();

    bool Info(FileInfo& info) const;
    // Exactly `size` bytes at `offset`, or false (EIO when the file ends first).
    bool ReadAt(char* data, std::size_t size, std::uint64_t offset) const;
    bool WriteAt(const char* data, std::size_t size, std::uint64_t offset);
    // The next bytes from the current position: the count read, 0 at the end, -1 on an error.
    long long Read(char* data, std::size_t size);
    // At the current position (at the end for Access::Append): the count written, -1 on an error.
    long long Write(const char* data, std::size_t size);
    // The content and the size on the disk.
    bool Sync();
    // The content on the disk (and the size where needed to read it back), cheaper than Sync.
    bool SyncData();
    bool Truncate(std::uint64_t size);
    // Room on the disk for `size` bytes without changing the file's size, so that a full disk
    // fails here; true where the system cannot reserve room ahead.
    bool Reserve(std::uint64_t size);
    // An exclusive lock on the whole file, held until it is closed or this process ends however
    // it ends. Without `wait`, false (EWOULDBLOCK) when another holder has it.
    bool Lock(bool wait);
    // Gives a new file the permissions of the file it replaces, or (without one) those a new file
    // gets; the owner too where this process may set it.
    bool TakePermissions(const FileInfo* replaced);

  private:
#ifdef _WIN32
    using Handle = void*;
    static constexpr Handle kNone = nullptr; // never a file handle
#else
    using Handle = int;
    static constexpr Handle kNone = -1;
#endif
    explicit File(Handle handle, bool append = false) : handle_(handle), append_(append) {}
    Handle handle_ = kNone;
    bool append_ = false; // every write goes to the end (Windows has no such open flag)
};

// What `path` names, looked at without opening it for reading or writing. False with ENOENT when
// nothing is there.
bool PathInfo(const std::string& path, FileInfo& info, bool followLinks);
// The file a symbolic link at `path` leads to, or `path` itself when it is not one.
std::string LinkTarget(const std::string& path);
// Whether this process may write the file (its permissions, not its read-only mode bits).
bool MayWrite(const std::string& path);
// Puts `from` in the place of `to` in one step, replacing a file there; on the disk when it
// returns true.
bool RenameOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// A second name for `existing`; fails with EEXIST when `name` is taken, never replacing it.
bool AddName(const std::string& existing, const std::string& name);
// Puts the folder's entries (names and renames in it) on the disk where the system needs that.
void SyncFolder(const std::string& folder);
// The names in `folder`, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);
// The absolute path of an existing file or folder with every link resolved; empty when there is
// none.
std::string FullPath(const std::string& path);
// Makes a folder only this user may enter. False with errno set (EEXIST when it exists).
bool MakePrivateFolder(const std::string& path);
long CurrentProcessId();
// Whether a failure to make a new file means the folder takes none (no permission, no free
// inode, quota) rather than a fault of the file itself.
bool IsNoNewFileError(int error);

} // namespace platform

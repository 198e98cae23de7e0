#include "settings/Settings.h"

#include "json/JsonConvert.h"
#include "json/JsonText.h"

#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A log file larger than this is no longer a log anyone reads; the bound also keeps the value
// well clear of the 32-bit edge for whoever computes with it.
constexpr std::int32_t kMaxFileSizeLimit = 1073741824;
// The defaults are the members' initialisers in the class; this copy is where reading takes them.
const Settings kDefaults;

const Json::Value& NullValue() {
    static const Json::Value null;
    return null;
}

// The member `key` of `object`, or null when it is absent. A member that is not an object counts
// as absent where an object is expected, so callers pass an object or null.
const Json::Value* Member(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::strlen(key));
}

const Json::Value& ObjectMember(const Json::Value& root, const char* key) {
    const Json::Value* value = Member(root, key);
    return value != nullptr && value->isObject() ? *value : NullValue();
}

std::int32_t ReadInt(const Json::Value& object, const char* key, std::int32_t defaultValue) {
    const Json::Value* value = Member(object, key);
    return value != nullptr ? JsonAsInt(*value) : defaultValue;
}

bool ReadBool(const Json::Value& object, const char* key, bool defaultValue) {
    const Json::Value* value = Member(object, key);
    return value != nullptr ? JsonAsBool(*value) : defaultValue;
}

// Window positions are computed in 64 bits (a position near the 32-bit edge plus a width must
// not overflow) and brought back into range for absurd screen sizes.
std::int32_t ToInt32(long long value) {
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// The whole file as bytes; a missing or unreadable file gives an empty text.
std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Only when no file can be made beside the target: cuts the target and writes it directly.
bool WriteInPlace(const std::string& fileName, const std::string& text) {
    std::FILE* file = std::fopen(fileName.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return written && flushed && closed;
}

// Creates "<target>.tmp-XXXXXX" exclusively with mode 0666, so the umask applies as it would to
// a freshly created settings file. Returns the descriptor, or -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& tempName) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= static_cast<unsigned long long>(::getpid()) << 32;
    for (int attempt = 0; attempt < 64; ++attempt) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        std::string name = target + ".tmp-";
        unsigned long long bits = seed >> 16;
        for (int i = 0; i < 6; ++i) {
            name += kDigits[bits % 36];
            bits /= 36;
        }
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempName = name;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) {
            return -1;
        }
    }
    return -1;
}

// Writes `text` to `fileName` so that a reader sees either the old or the new file, never a
// cut one: a temporary file beside it, flushed to disk, then renamed over it. A read-only
// existing file is left alone. Returns false on any failure.
bool ReplaceFile(const std::string& fileName, const std::string& text) {
    std::string target = fileName;
    struct stat info {};
    // Replace what a link points at, not the link itself.
    if (::lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(fileName.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists) {
        // access() alone says "writable" to root for any file; the mode bits tell what the user
        // who made the file read-only meant.
        if (::access(target.c_str(), W_OK) != 0 ||
            (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            return WriteInPlace(target, text); // a device or pipe is written, not replaced
        }
    }

    std::string tempName;
    const int fd = CreateTemporaryBeside(target, tempName);
    if (fd < 0) {
        return WriteInPlace(target, text);
    }
    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd, info.st_mode & 07777) == 0;
        // Keep the owner where allowed (only root can give a file away); otherwise it is ours.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
            // not fatal
        }
    }
    ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempName.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempName.c_str());
    }
    return ok;
}

} // namespace

void Settings::SetDefaults() {
    UdpClientConf kept = std::move(udpClient);
    *this = kDefaults;
    udpClient = std::move(kept);
}

int Settings::Read(const std::string& fileName, ScreenSize screen) {
    SetDefaults();
    const std::string text = ReadWholeFile(fileName);

    Json::Value root;
    try {
        Json::Reader reader;
        if (!reader.parse(text, root, true)) {
            return 2;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return 2; // the reader refuses too deep a nesting by throwing
    }
    if (!root.isObject()) {
        return 2;
    }

    const long long width = screen.width;
    const long long height = static_cast<long long>(screen.height) - 32;
    try {
        const Json::Value& frmMain = ObjectMember(root, "frmMain");
        AppWidth = ReadInt(frmMain, "AppWidth", kDefaults.AppWidth);
        AppHeight = ReadInt(frmMain, "AppHeight", kDefaults.AppHeight);
        if (AppWidth < 250 || AppWidth > width + 20) {
            AppWidth = 250;
        }
        if (AppHeight < 200 || AppHeight > height + 20) {
            AppHeight = 200;
        }
        AppPositionX = ReadInt(frmMain, "AppPositionX", kDefaults.AppPositionX);
        AppPositionY = ReadInt(frmMain, "AppPositionY", kDefaults.AppPositionY);
        if (AppPositionX < 0) {
            AppPositionX = 0;
        }
        if (AppPositionY < 0) {
            AppPositionY = 0;
        }
        if (static_cast<long long>(AppPositionX) + AppWidth > width) {
            AppPositionX = ToInt32(width - AppWidth);
        }
        if (static_cast<long long>(AppPositionY) + AppHeight > height) {
            AppPositionY = ToInt32(height - AppHeight);
        }
        Maximized = ReadBool(frmMain, "Maximized", kDefaults.Maximized);
        AlwaysOnTop = ReadBool(frmMain, "AlwaysOnTop", kDefaults.AlwaysOnTop);

        const Json::Value& logging = ObjectMember(root, "Logging");
        LogToFile = ReadBool(logging, "LogToFile", kDefaults.LogToFile);
        Flush = ReadBool(logging, "Flush", Flush);
        MaxFileSize = ReadInt(logging, "MaxFileSize", MaxFileSize);
        if (MaxFileSize < 0 || MaxFileSize > kMaxFileSizeLimit) {
            MaxFileSize = kDefaults.MaxFileSize;
        }
        // A negative line count has no meaning as a capacity; the default stays.
        const std::int32_t maxLines =
            ReadInt(logging, "MaxUiLogLines", static_cast<std::int32_t>(kDefaults.MaxUiLogLines));
        if (maxLines >= 0) {
            MaxUiLogLines = static_cast<std::uint32_t>(maxLines);
        }

        const Json::Value* udp = Member(root, "udpClient");
        udpClient.FromJson(udp != nullptr ? *udp : NullValue());
    } catch (const Json::Exception&) {
        return 1;
    }
    return 0;
}

std::string Settings::ToText() const {
    Json::Value root(Json::objectValue);
    Json::Value& frmMain = root["frmMain"];
    frmMain["AppWidth"] = static_cast<Json::Int>(AppWidth);
    frmMain["AppHeight"] = static_cast<Json::Int>(AppHeight);
    frmMain["AppPositionX"] = static_cast<Json::Int>(AppPositionX);
    frmMain["AppPositionY"] = static_cast<Json::Int>(AppPositionY);
    frmMain["Maximized"] = Maximized;
    frmMain["AlwaysOnTop"] = AlwaysOnTop;
    Json::Value& logging = root["Logging"];
    logging["LogToFile"] = LogToFile;
    logging["Flush"] = Flush;
    logging["MaxFileSize"] = static_cast<Json::Int>(MaxFileSize);
    logging["MaxUiLogLines"] = static_cast<Json::UInt>(MaxUiLogLines);
    udpClient.ToJson(root["udpClient"]);
    // The StyledWriter layout, with 8-bit text that is not UTF-8 kept byte for byte.
    return StyledJsonText(root);
}

int Settings::Write(const std::string& fileName) const {
    std::string text;
    try {
        text = ToText();
    } catch (const std::exception&) {
        return 1;
    }
    return ReplaceFile(fileName, text) ? 0 : 1;
}

bool Settings::operator==(const Settings& other) const {
    return AppPositionX == other.AppPositionX && AppPositionY == other.AppPositionY &&
           AppHeight == other.AppHeight && AppWidth == other.AppWidth &&
           Maximized == other.Maximized && AlwaysOnTop == other.AlwaysOnTop &&
           LogToFile == other.LogToFile && Flush == other.Flush &&
           MaxFileSize == other.MaxFileSize && MaxUiLogLines == other.MaxUiLogLines &&
           udpClient == other.udpClient;
}

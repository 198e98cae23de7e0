#include "settings/Settings.h"

#include "files/SafeFile.h"
#include "json/JsonConvert.h"
#include "json/JsonText.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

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

// Which key of which group is being read, so that a value that does not convert can be named.
struct ReadPosition {
    const char* group = nullptr;
    const char* key = nullptr;
    const Json::Value* value = nullptr;
};

std::int32_t ReadInt(const Json::Value& object, const char* key, std::int32_t defaultValue,
                     ReadPosition& at) {
    const Json::Value* value = Member(object, key);
    at.key = key;
    at.value = value;
    return value != nullptr ? JsonAsInt(*value) : defaultValue;
}

// The first key of the "udpClient" object whose value does not convert, in the order
// UdpClientConf::FromJson reads them (asBool converts everything).
void FindUnconvertibleUdpKey(const Json::Value& udp, ReadPosition& at) {
    enum Kind { Text, Int, UInt };
    static const struct {
        const char* key;
        Kind kind;
    } kKeys[] = {{"bindAddress", Text},
                 {"address", Text},
                 {"port", Int},
                 {"dataText", Text},
                 {"sendIntervalMin", UInt},
                 {"sendIntervalMax", UInt},
                 {"datagramsPerTickMin", UInt},
                 {"datagramsPerTickMax", UInt},
                 {"sendType", Int}};
    for (const auto& k : kKeys) {
        const Json::Value* value = Member(udp, k.key);
        if (value == nullptr) {
            continue;
        }
        try {
            if (k.kind == Text) {
                JsonAsString(*value);
            } else if (k.kind == Int) {
                JsonAsInt(*value);
            } else {
                JsonAsUInt(*value);
            }
        } catch (const Json::Exception&) {
            at.key = k.key;
            at.value = value;
            return;
        }
    }
}

int LineOf(const std::string& text, std::ptrdiff_t offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) {
        return 0;
    }
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// "line 3, column 14" for the byte at `offset`.
std::string PlaceOf(const std::string& text, std::ptrdiff_t offset) {
    const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset));
    // The column counts from 1: the distance from the line feed before the offset.
    const std::size_t lineFeed =
        at == 0 ? std::string::npos : text.rfind('\n', std::min(at, text.size()) - 1);
    const std::size_t column = lineFeed == std::string::npos ? at + 1 : at - lineFeed;
    return "line " + std::to_string(LineOf(text, offset)) + ", column " + std::to_string(column);
}

// "line 3, column 14: Missing ',' or '}' in object declaration" for the first error the reader
// reports.
std::string DescribeParseError(const Json::Reader& reader, const std::string& text) {
    const std::vector<Json::Reader::StructuredError> errors = reader.getStructuredErrors();
    if (errors.empty()) {
        return "the text is not a JSON document";
    }
    const Json::Reader::StructuredError& first = errors.front();
    return PlaceOf(text, first.offset_start) + ": " + first.message;
}

// JsonCpp tells a failed allocation of a string as its own error, not as std::bad_alloc.
bool IsOutOfMemory(const std::exception& e) {
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
           std::strstr(e.what(), "Failed to allocate") != nullptr;
}

// The reader gives up on arrays and objects nested deeper than this, by throwing without a place.
constexpr int kDeepestNesting = 1000;

// Where `text` first opens an array or object deeper than kDeepestNesting levels (outside
// strings and comments), or npos.
std::size_t TooDeepAt(const std::string& text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? i : i + 1;
        } else if (c == '[' || c == '{') {
            if (++depth > kDeepestNesting) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
        if (i == std::string::npos) {
            break;
        }
    }
    return std::string::npos;
}

} // namespace

void Settings::SetDefaults() {
    UdpClientConf kept = std::move(udpClient);
    *this = kDefaults;
    udpClient = std::move(kept);
}

int Settings::Read(const std::string& fileName, ScreenSize screen) {
    std::string text;
    ReadRegularFile(fileName, text); // a missing or unreadable file gives an empty text
    return ReadText(text, screen);
}

int Settings::ReadText(const std::string& text, ScreenSize screen, std::string* notRead) {
    SetDefaults();
    auto tell = [notRead](std::string what) {
        if (notRead != nullptr) {
            *notRead = std::move(what);
        }
    };

    Json::Value root;
    try {
        Json::Reader reader;
        // From the text in place: parse(std::string) would first copy it whole.
        if (!reader.parse(text.data(), text.data() + text.size(), root, true)) {
            tell(text.empty() ? "the file is empty" : DescribeParseError(reader, text));
            return 2;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (IsOutOfMemory(e)) {
            throw std::bad_alloc(); // not the file's fault: it was not read at all
        }
        // The reader refuses too deep a nesting by throwing, without saying where.
        const std::size_t deep = TooDeepAt(text);
        tell(deep == std::string::npos ? std::string(e.what())
                                       : PlaceOf(text, static_cast<std::ptrdiff_t>(deep)) +
                                             ": arrays and objects nested "
                                             "more than " +
                                             std::to_string(kDeepestNesting) + " levels deep");
        return 2;
    } catch (...) {
        tell("the JSON reader gave up");
        return 2;
    }
    if (!root.isObject()) {
        tell("the document is not a JSON object");
        return 2;
    }

    const long long width = screen.width;
    const long long height = static_cast<long long>(screen.height) - 32;
    ReadPosition at;
    try {
        at.group = "frmMain";
        const Json::Value& frmMain = ObjectMember(root, "frmMain");
        AppWidth = ReadInt(frmMain, "AppWidth", kDefaults.AppWidth, at);
        AppHeight = ReadInt(frmMain, "AppHeight", kDefaults.AppHeight, at);
        if (AppWidth < 250 || AppWidth > width + 20) {
            AppWidth = 250;
        }
        if (AppHeight < 200 || AppHeight > height + 20) {
            AppHeight = 200;
        }
        AppPositionX = ReadInt(frmMain, "AppPositionX", kDefaults.AppPositionX, at);
        AppPositionY = ReadInt(frmMain, "AppPositionY", kDefaults.AppPositionY, at);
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

        at.group = "Logging";
        const Json::Value& logging = ObjectMember(root, "Logging");
        LogToFile = ReadBool(logging, "LogToFile", kDefaults.LogToFile);
        Flush = ReadBool(logging, "Flush", Flush);
        MaxFileSize = ReadInt(logging, "MaxFileSize", MaxFileSize, at);
        if (MaxFileSize < 0 || MaxFileSize > kMaxFileSizeLimit) {
            MaxFileSize = kDefaults.MaxFileSize;
        }
        // A negative line count has no meaning as a capacity; the default stays.
        const std::int32_t maxLines = ReadInt(
            logging, "MaxUiLogLines", static_cast<std::int32_t>(kDefaults.MaxUiLogLines), at);
        if (maxLines >= 0) {
            MaxUiLogLines = static_cast<std::uint32_t>(maxLines);
        }

        at.group = "udpClient";
        at.key = nullptr;
        const Json::Value* udp = Member(root, "udpClient");
        udpClient.FromJson(udp != nullptr ? *udp : NullValue());
    } catch (const Json::Exception& e) {
        if (notRead != nullptr) {
            if (at.key == nullptr && std::strcmp(at.group, "udpClient") == 0) {
                FindUnconvertibleUdpKey(*Member(root, "udpClient"), at);
            }
            std::string what = std::string("\"") + (at.key != nullptr ? at.key : "?") + "\" in \"" +
                               at.group + "\"";
            if (at.value != nullptr && at.value->getOffsetStart() > 0) {
                what += " (line " + std::to_string(LineOf(text, at.value->getOffsetStart())) + ")";
            }
            what += ": ";
            what += e.what();
            *notRead = what;
        }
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
    Json::Value& udp = root["udpClient"];
    udpClient.ToJson(udp);
    // The StyledWriter layout, with 8-bit text that is not UTF-8 kept byte for byte. The payload
    // text goes into the document text once, not through copies in the value and the writer.
    return StyledJsonTextWithString(root, udp["dataText"], udpClient.dataText);
}

int Settings::Write(const std::string& fileName, std::string* error) const {
    std::string text;
    try {
        text = ToText();
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = IsOutOfMemory(e)
                         ? "not enough memory to build the settings document; the "
                           "file was left as it is"
                         : std::string("cannot build the settings document: ") + e.what();
        }
        return 1;
    }
    FileResult result = WriteFileSafely(fileName, text);
    if (!result.ok && error != nullptr) {
        *error = std::move(result.error);
    }
    return result.ok ? 0 : 1;
}

bool Settings::operator==(const Settings& other) const {
    return AppPositionX == other.AppPositionX && AppPositionY == other.AppPositionY &&
           AppHeight == other.AppHeight && AppWidth == other.AppWidth &&
           Maximized == other.Maximized && AlwaysOnTop == other.AlwaysOnTop &&
           LogToFile == other.LogToFile && Flush == other.Flush &&
           MaxFileSize == other.MaxFileSize && MaxUiLogLines == other.MaxUiLogLines &&
           udpClient == other.udpClient;
}

#include "settings/Settings.h"

#include "files/SafeFile.h"
#include "json/JsonSchema.h"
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

using Key = JsonKey<Settings, ScreenSize>;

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

// The screen's width, and its height less room for a task bar.
long long UsableWidth(const ScreenSize& screen) {
    return screen.width;
}
long long UsableHeight(const ScreenSize& screen) {
    return static_cast<long long>(screen.height) - 32;
}

// A size the screen cannot show becomes the smallest window, not the default one. Runs once
// both sizes are read, so a failure at the height leaves the width as it was read.
void FitWindowSize(Settings& s, const ScreenSize& screen) {
    if (s.AppWidth < 250 || s.AppWidth > UsableWidth(screen) + 20) {
        s.AppWidth = 250;
    }
    if (s.AppHeight < 200 || s.AppHeight > UsableHeight(screen) + 20) {
        s.AppHeight = 200;
    }
}

// The window's corner on the screen, then pulled back so the window ends on it; a window wider
// or taller than the screen (by at most 20) thus starts up to 20 pixels off it.
void FitWindowPosition(Settings& s, const ScreenSize& screen) {
    if (s.AppPositionX < 0) {
        s.AppPositionX = 0;
    }
    if (s.AppPositionY < 0) {
        s.AppPositionY = 0;
    }
    if (static_cast<long long>(s.AppPositionX) + s.AppWidth > UsableWidth(screen)) {
        s.AppPositionX = ToInt32(UsableWidth(screen) - s.AppWidth);
    }
    if (static_cast<long long>(s.AppPositionY) + s.AppHeight > UsableHeight(screen)) {
        s.AppPositionY = ToInt32(UsableHeight(screen) - s.AppHeight);
    }
}

// The statistics window's size, when the screen can show it, else its default; its place on the
// screen, else not placed (centred when it opens).
void FitStatisticsWindow(Settings& s, const ScreenSize& screen) {
    if (s.StatisticsWidth < 320 || s.StatisticsWidth > UsableWidth(screen) + 20) {
        s.StatisticsWidth = 640;
    }
    if (s.StatisticsHeight < 300 || s.StatisticsHeight > UsableHeight(screen) + 20) {
        s.StatisticsHeight = 620;
    }
    const bool placed = s.StatisticsPositionX != -1 || s.StatisticsPositionY != -1;
    if (placed && (s.StatisticsPositionX < 0 || s.StatisticsPositionY < 0 ||
                   s.StatisticsPositionX + 0LL + s.StatisticsWidth > UsableWidth(screen) + 20 ||
                   s.StatisticsPositionY + 0LL + s.StatisticsHeight > UsableHeight(screen) + 20)) {
        s.StatisticsPositionX = s.StatisticsPositionY = -1;
    }
}

// The keys of the "frmMain", "Logging" and "frmStatistics" objects, in the order they are read: a
// value that does not convert stops the reading there. "udpClient" is UdpClientConf's table. A
// function, not a global, so that the settings object built during static initialisation finds it
// built.
const std::vector<Key>& Keys() {
    using S = Settings;
    using T = JsonType;
    using O = OutOfBounds;
    constexpr const char* f = "frmMain";
    constexpr const char* l = "Logging";
    constexpr const char* st = "frmStatistics";
    constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
    // clang-format off
    static const std::vector<Key> keys{
        // group, name,      field,             read as, written, default,
        //     bounds, then
        {f, "AppWidth",      &S::AppWidth,      T::Int,  T::Int,  350},
        {f, "AppHeight",     &S::AppHeight,     T::Int,  T::Int,  300,
            {}, {FitWindowSize}},
        {f, "AppPositionX",  &S::AppPositionX,  T::Int,  T::Int,  30},
        {f, "AppPositionY",  &S::AppPositionY,  T::Int,  T::Int,  30,
            {}, {FitWindowPosition}},
        {f, "Maximized",     &S::Maximized,     T::Bool, T::Bool, false},
        {f, "AlwaysOnTop",   &S::AlwaysOnTop,   T::Bool, T::Bool, false},
        {l, "LogToFile",     &S::LogToFile,     T::Bool, T::Bool, false},
        {l, "Flush",         &S::Flush,         T::Bool, T::Bool, false},
        {l, "MaxFileSize",   &S::MaxFileSize,   T::Int,  T::Int,  10485760,
            Within(0, kMaxFileSizeLimit, O::Default)},
        // A negative line count has no meaning as a capacity; the default stays.
        {l, "MaxUiLogLines", &S::MaxUiLogLines, T::Int,  T::UInt, 5000u,
            Within(0, kIntMax, O::Keep)},
        {st, "StatisticsWidth",     &S::StatisticsWidth,     T::Int, T::Int, 640},
        {st, "StatisticsHeight",    &S::StatisticsHeight,    T::Int, T::Int, 620},
        {st, "StatisticsPositionX", &S::StatisticsPositionX, T::Int, T::Int, -1},
        {st, "StatisticsPositionY", &S::StatisticsPositionY, T::Int, T::Int, -1,
            {}, {FitStatisticsWindow}},
    };
    // clang-format on
    return keys;
}

const Json::Value& NullValue() {
    static const Json::Value null;
    return null;
}

// The member `key` of `root` when it is an object, else null: a group that is absent or not an
// object leaves every key of it as it is.
const Json::Value& ObjectMember(const Json::Value& root, const char* key) {
    const Json::Value* value = root.find(key, key + std::strlen(key));
    return value != nullptr && value->isObject() ? *value : NullValue();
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
    for (const Key& key : Keys()) {
        key.SetDefault(*this);
    }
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

    try {
        for (const Key& key : Keys()) {
            key.ReadFrom(ObjectMember(root, key.group), *this, screen);
        }
        udpClient.FromJson(ObjectMember(root, "udpClient"));
    } catch (const JsonKeyError& e) {
        if (IsOutOfMemory(e)) {
            throw std::bad_alloc(); // the file is not at fault
        }
        std::string what = std::string("\"") + e.key() + "\" in \"" + e.group() + "\"";
        if (e.offset() > 0) {
            what += " (line " + std::to_string(LineOf(text, e.offset())) + ")";
        }
        tell(what + ": " + e.what());
        return 1;
    } catch (const Json::Exception& e) {
        if (IsOutOfMemory(e)) {
            throw std::bad_alloc();
        }
        tell(e.what());
        return 1;
    }
    return 0;
}

std::string Settings::ToText() const {
    try {
        return DocumentText();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (IsOutOfMemory(e)) {
            throw std::bad_alloc(); // not JsonCpp's own words for it
        }
        throw;
    }
}

std::string Settings::DocumentText() const {
    Json::Value root(Json::objectValue);
    for (const Key& key : Keys()) {
        key.WriteTo(root[key.group], *this);
    }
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
    return SameKeys(Keys(), *this, other) && udpClient == other.udpClient;
}

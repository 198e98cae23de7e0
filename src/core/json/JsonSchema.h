#pragma once

#include <json/json.h>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

// A record kept in a JSON object, described once as a table of keys: each key's group, name,
// field, conversion on reading, JSON type written, default, bounds and the check that follows
// it. Reading, writing, defaults, equality and the error that names a key all go through the
// table, so a key is added with one row.

// The conversions of JsonConvert.h on reading, the JSON types on writing. WholeInt reads a JSON
// integer only (JsonAsWholeInt); another value (a flag, a real number, a text, null) fails to
// convert, which is told, without stopping the reading of the keys after it: it is for keys that
// the first files did not have, so that no stored file relies on the looser conversions; it is
// written as Int.
enum class JsonType { Bool, Int, UInt, Text, WholeInt };

// A field's value on its way between the record and the file: flags and numbers as a number,
// texts as a text.
struct JsonScalar {
    long long number = 0;
    std::string text;

    bool operator==(const JsonScalar& other) const {
        return number == other.number && text == other.text;
    }
};

// What reading does with a converted number outside [min, max].
enum class OutOfBounds {
    Keep,    // the field keeps the value it held
    Default, // the field takes the key's default
    Clamp,   // the field takes the nearer bound
};

struct JsonBounds {
    bool checked = false;
    long long min = 0;
    long long max = 0;
    OutOfBounds outside = OutOfBounds::Keep;
};

inline JsonBounds Within(long long min, long long max, OutOfBounds outside) {
    return JsonBounds{true, min, max, outside};
}

// A check across fields that runs after a key was read (present or not). `evenAfterFailure`:
// it also runs when the key's value failed to convert, before the failure goes on.
template <class Record, class Context> struct JsonCheck {
    void (*run)(Record&, const Context&) = nullptr;
    bool evenAfterFailure = false;
};

// The failure of a key's conversion: the conversion's message, and which key it was.
class JsonKeyError : public Json::LogicError {
  public:
    JsonKeyError(const std::string& message, const char* group, const char* key,
                 std::ptrdiff_t offset, bool stopsReading = true)
        : Json::LogicError(message), group_(group), key_(key), offset_(offset),
          stopsReading_(stopsReading) {}
    const char* group() const { return group_; }
    const char* key() const { return key_; }
    // Where the value starts in the parsed text, or 0 when unknown.
    std::ptrdiff_t offset() const { return offset_; }
    // False for a key whose failure is told but lets the reading go on (JsonType::WholeInt).
    bool stopsReading() const { return stopsReading_; }

  private:
    const char* group_;
    const char* key_;
    std::ptrdiff_t offset_;
    bool stopsReading_;
};

// A value converted as `type`; throws Json::LogicError where the conversion is not defined.
JsonScalar ReadJsonScalar(const Json::Value& value, JsonType type);
// `scalar` as a JSON value of `type`; numbers are cut to 32 bits of that type.
Json::Value WriteJsonScalar(const JsonScalar& scalar, JsonType type);

struct JsonNoContext {};

template <class Record, class Context = JsonNoContext> class JsonKey {
  public:
    using Check = JsonCheck<Record, Context>;

    // `Field` is bool, an integer, an enumeration (its bits widened with their sign, as an
    // 8-bit enumeration held in a char) or std::string.
    template <class Field>
    JsonKey(const char* group, const char* name, Field Record::*field, JsonType read,
            JsonType written, Json::Value defaultValue, JsonBounds bounds = {}, Check check = {})
        : group(group), name(name), read(read), written(written),
          defaultValue(std::move(defaultValue)), bounds(bounds), check(check),
          get_([field](const Record& record) { return ToScalar(record.*field); }),
          set_([field](Record& record, JsonScalar&& value) {
              FromScalar(std::move(value), record.*field);
          }),
          write_([field](const Record& record, JsonType type) {
              return WriteField(record.*field, type);
          }) {}

    const char* group;
    const char* name;
    JsonType read;
    JsonType written;
    Json::Value defaultValue;
    JsonBounds bounds;
    Check check;

    JsonScalar Get(const Record& record) const { return get_(record); }
    // A text is moved into the field, not copied: a payload text can be most of a large file.
    void Set(Record& record, JsonScalar value) const { set_(record, std::move(value)); }
    void SetDefault(Record& record) const { Set(record, ReadJsonScalar(defaultValue, read)); }

    // Reads the key from `object` (an object, or null for one that is absent): a missing key
    // keeps the field's value, a present one is converted and bounded (a JSON null is present:
    // it converts as null, not as the default); then the check runs.
    // A failed conversion throws JsonKeyError and leaves the field as it was.
    void ReadFrom(const Json::Value& object, Record& record, const Context& context) const {
        const Json::Value* value =
            object.isObject() ? object.find(name, name + Length(name)) : nullptr;
        if (value != nullptr) {
            JsonScalar scalar;
            try {
                scalar = ReadJsonScalar(*value, read);
            } catch (const Json::LogicError& e) {
                if (check.run != nullptr && check.evenAfterFailure) {
                    check.run(record, context);
                }
                throw JsonKeyError(e.what(), group, name, value->getOffsetStart(),
                                   read != JsonType::WholeInt);
            }
            if (Bounded(scalar)) {
                Set(record, std::move(scalar));
            }
        }
        if (check.run != nullptr) {
            check.run(record, context);
        }
    }

    void WriteTo(Json::Value& object, const Record& record) const {
        object[name] = write_(record, written);
    }

  private:
    static std::size_t Length(const char* text) { return std::char_traits<char>::length(text); }

    // Applies the bounds; false when the field is to keep its value.
    bool Bounded(JsonScalar& scalar) const {
        if (!bounds.checked || (scalar.number >= bounds.min && scalar.number <= bounds.max)) {
            return true;
        }
        switch (bounds.outside) {
        case OutOfBounds::Keep:
            return false;
        case OutOfBounds::Default:
            scalar = ReadJsonScalar(defaultValue, read);
            return true;
        case OutOfBounds::Clamp:
            scalar.number = scalar.number < bounds.min ? bounds.min : bounds.max;
            return true;
        }
        return false;
    }

    template <class Field> static JsonScalar ToScalar(const Field& field) {
        if constexpr (std::is_same_v<Field, std::string>) {
            return JsonScalar{0, field};
        } else if constexpr (std::is_enum_v<Field>) {
            using Bits = std::make_signed_t<std::underlying_type_t<Field>>;
            return JsonScalar{static_cast<Bits>(field), {}};
        } else {
            static_assert(std::is_integral_v<Field>, "a key's field is a flag, number or text");
            return JsonScalar{static_cast<long long>(field), {}};
        }
    }

    // A text goes into the document straight from the field, without a scalar's copy between.
    template <class Field> static Json::Value WriteField(const Field& field, JsonType type) {
        if constexpr (std::is_same_v<Field, std::string>) {
            if (type == JsonType::Text) {
                return Json::Value(field);
            }
        }
        return WriteJsonScalar(ToScalar(field), type);
    }

    template <class Field> static void FromScalar(JsonScalar&& scalar, Field& field) {
        if constexpr (std::is_same_v<Field, std::string>) {
            field = std::move(scalar.text);
        } else if constexpr (std::is_same_v<Field, bool>) {
            field = scalar.number != 0;
        } else {
            field = static_cast<Field>(scalar.number);
        }
    }

    std::function<JsonScalar(const Record&)> get_;
    std::function<void(Record&, JsonScalar&&)> set_;
    std::function<Json::Value(const Record&, JsonType)> write_;
};

// Whether every key's field is equal in `a` and `b`.
template <class Keys, class Record>
bool SameKeys(const Keys& keys, const Record& a, const Record& b) {
    for (const auto& key : keys) {
        if (!(key.Get(a) == key.Get(b))) {
            return false;
        }
    }
    return true;
}

#pragma once
// Typed parameter objects of the realtime protocol: an ordered set of named values (int, long, double,
// bool, text, bytes, nested objects, arrays), carried by requests and events.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/reflect/value.h"

namespace platform::realtime {

using Bytes = std::vector<std::uint8_t>;

struct ParamValue;
struct ParamEntry;
using ParamArray = std::vector<ParamValue>;

// The names of the value types, as used in the reflect::Value shape below.
enum class ParamType { Int, Long, Double, Bool, Text, Bytes, Object, Array };
// "int", "long", "double", "bool", "text", "bytes", "object", "array".
std::string_view ToString(ParamType type);

class Params {
public:
    // Reads give the stated fallback when the key is absent or holds another type; GetInt and GetLong
    // also read the other integer width when the value fits.
    int GetInt(std::string_view key) const;                  // 0 when absent
    std::int64_t GetLong(std::string_view key) const;        // 0 when absent
    double GetDouble(std::string_view key) const;            // 0 when absent; ints and longs convert
    bool GetBool(std::string_view key) const;                // false when absent
    std::string GetText(std::string_view key) const;         // empty when absent
    const Bytes* GetBytes(std::string_view key) const;       // nullptr when absent
    const Params* GetObject(std::string_view key) const;     // nullptr when absent
    const ParamArray* GetArray(std::string_view key) const;  // nullptr when absent
    const ParamValue* Find(std::string_view key) const;      // nullptr when absent
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Puts replace an existing value of that key in place (keeping its position) or append.
    Params& PutInt(std::string_view key, int value);
    Params& PutLong(std::string_view key, std::int64_t value);
    Params& PutDouble(std::string_view key, double value);
    Params& PutBool(std::string_view key, bool value);
    Params& PutText(std::string_view key, std::string value);
    Params& PutBytes(std::string_view key, Bytes value);
    Params& PutObject(std::string_view key, Params value);
    Params& PutArray(std::string_view key, ParamArray value);
    Params& Put(std::string_view key, ParamValue value);
    // False when the key was absent.
    bool Remove(std::string_view key);

    // Entries in insertion order. Defined after ParamEntry, which must be complete where they are used.
    std::span<const ParamEntry> Entries() const;
    std::size_t Size() const;
    bool Empty() const;

    friend bool operator==(const Params& a, const Params& b);

private:
    std::vector<ParamEntry> entries_;
};

struct ParamValue {
    // Alternatives in the order of ParamType.
    using Storage =
        std::variant<std::int32_t, std::int64_t, double, bool, std::string, Bytes, Params, ParamArray>;
    Storage data;

    ParamType Type() const { return ParamType(data.index()); }
    friend bool operator==(const ParamValue&, const ParamValue&) = default;
};

struct ParamEntry {
    std::string key;
    ParamValue value;
    friend bool operator==(const ParamEntry&, const ParamEntry&) = default;
};

inline std::span<const ParamEntry> Params::Entries() const {
    return entries_;
}
inline std::size_t Params::Size() const {
    return entries_.size();
}
inline bool Params::Empty() const {
    return entries_.empty();
}

inline bool operator==(const Params& a, const Params& b) {
    return a.entries_ == b.entries_;
}

// Nesting deeper than this is refused by FromValue and by the wire decoder.
inline constexpr int kMaxParamDepth = 64;

// The lossless reflect::Value shape (for the Lua binding):
//   a Params  is a List of entries, each entry a List {key: String, type: String, value};
//   an array  is a List of items, each item a List {type: String, value};
// the type is a ToString(ParamType) name and the value is Integer (int, long), Number (double),
// Bool, String (text), Bytes, or the nested shape (object, array).
reflect::Value ToValue(const Params& params);
reflect::Value ToValue(const ParamValue& value);  // the {type, value} item form
// The reverse; an error text naming the path of the first bad element (wrong shape, unknown type
// name, a value of the wrong kind, an int out of range, nesting deeper than kMaxParamDepth).
reflect::Result<Params> ParamsFromValue(const reflect::Value& value);

}  // namespace platform::realtime

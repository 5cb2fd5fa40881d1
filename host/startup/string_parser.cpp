/*
 * Turns JSON values into text, numbers, booleans and containers, giving a fallback where a
 * conversion fails. The numeric and boolean conversions go through Convert, which picks FromText,
 * FromNumber or FromInteger by the JSON type and logs the failure name they may answer. The list
 * and map readers first find the item with ListItem or MapItem and then use the same conversions.
 * ToText supplies the text form for string results, log lines and Format.
 */
#include "host/startup/string_parser.h"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <utility>
#include <variant>

#include "host/startup/number_text.h"
#include "platform/core/log.h"
#include "platform/core/text.h"

namespace Corvix {

namespace {

// The converted value, or the name of the failure.
template <class T>
using Converted = std::variant<T, std::string_view>;

// A T without a branch here does not compile in Convert, which needs the result as a constant.
template <class T>
constexpr std::string_view KindName() {
    if constexpr (std::is_same_v<T, int>) return "int";
    if constexpr (std::is_same_v<T, std::int64_t>) return "long";
    if constexpr (std::is_same_v<T, float>) return "float";
    if constexpr (std::is_same_v<T, double>) return "double";
    if constexpr (std::is_same_v<T, bool>) return "bool";
}

// For bool just the words "true" and "false" count, in any letter case, so the text "1" is a
// format error although the JSON number 1 converts to true. For integers the whole text must be a
// whole number: "2.5" is a format error, while the JSON number 2.5 is rounded.
template <class T>
Converted<T> FromText(std::string_view text) {
    if constexpr (std::is_same_v<T, bool>) {
        const std::string lower = platform::ToLower(platform::Trim(text));
        if (lower == "true") return true;
        if (lower == "false") return false;
        return StringParser::kFormatError;
    } else {
        using Parsed = std::conditional_t<std::is_floating_point_v<T>, double, T>;
        Parsed value{};
        const std::errc ec = detail::ParseNumber(text, value);
        if (ec == std::errc()) return T(value);
        return ec == std::errc::result_out_of_range ? StringParser::kOverflowError
                                                    : StringParser::kFormatError;
    }
}

// Integer targets round halves to even, so 2.5 gives 2 and 3.5 gives 4; a value outside T's range
// is an overflow.
template <class T>
Converted<T> FromNumber(double value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(value);
    } else {
        if (auto whole = detail::RoundToInteger<T>(value)) return *whole;
        return StringParser::kOverflowError;
    }
}

// Kept apart from FromNumber so that 64-bit integers do not pass through double, which is inexact
// above 2^53. std::in_range compares by value across signedness: 4294967295 as an int is an
// overflow, not -1.
template <class T, class I>
Converted<T> FromInteger(I value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(value);
    } else {
        if (std::in_range<T>(value)) return T(value);
        return StringParser::kOverflowError;
    }
}

// `data` must not be null.
template <class T>
Converted<T> ConvertValue(const Json& data) {
    switch (data.type()) {
        case Json::value_t::boolean:
            // The cast to int is needed because std::in_range does not accept bool; true becomes
            // 1.
            return FromInteger<T>(int(data.get<bool>()));
        case Json::value_t::number_integer:
            return FromInteger<T>(data.get<std::int64_t>());
        // The JSON parser stores non-negative whole numbers as unsigned and negative ones as
        // signed, so both cases occur.
        case Json::value_t::number_unsigned:
            return FromInteger<T>(data.get<std::uint64_t>());
        case Json::value_t::number_float:
            return FromNumber<T>(data.get<double>());
        case Json::value_t::string:
            return FromText<T>(data.get_ref<const std::string&>());
        default:
            return StringParser::kTypeError;
    }
}

template <class T>
T Convert(const Json& data, T fallback) {
    constexpr std::string_view kind = KindName<T>();
    // Null is treated as absent data and only warned about, while a failed conversion below is an
    // error. Returning here also keeps ConvertValue's precondition.
    if (data.is_null()) {
        platform::LogWarning("Can not convert null to " + std::string(kind) + ".");
        return fallback;
    }
    const Converted<T> result = ConvertValue<T>(data);
    if (const T* value = std::get_if<T>(&result)) return *value;
    platform::LogError("Can not convert " + StringParser::ToText(data) + " to " + std::string(kind) +
                       " with " + std::string(std::get<std::string_view>(result)));
    return fallback;
}

// The pointer leads into `list` and lasts only while that is alive and unchanged. A non-array or
// an index out of range gives nullptr without a log line.
const Json* ListItem(const Json& list, int index) {
    if (!list.is_array() || index < 0 || std::size_t(index) >= list.size()) return nullptr;
    return &list[std::size_t(index)];
}

// A key whose value is null is still found, so callers get a pointer to a null item rather than
// nullptr.
const Json* MapItem(const Json& map, std::string_view key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// The item's text form as a JSON string, so it converts as text does; null stays null (absent).
Json AsText(const Json& value) {
    // Null has to stay null: as empty text it would be logged as a format error instead of an
    // absent value.
    return value.is_null() ? Json() : Json(StringParser::ToText(value));
}

std::optional<Json> ParseOf(std::string_view text, Json::value_t wanted) {
    // The false argument turns parse exceptions off; malformed text then yields a discarded value,
    // tested before the type is looked at.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        platform::LogWarning("the text is not JSON");
        return std::nullopt;
    }
    // Valid JSON of the other kind, such as "[1]" given to String2Dict, is refused without a log
    // line.
    if (parsed.type() != wanted) return std::nullopt;
    return parsed;
}

}  // namespace

// A string comes back without quotes, but strings nested in an array or object keep theirs, since
// containers are dumped as JSON.
std::string StringParser::ToText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return {};
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::number_float: {
            char text[32];
            // Writes the shortest digits that read back as the same double, so 0.1 gives "0.1" and
            // 2.0 gives "2". That takes at most 24 characters, and no NUL is added, hence the
            // string is built up to `end`.
            const auto [end, ec] = std::to_chars(text, text + sizeof text, value.get<double>());
            return std::string(text, ec == std::errc() ? end : text);
        }
        default:
            // Invalid UTF-8 is replaced in the output; the default handler would throw.
            return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Copies the text in one pass, replacing {n} with the text of args[n] and the doubled braces with
// single ones. With the arguments [3, "x"], "{0}/{{{1}}}" gives "3/{x}". A malformed format is
// logged and yields an empty string, never a partial result.
std::string StringParser::Format(const Json& format, const Json& args) {
    if (!format.is_string()) return {};
    const std::string& text = format.get_ref<const std::string&>();
    // Arguments that are not an array count as none, so the first placeholder then fails.
    const std::size_t argCount = args.is_array() ? args.size() : 0;
    auto malformed = [&text](std::string_view why) {
        platform::LogError("Format: \"" + text + "\": " + std::string(why));
        return std::string();
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 >= text.size() || text[i + 1] != '}') return malformed("a lone \"}\"");
            out.push_back('}');
            ++i;
        } else if (c != '{') {
            out.push_back(c);
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            out.push_back('{');
            ++i;
        } else {
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string::npos) return malformed("an unclosed \"{\"");
            std::size_t index = 0;
            const char* first = text.data() + i + 1;
            const char* last = text.data() + close;
            const auto [end, ec] = std::from_chars(first, last, index);
            // The digits must fill the braces completely, which rejects "{}", "{a}", "{0:x}" and
            // "{-1}".
            if (first == last || ec != std::errc() || end != last)
                return malformed("a placeholder that is not {n}");
            if (index >= argCount) return malformed("a placeholder beyond the arguments");
            // The argument's text is appended without being scanned again, so braces inside it are
            // kept as they are.
            out += ToText(args[index]);
            // The loop's own increment then steps past the closing brace.
            i = close;
        }
    }
    return out;
}

std::optional<std::string> StringParser::Object2String(const Json& data,
                                                       std::optional<std::string> defaultValue) {
    if (data.is_null()) {
        platform::LogWarning("data is null");
        return defaultValue;
    }
    return ToText(data);
}

int StringParser::Object2Int(const Json& data, int defaultValue) {
    return Convert(data, defaultValue);
}

std::int64_t StringParser::Object2Long(const Json& data, std::int64_t defaultValue) {
    return Convert(data, defaultValue);
}

float StringParser::Object2Float(const Json& data, float defaultValue) {
    return Convert(data, defaultValue);
}

double StringParser::Object2Double(const Json& data, double defaultValue) {
    return Convert(data, defaultValue);
}

bool StringParser::Object2Bool(const Json& data, bool defaultValue) {
    return Convert(data, defaultValue);
}

// The default covers a missing item only; an item that is null gives nullopt.
std::optional<std::string> StringParser::ListItem2String(const Json& list, int index,
                                                         std::optional<std::string> defaultValue) {
    const Json* item = ListItem(list, index);
    return item ? Object2String(*item, std::nullopt) : defaultValue;
}

// The default stands for a missing item, while a present one that does not convert gives 0: for
// ["x"] and default 7, index 0 gives 0 and index 1 gives 7.
int StringParser::ListItem2Int(const Json& list, int index, int defaultValue) {
    const Json* item = ListItem(list, index);
    return item ? Object2Int(*item, 0) : defaultValue;
}

std::int64_t StringParser::ListItem2Long(const Json& list, int index, std::int64_t defaultValue) {
    const Json* item = ListItem(list, index);
    return item ? Object2Long(*item, 0) : defaultValue;
}

bool StringParser::ListItem2Bool(const Json& list, int index, bool defaultValue) {
    const Json* item = ListItem(list, index);
    return item ? Object2Bool(*item, false) : defaultValue;
}

// Unlike the list readers, the default also covers a value that does not convert: {"n": "x"} with
// default 5 gives 5.
int StringParser::DicItem2Int(const Json& map, std::string_view key, int defaultValue) {
    const Json* item = MapItem(map, key);
    return item ? Object2Int(*item, defaultValue) : defaultValue;
}

std::int64_t StringParser::DicItem2Long(const Json& map, std::string_view key, std::int64_t defaultValue) {
    const Json* item = MapItem(map, key);
    return item ? Object2Long(*item, defaultValue) : defaultValue;
}

// The value is converted through its text, so a number 1 becomes "1", which is no boolean word,
// and gives the default; Object2Bool would answer true for it.
bool StringParser::DicItem2Bool(const Json& map, std::string_view key, bool defaultValue) {
    const Json* item = MapItem(map, key);
    return item ? Object2Bool(AsText(*item), defaultValue) : defaultValue;
}

// Going through text means that true becomes "true" and gives the default, where Object2Float
// would give 1.
float StringParser::DicItem2Float(const Json& map, std::string_view key, float defaultValue) {
    const Json* item = MapItem(map, key);
    return item ? Object2Float(AsText(*item), defaultValue) : defaultValue;
}

std::optional<std::string> StringParser::DicItem2String(const Json& map, std::string_view key,
                                                        std::optional<std::string> defaultValue) {
    const Json* item = MapItem(map, key);
    return item ? Object2String(*item, defaultValue) : defaultValue;
}

// The result points into `map`, so it must not outlive it; a value of another kind gives nullptr.
const Json* StringParser::DicItem2Dic(const Json& map, std::string_view key) {
    const Json* item = MapItem(map, key);
    return item && item->is_object() ? item : nullptr;
}

const Json* StringParser::DicItem2List(const Json& map, std::string_view key) {
    const Json* item = MapItem(map, key);
    return item && item->is_array() ? item : nullptr;
}

std::optional<Json> StringParser::String2Dict(std::string_view text) {
    return ParseOf(text, Json::value_t::object);
}

std::optional<Json> StringParser::String2List(std::string_view text) {
    return ParseOf(text, Json::value_t::array);
}

// The item must be a string that itself holds the JSON text of an object; an object nested
// directly in the list gives nullopt. The result is a separate value, independent of `list`.
std::optional<Json> StringParser::ListItem2Dic(const Json& list, int index) {
    const Json* item = ListItem(list, index);
    if (!item || !item->is_string()) return std::nullopt;
    return String2Dict(item->get_ref<const std::string&>());
}

// The indent of -1 writes everything on one line without spaces, such as {"a":1}.
std::string StringParser::Dict2String(const Json& map) {
    return map.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace Corvix

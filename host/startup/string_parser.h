#pragma once
// Class-wide conversions of values that came from a parsed JSON document. Maps keep their insertion
// order (callers rely on it). A JSON null counts as an absent value.
//
// Conversion failures are reported, never thrown: an absent value logs the warning
// "Can not convert null to <kind>." and a value that does not convert logs the error
// "Can not convert <value> to <kind> with <failure>", <failure> being one of kFormatError,
// kOverflowError, kTypeError; both answer the caller's fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Corvix {

using Json = nlohmann::ordered_json;

class StringParser {
public:
    StringParser() = delete;

    // Names of the kinds of conversion failure, as they appear in the error line.
    static constexpr std::string_view kFormatError = "FormatError";      // text is not of that kind
    static constexpr std::string_view kOverflowError = "OverflowError";  // out of the kind's range
    static constexpr std::string_view kTypeError = "TypeError";          // a map or list

    // The value's text form: strings as they are, numbers in their shortest form, "true"/"false",
    // maps and lists as JSON; "" for null.
    static std::string ToText(const Json& value);

    // `format` with each "{n}" replaced by the text form of args[n] (a null argument, or a null format,
    // gives ""); "{{" and "}}" are literal braces. A malformed format or an index beyond the arguments
    // gives "" and an error line.
    static std::string Format(const Json& format, const Json& args);

    // The text form; for an absent value the warning "data is null" and `defaultValue`.
    static std::optional<std::string> Object2String(const Json& data,
                                                    std::optional<std::string> defaultValue);
    // Numbers (whole ones for the integer kinds; others round half to even), numeric text (a whole number
    // for the integer kinds) and booleans (1 / 0) convert; for bool, numbers (non-zero) and the texts
    // "true" / "false" in any case.
    static int Object2Int(const Json& data, int defaultValue);
    static std::int64_t Object2Long(const Json& data, std::int64_t defaultValue);
    static float Object2Float(const Json& data, float defaultValue);
    static double Object2Double(const Json& data, double defaultValue);
    static bool Object2Bool(const Json& data, bool defaultValue);

    // `defaultValue` when `list` is not a list or `index` is out of range; otherwise the item converted
    // with the zero value (nothing, 0, 0, false) as the fallback.
    static std::optional<std::string> ListItem2String(const Json& list, int index,
                                                      std::optional<std::string> defaultValue);
    static int ListItem2Int(const Json& list, int index, int defaultValue);
    static std::int64_t ListItem2Long(const Json& list, int index, std::int64_t defaultValue);
    static bool ListItem2Bool(const Json& list, int index, bool defaultValue);

    // `defaultValue` when `map` is not a map or lacks the key; otherwise the value converted with
    // `defaultValue` as the fallback.
    static int DicItem2Int(const Json& map, std::string_view key, int defaultValue);
    static std::int64_t DicItem2Long(const Json& map, std::string_view key, std::int64_t defaultValue);
    // Same, converting the value's text form (a null value converts as absent).
    static bool DicItem2Bool(const Json& map, std::string_view key, bool defaultValue);
    static float DicItem2Float(const Json& map, std::string_view key, float defaultValue);
    static std::optional<std::string> DicItem2String(const Json& map, std::string_view key,
                                                     std::optional<std::string> defaultValue);
    // The value when it is a map (a list); nullptr otherwise. Points into `map`.
    static const Json* DicItem2Dic(const Json& map, std::string_view key);
    static const Json* DicItem2List(const Json& map, std::string_view key);

    // The parsed text when it is a map (a list); nothing otherwise (bad JSON also logs a warning).
    static std::optional<Json> String2Dict(std::string_view text);
    static std::optional<Json> String2List(std::string_view text);
    // String2Dict of the text at `index`; nothing when out of range or the item is not text.
    static std::optional<Json> ListItem2Dic(const Json& list, int index);
    // The map as compact JSON text, in its order.
    static std::string Dict2String(const Json& map);
};

}  // namespace Corvix

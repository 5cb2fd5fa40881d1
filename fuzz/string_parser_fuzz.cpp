// StringParser over a document read from the input: every value converted to every kind, every key and
// index looked up, the first text used as a format over the rest, and the text form read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/startup/string_parser.h"

namespace {

using Corvix::Json;
using Corvix::StringParser;

void ConvertEveryWay(const Json& value) {
    static_cast<void>(StringParser::ToText(value));
    static_cast<void>(StringParser::Object2String(value, std::nullopt));
    static_cast<void>(StringParser::Object2Int(value, -1));
    static_cast<void>(StringParser::Object2Long(value, -1));
    static_cast<void>(StringParser::Object2Float(value, -1));
    static_cast<void>(StringParser::Object2Double(value, -1));
    static_cast<void>(StringParser::Object2Bool(value, false));
}

void Walk(const Json& value, int depth) {
    ConvertEveryWay(value);
    if (depth > 8) return;
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            static_cast<void>(StringParser::DicItem2Int(value, key, 0));
            static_cast<void>(StringParser::DicItem2Long(value, key, 0));
            static_cast<void>(StringParser::DicItem2Bool(value, key, false));
            static_cast<void>(StringParser::DicItem2Float(value, key, 0));
            static_cast<void>(StringParser::DicItem2String(value, key, std::nullopt));
            static_cast<void>(StringParser::DicItem2Dic(value, key));
            static_cast<void>(StringParser::DicItem2List(value, key));
            Walk(item, depth + 1);
        }
    } else if (value.is_array()) {
        for (int i = -1; i <= int(value.size()); ++i) {
            static_cast<void>(StringParser::ListItem2String(value, i, std::nullopt));
            static_cast<void>(StringParser::ListItem2Int(value, i, 0));
            static_cast<void>(StringParser::ListItem2Long(value, i, 0));
            static_cast<void>(StringParser::ListItem2Bool(value, i, false));
            static_cast<void>(StringParser::ListItem2Dic(value, i));
        }
        for (const Json& item : value) Walk(item, depth + 1);
        if (!value.empty()) static_cast<void>(StringParser::Format(value.front(), value));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = corvix_fuzz::AsText(data, size);
    if (const std::optional<Json> dict = StringParser::String2Dict(text)) {
        Walk(*dict, 0);
        // The compact text reads back as the same map.
        const std::optional<Json> again = StringParser::String2Dict(StringParser::Dict2String(*dict));
        if (!again || *again != *dict) std::abort();
    }
    if (const std::optional<Json> list = StringParser::String2List(text)) Walk(*list, 0);
    // The input as a format with itself as the only argument.
    static_cast<void>(StringParser::Format(Json(std::string(text)), Json::array({Json(std::string(text))})));
    return 0;
}

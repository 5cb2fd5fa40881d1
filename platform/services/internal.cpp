/*
 * Turns strings, string pairs and JSON text into reflect values. ParseJson lets the library build
 * a complete tree first and then converts it recursively, so malformed text is rejected before any
 * value is made.
 */
#include "platform/services/internal.h"

#include <nlohmann/json.hpp>

namespace platform::services::detail {
namespace {

using reflect::Value;

Value FromJson(const nlohmann::ordered_json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean:
            return Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
        // The parser stores non-negative integers as unsigned and negative ones as signed; both
        // become the same signed 64-bit kind here.
        case nlohmann::json::value_t::number_unsigned:
            return Value(json.get<std::int64_t>());
        case nlohmann::json::value_t::number_float:
            return Value(json.get<double>());
        case nlohmann::json::value_t::string:
            return Value(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            Value::List list;
            for (const auto& item : json) list.push_back(FromJson(item));
            return Value(std::move(list));
        }
        case nlohmann::json::value_t::object: {
            Value::Map map;
            for (const auto& [key, item] : json.items()) map.Set(key, FromJson(item));
            return Value(std::move(map));
        }
        // JSON null ends up here and becomes a default Value.
        default:
            return Value();
    }
}

}  // namespace

Value ListOf(const std::vector<std::string>& texts) {
    return Value(Value::List(texts.begin(), texts.end()));
}

Value MapOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Value::Map map;
    for (const auto& [key, value] : pairs) map.Set(key, Value(value));
    return Value(std::move(map));
}

std::optional<Value> ParseJson(std::string_view text) {
    // The last argument turns exceptions off, so malformed text yields a discarded result. The
    // text "null" is valid and returns a filled optional, unlike a parse failure.
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return FromJson(json);
}

}  // namespace platform::services::detail

#pragma once
// Shared by the stand-ins of this folder; not part of its interface.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/reflect/value.h"

namespace platform::services::detail {

// The texts as a list value.
reflect::Value ListOf(const std::vector<std::string>& texts);
// Ordered pairs as a map value.
reflect::Value MapOf(const std::vector<std::pair<std::string, std::string>>& pairs);
// The JSON text as a value: objects become maps in document order, arrays lists, integral numbers
// integers; nothing when the text is not JSON.
std::optional<reflect::Value> ParseJson(std::string_view text);

}  // namespace platform::services::detail

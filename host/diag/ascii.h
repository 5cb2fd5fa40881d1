#pragma once
// Text to ASCII bytes for peers that read ASCII only.

#include <cstdint>
#include <string_view>
#include <vector>

namespace Corvix {

// The UTF-8 text's ASCII bytes; each character outside ASCII (and each byte that is no valid UTF-8)
// becomes one "?".
std::vector<std::uint8_t> AsciiBytes(std::string_view text);

}  // namespace Corvix

/*
 * Walks the UTF-8 text once from front to back, copying bytes below 0x80 and writing one "?" for
 * each other character or stray byte.
 */
#include "host/diag/ascii.h"

namespace Corvix {

std::vector<std::uint8_t> AsciiBytes(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Skip the continuation bytes of one multi-byte character.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // "€" is E2 82 AC: the lead allows two continuation bytes, so all three become one "?".
        std::size_t next = i + 1;
        while (next < text.size() && next < i + length &&
               (static_cast<std::uint8_t>(text[next]) & 0xC0) == 0x80)
            ++next;
        out.push_back('?');
        i = next;
    }
    return out;
}

}  // namespace Corvix

#pragma once
// What the fuzz targets share: the input as text, and its split into the parts a target feeds to
// several readers or operations.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvix_fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The parts of `text` between occurrences of `separator`, at most `limit` of them (the last part keeps
// the rest). Seeds stay readable: a separator of its own line splits a file into documents.
inline std::vector<std::string_view> SplitParts(std::string_view text, std::string_view separator,
                                                std::size_t limit) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < limit) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    parts.push_back(text);
    return parts;
}

}  // namespace corvix_fuzz

// Rich-text trimming. The whole input goes through the built-in size and colour stripper, which must agree
// with the general stripper run with the same two patterns; split at "\n--\n" into text, pattern, opening
// prefix and closing tag, it also drives the general stripper (and so the pattern compiler) directly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/bridges/common_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(corvix_fuzz::AsText(data, size));
    const std::string builtIn = CommonUtils::trim_rich_string(text);
    const std::string general = CommonUtils::trim_rich_string(
        CommonUtils::trim_rich_string(text, R"(<size=(\d+)>(.+))", "<size=", "</size>"),
        R"(<color=(#[a-f0-9]{6}|#[a-f0-9]{4})>(.+))", "<color=", "</color>");
    if (builtIn != general) std::abort();

    const auto parts = corvix_fuzz::SplitParts(text, "\n--\n", 4);
    if (parts.size() == 4) {
        const std::string stripped = CommonUtils::trim_rich_string(
            std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), std::string(parts[3]));
        // Stripping only removes text.
        if (stripped.size() > parts[0].size()) std::abort();
    }
    static_cast<void>(CommonUtils::trim_convert_float(text));
    return 0;
}

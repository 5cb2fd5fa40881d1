#pragma once
// Number parsing and rounding shared by Util and StringParser (private to this folder).

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace Corvix::detail {

inline std::string_view TrimSpaces(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Parses the whole text (surrounding spaces ignored, an optional "+" or "-") as a T: a whole number for
// integer types, a decimal or exponent form for floating types. std::errc::result_out_of_range when it
// does not fit, std::errc::invalid_argument when it is not a number.
template <class T>
std::errc ParseNumber(std::string_view text, T& out) {
    text = TrimSpaces(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::errc::invalid_argument;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || (ec == std::errc() && end != text.data() + text.size()))
        return std::errc::invalid_argument;
    return ec;
}

// The nearest integer (halves to even) when it fits in T; nothing for NaN or out of range.
template <class T>
std::optional<T> RoundToInteger(double value) {
    const double r = std::nearbyint(value);  // the default rounding mode sends halves to even
    constexpr double lo = double(std::numeric_limits<T>::min());
    // -lo is max + 1, a power of two and so exact, unlike max itself.
    if (!(r >= lo && r < -lo)) return std::nullopt;
    return T(r);
}

}  // namespace Corvix::detail

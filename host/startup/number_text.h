#pragma once
// Number parsing and rounding shared by Util and StringParser (private to this folder).

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/core/text.h"

namespace Corvix::detail {

// Parses the whole text (surrounding spaces ignored, an optional "+" or "-") as a T: a whole number for
// integer types, a decimal or exponent form for floating types. std::errc::result_out_of_range when it
// does not fit, std::errc::invalid_argument when it is not a number.
template <class T>
std::errc ParseNumber(std::string_view text, T& out) {
    text = platform::Trim(text);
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

#pragma once
// Byte-order conversions of integers for scripts that read or write foreign binary formats.

#include <bit>
#include <concepts>
#include <cstdint>

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

class Converter final : public platform::Object {
public:
    // Scripts pass numbers, which name no width: they reach the 32-bit forms, and the 64-bit forms for
    // values outside the 32-bit range.
    static void Describe(platform::reflect::ClassBuilder<Converter>& c);

    // The value with its bytes reversed.
    template <std::integral T>
    static constexpr T swapByteOrder(T value) {
        using U = std::make_unsigned_t<T>;
        U in = U(value), out = 0;
        for (unsigned i = 0; i < sizeof(T); ++i, in >>= 8) out = U((out << 8) | (in & 0xFF));
        return T(out);
    }
    // The value in big-endian (little-endian) byte order: swapped when the machine's order differs.
    template <std::integral T>
    static constexpr T GetBigEndian(T value) {
        return std::endian::native == std::endian::big ? value : swapByteOrder(value);
    }
    template <std::integral T>
    static constexpr T GetLittleEndian(T value) {
        return std::endian::native == std::endian::little ? value : swapByteOrder(value);
    }
};

/*
 * Registers each byte-order conversion twice under one script name, first the 32-bit instantiation
 * and then the 64-bit one, so that the value a script passes selects the overload.
 */
#include "host/net/converter.h"

#include "platform/reflect/registry.h"

void Converter::Describe(platform::reflect::ClassBuilder<Converter>& c) {
    c.Name("Converter")
        .StaticMethod("GetBigEndian", &GetBigEndian<std::int32_t>)
        .StaticMethod("GetBigEndian", &GetBigEndian<std::int64_t>)
        .StaticMethod("GetLittleEndian", &GetLittleEndian<std::int32_t>)
        .StaticMethod("GetLittleEndian", &GetLittleEndian<std::int64_t>)
        .StaticMethod("swapByteOrder", &swapByteOrder<std::int32_t>)
        .StaticMethod("swapByteOrder", &swapByteOrder<std::int64_t>);
}

/*
 * Holds the non-template half of the conversions: type names and messages for errors, and the
 * checks that turn loosely typed numbers, lists and maps into what C++ types need. The integer
 * checks exist over a Value and over an ArgSource argument, and both forms end in the same range
 * helpers, so either route accepts the same numbers. Enum and class names are looked up in the
 * Registry at each call.
 */
#include "platform/reflect/convert.h"

#include <cmath>

#include "platform/reflect/registry.h"

namespace platform::reflect {

// Wrapper kinds recurse into element, so a vector of optional floats reads "list of number or
// nil". List and Optional need a non-null element; Map copes without one.
std::string TypeInfo::Name() const {
    switch (kind) {
        case Kind::Any:
            return "any value";
        case Kind::Bool:
            return "boolean";
        case Kind::Integer:
            return "integer";
        case Kind::Number:
            return "number";
        case Kind::String:
            return "string";
        case Kind::Math:
            return std::string(ToString(natural));
        case Kind::Enum: {
            const EnumInfo* e = Registry::FindEnum(type);
            return e ? e->fullName : "enum";
        }
        case Kind::Object: {
            const ClassInfo* c = Registry::Find(type);
            return c ? c->FullName() : "object";
        }
        case Kind::List:
            return "list of " + element->Name();
        case Kind::Bytes:
            return "bytes";
        case Kind::Function:
            return "function";
        case Kind::Optional:
            return element->Name() + " or nil";
        case Kind::Map:
            return element ? "map of " + element->Name() : "table";
    }
    return "unknown";
}

bool Convert<Color32>::From(const Value& v, Color32& out) {
    if (const Color32* c = v.As<Color32>()) return out = *c, true;
    const auto* list = v.As<Value::List>();
    if (!list || list->size() < 3 || list->size() > 4) return false;
    // Alpha starts at 255 for lists of three: {255, 128, 0} gives an opaque colour, while {255,
    // 128, 256} fails and leaves out untouched.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < list->size(); ++i) {
        std::int64_t b;
        if (!detail::IntegerIn((*list)[i], 0, 255, b)) return false;
        bytes[i] = std::uint8_t(b);
    }
    out = Color32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

namespace detail {

std::optional<std::int64_t> EnumValueOf(std::type_index type, std::string_view name) {
    const EnumInfo* e = Registry::FindEnum(type);
    return e ? e->ValueOf(name) : std::nullopt;
}

namespace {

// Compared as doubles first so huge or non-finite numbers never reach the integer cast.
bool IntegralIn(double d, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // The upper bound is 2^63, which a double holds exactly; the largest int64 would round up to
    // it, so hi is compared after the cast, as an integer. With the range 0 to 255, 3.5 fails here
    // and 256.0 at the next check.
    if (!std::isfinite(d) || std::trunc(d) != d || d < double(lo) || d >= std::ldexp(1.0, 63)) return false;
    const auto i = std::int64_t(d);
    if (i > hi) return false;
    return out = i, true;
}

bool IntegralIn(std::int64_t i, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    if (i < lo || i > hi) return false;
    return out = i, true;
}

bool UnsignedIntegralIn(double d, std::uint64_t hi, std::uint64_t& out) {
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= std::ldexp(1.0, 64)) return false;
    const auto u = std::uint64_t(d);
    if (u > hi) return false;
    return out = u, true;
}

bool UnsignedIntegralIn(std::int64_t i, std::uint64_t hi, std::uint64_t& out) {
    // The sign is tested first because -1 would wrap to 2^64 - 1 and pass when hi is that large.
    if (i < 0 || std::uint64_t(i) > hi) return false;
    return out = std::uint64_t(i), true;
}

}  // namespace

bool IntegerIn(const Value& v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    if (const std::int64_t* i = v.As<std::int64_t>()) return IntegralIn(*i, lo, hi, out);
    if (const double* d = v.As<double>()) return IntegralIn(*d, lo, hi, out);
    return false;
}

bool UnsignedIn(const Value& v, std::uint64_t hi, std::uint64_t& out) {
    if (const std::int64_t* i = v.As<std::int64_t>()) return UnsignedIntegralIn(*i, hi, out);
    if (const double* d = v.As<double>()) return UnsignedIntegralIn(*d, hi, out);
    return false;
}

bool IntegerIn(const ArgSource& a, int i, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    // The kind decides which accessor may be used, since a fact keeps its value in a union.
    switch (a.KindAt(i)) {
        case ValueKind::Integer:
            return IntegralIn(a.IntegerAt(i), lo, hi, out);
        case ValueKind::Number:
            return IntegralIn(a.NumberAt(i), lo, hi, out);
        default:
            return false;
    }
}

bool UnsignedIn(const ArgSource& a, int i, std::uint64_t hi, std::uint64_t& out) {
    switch (a.KindAt(i)) {
        case ValueKind::Integer:
            return UnsignedIntegralIn(a.IntegerAt(i), hi, out);
        case ValueKind::Number:
            return UnsignedIntegralIn(a.NumberAt(i), hi, out);
        default:
            return false;
    }
}

// required is below count when trailing parameters have defaults: three parameters, one of them
// defaulted, and four arguments give "expects 2 to 3 arguments, got 4".
std::string CountText(std::size_t required, std::size_t count, std::size_t got) {
    return "expects " +
           (required == count ? std::to_string(count)
                              : std::to_string(required) + " to " + std::to_string(count)) +
           " arguments, got " + std::to_string(got);
}

// out must have room for count floats and may be partly written on failure: {1, 2, "x"} sets two
// of them before answering false.
bool NumbersFromList(const Value& v, std::size_t count, float* out) {
    const auto* list = v.As<Value::List>();
    if (!list || list->size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const Value& item = (*list)[i];
        if (const double* d = item.As<double>())
            out[i] = float(*d);
        else if (const std::int64_t* n = item.As<std::int64_t>())
            out[i] = float(*n);
        else
            return false;
    }
    return true;
}

const Value::Map* MapIn(const Value& v) {
    // Static so that the pointer returned for an empty list outlives the call; a pointer to a real
    // map points into v and lasts no longer than it does.
    static const Value::Map kEmpty;
    if (const auto* m = v.As<Value::Map>()) return m;
    const auto* list = v.As<Value::List>();
    return list && list->empty() ? &kEmpty : nullptr;
}

std::string MismatchText(const TypeInfo& expected, const Value& got) {
    return "expected " + expected.Name() + ", got " + Describe(got);
}

}  // namespace detail
}  // namespace platform::reflect

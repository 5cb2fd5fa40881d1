/*
 * Implements calling a Callable and naming Values for messages. Describe tries the most specific
 * name first, a registered class or enum, and falls back to ToString for the plain kind.
 */
#include "platform/reflect/value.h"

#include "platform/reflect/registry.h"

namespace platform::reflect {

Result<Value> Callable::operator()(std::span<const Value> args) const {
    if (!*this) return Result<Value>::Fail("call of an empty function");
    return f_->f(args);
}

std::string_view ToString(ValueKind kind) {
    // Indexed by ValueKind, so the order must follow that enum; a kind past the end reads
    // "unknown".
    static constexpr std::string_view kNames[] = {
        "nil",   "boolean", "integer", "number", "string", "Vector2", "Vector3", "Vector4",  "Quaternion",
        "Color", "Color32", "Rect",    "enum",   "object", "list",    "bytes",   "function", "map"};
    const auto i = std::size_t(kind);
    return i < std::size(kNames) ? kNames[i] : "unknown";
}

std::string Describe(const Value& value) {
    if (const auto* h = value.As<Handle<Object>>()) {
        const Object* o = h->Get();
        // A handle outlives its object, so Get must be checked before the class lookup
        // dereferences it.
        if (!o) return "destroyed object";
        const ClassInfo* c = Registry::FindFor(*o);
        return c ? c->FullName() : "object";
    }
    if (const auto* e = value.As<EnumValue>())
        if (const EnumInfo* info = Registry::FindEnum(e->type)) return info->fullName;
    return std::string(ToString(value.Kind()));
}

}  // namespace platform::reflect

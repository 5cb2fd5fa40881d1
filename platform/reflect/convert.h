#pragma once
// Generic conversions between reflect::Value and C++ types, so that binding a member needs no per-type code.
//
// Supported: Value itself, bool, integers (range-checked; integral numbers accepted), float and double
// (integers accepted), std::string (std::string_view parameters too), enums (an enum value of the same type,
// an integer, or a registered name), the math types (also from a list of 2 to 4 numbers, as in template
// data), T* and Handle<T> of Object-derived classes (nil is null; the object's class is checked),
// std::vector<T> (a list; std::vector<std::uint8_t> is a byte array and also accepts a string),
// std::optional<T> (nil is empty), std::function<R(A...)> (from a callable or nil), and string-keyed maps:
// Value::Map itself, std::map<std::string, T> and std::unordered_map<std::string, T> (from a map whose
// every value converts; an empty list counts as an empty map, since an empty script table has no keys).
// A bound function may also return std::unique_ptr<T> of an Object-derived class: the caller takes the
// object over (ResultSink::PutOwnedObject; a script's userdata then owns it); and a std::pair, which gives
// two results (two values in Lua, a list of two in a ValueSink).
//
// Besides From/To over Values, the common types have FromSource/ToSink over an ArgSource and a ResultSink
// that accept exactly what From/To accept; the others reach the sink and the source through Values.

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/reflect/arg_source.h"
#include "platform/reflect/value.h"

namespace platform::reflect {

// What a bound member's C++ type accepts, for error texts, overload resolution and the template loader.
struct TypeInfo {
    enum class Kind {
        Any,
        Bool,
        Integer,
        Number,
        String,
        Math,
        Enum,
        Object,
        List,
        Bytes,
        Function,
        Optional,
        Map
    };
    Kind kind;
    ValueKind natural;        // the Value kind that matches exactly (Nil for Any)
    std::type_index type;     // the C++ type; for Object the class referred to, for Enum the enum
    const TypeInfo* element;  // List, Optional and Map: the element type (nullptr for a map of anything)
    bool (*isInstance)(const Object&);  // Object: whether an object is of that class; else nullptr
    bool holdsObjects;           // Object, or a List or Optional of them (reference remapping looks here)
    int (*match)(const Value&);  // 0: not convertible, 1: convertible, 2: exact
    int (*matchArg)(const ArgSource&, int index);  // the same for an argument of a source

    // "boolean", "integer", "number", "string", "Vector3", the registered enum or class name,
    // "list of <element>", "<element> or nil", "function", "any value", "map of <element>", "table".
    std::string Name() const;
};

template <class T, class = void>
struct Convert;  // specialised below for every supported type

template <class T>
const TypeInfo& TypeOf();

namespace detail {

// Parameter storage: string views are held as strings; everything else by value.
template <class P>
using Stored = std::conditional_t<std::is_same_v<std::remove_cvref_t<P>, std::string_view>, std::string,
                                  std::remove_cvref_t<P>>;

template <class T>
concept ObjectClass = std::derived_from<std::remove_const_t<T>, Object>;

// The value of a registered enum name.
std::optional<std::int64_t> EnumValueOf(std::type_index type, std::string_view name);
// Integral in the range of [lo, hi] (integers, or numbers with no fraction).
bool IntegerIn(const Value& v, std::int64_t lo, std::int64_t hi, std::int64_t& out);
bool UnsignedIn(const Value& v, std::uint64_t hi, std::uint64_t& out);
// The same checks for an argument of a source.
bool IntegerIn(const ArgSource& a, int i, std::int64_t lo, std::int64_t hi, std::int64_t& out);
bool UnsignedIn(const ArgSource& a, int i, std::uint64_t hi, std::uint64_t& out);
// Fills `out` from a list of `count` numbers.
bool NumbersFromList(const Value& v, std::size_t count, float* out);
std::string MismatchText(const TypeInfo& expected, const Value& got);

template <class... P, class F>
Result<Value> CallWithValues(F&& f, std::span<const Value> args, std::span<const Value> defaults);

// Argument `i` of the source as a T: directly where Convert<T> reads sources, else through a Value.
template <class T>
bool FromArg(const ArgSource& a, int i, T& out) {
    if constexpr (requires { Convert<T>::FromSource(a, i, out); }) {
        return Convert<T>::FromSource(a, i, out);
    } else {
        if (const Value* v = a.ValueRefAt(i)) return Convert<T>::From(*v, out);
        return Convert<T>::From(a.ValueAt(i), out);
    }
}

// Writes `v` to the sink: directly where Convert<T> writes sinks, else as a Value.
template <class T>
void ToResult(ResultSink& s, const T& v) {
    if constexpr (requires { Convert<T>::ToSink(s, v); })
        Convert<T>::ToSink(s, v);
    else
        s.PutValue(Convert<T>::To(v));
}

template <class T>
int Match(const Value& v) {
    Stored<T> tmp{};
    if (!Convert<Stored<T>>::From(v, tmp)) return 0;
    return TypeOf<T>().natural == v.Kind() ? 2 : 1;
}

template <class T>
int MatchArg(const ArgSource& a, int i) {
    Stored<T> tmp{};
    if (!FromArg<Stored<T>>(a, i, tmp)) return 0;
    return TypeOf<T>().natural == a.KindAt(i) ? 2 : 1;
}

template <class T>
TypeInfo MakeTypeInfo(TypeInfo::Kind kind, ValueKind natural, std::type_index type,
                      const TypeInfo* element = nullptr, bool (*isInstance)(const Object&) = nullptr) {
    const bool holds = kind == TypeInfo::Kind::Object || (element && element->holdsObjects);
    return TypeInfo{kind, natural, type, element, isInstance, holds, &Match<T>, &MatchArg<T>};
}

}  // namespace detail

template <>
struct Convert<Value> {
    static Value To(const Value& v) { return v; }
    static bool From(const Value& v, Value& out) { return out = v, true; }
    static void ToSink(ResultSink& s, const Value& v) { s.PutValue(v); }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<Value>(TypeInfo::Kind::Any, ValueKind::Nil, typeid(Value));
    }
};

template <>
struct Convert<bool> {
    static Value To(bool b) { return Value(b); }
    static bool From(const Value& v, bool& out) {
        const bool* b = v.As<bool>();
        return b && (out = *b, true);
    }
    static bool FromSource(const ArgSource& a, int i, bool& out) {
        return a.KindAt(i) == ValueKind::Bool && (out = a.BoolAt(i), true);
    }
    static void ToSink(ResultSink& s, bool b) { s.PutBool(b); }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<bool>(TypeInfo::Kind::Bool, ValueKind::Bool, typeid(bool));
    }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Value To(T i) { return Value(std::int64_t(i)); }
    static bool From(const Value& v, T& out) {
        if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)) {
            std::int64_t i;
            if (!detail::IntegerIn(v, std::int64_t(std::numeric_limits<T>::min()),
                                   std::int64_t(std::numeric_limits<T>::max()), i))
                return false;
            return out = T(i), true;
        } else {
            std::uint64_t u;
            if (!detail::UnsignedIn(v, std::numeric_limits<T>::max(), u)) return false;
            return out = T(u), true;
        }
    }
    static bool FromSource(const ArgSource& a, int i, T& out) {
        if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)) {
            constexpr auto lo = std::int64_t(std::numeric_limits<T>::min());
            constexpr auto hi = std::int64_t(std::numeric_limits<T>::max());
            std::int64_t n;
            if (a.KindAt(i) == ValueKind::Integer) {  // the common case, decided here
                n = a.IntegerAt(i);
                return n >= lo && n <= hi && (out = T(n), true);
            }
            if (!detail::IntegerIn(a, i, std::int64_t(std::numeric_limits<T>::min()),
                                   std::int64_t(std::numeric_limits<T>::max()), n))
                return false;
            return out = T(n), true;
        } else {
            std::uint64_t u;
            if (!detail::UnsignedIn(a, i, std::numeric_limits<T>::max(), u)) return false;
            return out = T(u), true;
        }
    }
    static void ToSink(ResultSink& s, T i) { s.PutInteger(std::int64_t(i)); }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<T>(TypeInfo::Kind::Integer, ValueKind::Integer, typeid(T));
    }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static Value To(T d) { return Value(double(d)); }
    static bool From(const Value& v, T& out) {
        if (const double* d = v.As<double>()) return out = T(*d), true;
        if (const std::int64_t* i = v.As<std::int64_t>()) return out = T(*i), true;
        return false;
    }
    static bool FromSource(const ArgSource& a, int i, T& out) {
        switch (a.KindAt(i)) {
            case ValueKind::Number:
                return out = T(a.NumberAt(i)), true;
            case ValueKind::Integer:
                return out = T(a.IntegerAt(i)), true;
            default:
                return false;
        }
    }
    static void ToSink(ResultSink& s, T d) { s.PutNumber(double(d)); }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<T>(TypeInfo::Kind::Number, ValueKind::Number, typeid(T));
    }
};

template <>
struct Convert<std::string> {
    static Value To(const std::string& s) { return Value(s); }
    static bool From(const Value& v, std::string& out) {
        const std::string* s = v.As<std::string>();
        return s && (out = *s, true);
    }
    static bool FromSource(const ArgSource& a, int i, std::string& out) {
        return a.KindAt(i) == ValueKind::String && (out = a.StringAt(i), true);
    }
    static void ToSink(ResultSink& s, const std::string& text) { s.PutString(text); }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<std::string>(TypeInfo::Kind::String, ValueKind::String,
                                                 typeid(std::string));
    }
};

namespace detail {
template <class T>
struct MathKind;
template <>
struct MathKind<Vector2> {
    static constexpr ValueKind kKind = ValueKind::Vector2;
    static constexpr std::size_t kCount = 2;
};
template <>
struct MathKind<Vector3> {
    static constexpr ValueKind kKind = ValueKind::Vector3;
    static constexpr std::size_t kCount = 3;
};
template <>
struct MathKind<Vector4> {
    static constexpr ValueKind kKind = ValueKind::Vector4;
    static constexpr std::size_t kCount = 4;
};
template <>
struct MathKind<Quaternion> {
    static constexpr ValueKind kKind = ValueKind::Quaternion;
    static constexpr std::size_t kCount = 4;
};
template <>
struct MathKind<Color> {
    static constexpr ValueKind kKind = ValueKind::Color;
    static constexpr std::size_t kCount = 4;
};
template <>
struct MathKind<Rect> {
    static constexpr ValueKind kKind = ValueKind::Rect;
    static constexpr std::size_t kCount = 4;
};
template <class T>
concept MathType = requires {
    MathKind<T>::kKind;
};
}  // namespace detail

// Math types from their own kind, or from a list of their components in declaration order (a colour may
// leave out alpha, which reads 1).
template <detail::MathType T>
struct Convert<T> {
    static Value To(const T& v) { return Value(v); }
    static bool From(const Value& v, T& out) {
        if (const T* t = v.As<T>()) return out = *t, true;
        std::array<float, 4> f{};
        [[maybe_unused]] const auto* list = v.As<Value::List>();
        if constexpr (std::is_same_v<T, Color>) {
            if (list && list->size() == 3)
                return detail::NumbersFromList(v, 3, f.data()) && (out = Color(f[0], f[1], f[2], 1), true);
        }
        if (!detail::NumbersFromList(v, detail::MathKind<T>::kCount, f.data())) return false;
        if constexpr (std::is_same_v<T, Vector2>)
            out = T(f[0], f[1]);
        else if constexpr (std::is_same_v<T, Vector3>)
            out = T(f[0], f[1], f[2]);
        else
            out = T(f[0], f[1], f[2], f[3]);
        return true;
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<T>(TypeInfo::Kind::Math, detail::MathKind<T>::kKind, typeid(T));
    }
};

// Bytes from a Color32, or from a list of 3 or 4 integers in 0..255 (alpha 255 when left out).
template <>
struct Convert<Color32> {
    static Value To(Color32 c) { return Value(c); }
    static bool From(const Value& v, Color32& out);
    static TypeInfo Info() {
        return detail::MakeTypeInfo<Color32>(TypeInfo::Kind::Math, ValueKind::Color32, typeid(Color32));
    }
};

template <class E>
struct Convert<E, std::enable_if_t<std::is_enum_v<E>>> {
    static Value To(E e) { return Value(EnumValue{typeid(E), std::int64_t(e)}); }
    static bool From(const Value& v, E& out) {
        using U = std::underlying_type_t<E>;
        if (const EnumValue* e = v.As<EnumValue>()) return e->type == typeid(E) && (out = E(e->value), true);
        if (const std::string* s = v.As<std::string>()) {
            const auto found = detail::EnumValueOf(typeid(E), *s);
            return found && (out = E(*found), true);
        }
        U u;
        return Convert<U>::From(v, u) && (out = E(u), true);
    }
    static bool FromSource(const ArgSource& a, int i, E& out) {
        using U = std::underlying_type_t<E>;
        switch (a.KindAt(i)) {
            case ValueKind::Enum: {  // only sources over Values hold these
                const Value* v = a.ValueRefAt(i);
                return v ? From(*v, out) : From(a.ValueAt(i), out);
            }
            case ValueKind::String: {
                const auto found = detail::EnumValueOf(typeid(E), a.StringAt(i));
                return found && (out = E(*found), true);
            }
            default: {
                U u;
                return Convert<U>::FromSource(a, i, u) && (out = E(u), true);
            }
        }
    }
    static void ToSink(ResultSink& s, E e) { s.PutEnum(typeid(E), std::int64_t(e)); }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<E>(TypeInfo::Kind::Enum, ValueKind::Enum, typeid(E));
    }
};

template <detail::ObjectClass T>
struct Convert<T*> {
    static Value To(T* p) { return Value(Handle<Object>(const_cast<std::remove_const_t<T>*>(p))); }
    // nil and destroyed objects read as nullptr; an object of another class fails.
    static bool From(const Value& v, T*& out) {
        if (v.IsNil()) return out = nullptr, true;
        const auto* h = v.As<Handle<Object>>();
        if (!h) return false;
        Object* o = h->Get();
        if (!o) return out = nullptr, true;
        out = dynamic_cast<T*>(o);
        return out != nullptr;
    }
    static bool FromSource(const ArgSource& a, int i, T*& out) {
        switch (a.KindAt(i)) {
            case ValueKind::Nil:
                return out = nullptr, true;
            case ValueKind::Object: {
                Object* o = a.ObjectAt(i);
                if (!o) return out = nullptr, true;
                out = dynamic_cast<T*>(o);
                return out != nullptr;
            }
            default:
                return false;
        }
    }
    static void ToSink(ResultSink& s, T* p) { s.PutObject(const_cast<std::remove_const_t<T>*>(p)); }
    static bool IsInstance(const Object& o) {
        if constexpr (std::is_same_v<std::remove_const_t<T>, Object>) {
            return true;  // every object is one
        } else {
            return dynamic_cast<const T*>(&o) != nullptr;
        }
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<T*>(TypeInfo::Kind::Object, ValueKind::Object,
                                        typeid(std::remove_const_t<T>), nullptr, &IsInstance);
    }
};

template <detail::ObjectClass T>
struct Convert<Handle<T>> {
    static Value To(const Handle<T>& h) { return Value(Handle<Object>(h)); }
    static bool From(const Value& v, Handle<T>& out) {
        T* p = nullptr;
        return Convert<T*>::From(v, p) && (out = Handle<T>(p), true);
    }
    static bool FromSource(const ArgSource& a, int i, Handle<T>& out) {
        T* p = nullptr;
        return Convert<T*>::FromSource(a, i, p) && (out = Handle<T>(p), true);
    }
    static void ToSink(ResultSink& s, const Handle<T>& h) {
        s.PutObject(const_cast<std::remove_const_t<T>*>(h.Get()));
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<Handle<T>>(TypeInfo::Kind::Object, ValueKind::Object, typeid(T), nullptr,
                                               &Convert<T*>::IsInstance);
    }
};

template <>
struct Convert<std::vector<std::uint8_t>> {
    static Value To(const std::vector<std::uint8_t>& b) { return Value(b); }
    static bool From(const Value& v, std::vector<std::uint8_t>& out) {
        if (const auto* b = v.As<Value::Bytes>()) return out = *b, true;
        if (const auto* s = v.As<std::string>()) return out.assign(s->begin(), s->end()), true;
        return false;
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<std::vector<std::uint8_t>>(TypeInfo::Kind::Bytes, ValueKind::Bytes,
                                                               typeid(std::vector<std::uint8_t>));
    }
};

template <class T>
requires(!std::is_same_v<T, std::uint8_t> && !std::is_same_v<T, bool>) struct Convert<std::vector<T>> {
    static Value To(const std::vector<T>& items) {
        Value::List list;
        list.reserve(items.size());
        for (const T& item : items) list.push_back(Convert<T>::To(item));
        return Value(std::move(list));
    }
    static bool From(const Value& v, std::vector<T>& out) {
        const auto* list = v.As<Value::List>();
        if (!list) return false;
        std::vector<T> items(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            if (!Convert<T>::From((*list)[i], items[i])) return false;
        return out = std::move(items), true;
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<std::vector<T>>(TypeInfo::Kind::List, ValueKind::List,
                                                    typeid(std::vector<T>), &TypeOf<T>());
    }
};

namespace detail {
// The map inside `v`: a Map, or an empty list (an empty script table, which has no keys to tell).
const Value::Map* MapIn(const Value& v);
}  // namespace detail

template <>
struct Convert<Value::Map> {
    static Value To(const Value::Map& m) { return Value(m); }
    static bool From(const Value& v, Value::Map& out) {
        const Value::Map* m = detail::MapIn(v);
        return m && (out = *m, true);
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<Value::Map>(TypeInfo::Kind::Map, ValueKind::Map, typeid(Value::Map),
                                                &TypeOf<Value>());
    }
};

// std::map and std::unordered_map with string keys; a std::map comes out in key order.
template <class M>
concept StringKeyedMap = std::is_same_v<M, std::map<std::string, typename M::mapped_type>> ||
    std::is_same_v<M, std::unordered_map<std::string, typename M::mapped_type>>;

template <StringKeyedMap M>
struct Convert<M> {
    using T = typename M::mapped_type;
    static Value To(const M& items) {
        Value::Map m;
        m.Reserve(items.size());
        for (const auto& [key, item] : items) m.Set(key, Convert<T>::To(item));
        return Value(std::move(m));
    }
    static bool From(const Value& v, M& out) {
        const Value::Map* m = detail::MapIn(v);
        if (!m) return false;
        M items;
        for (const auto& [key, value] : *m)
            if (!Convert<T>::From(value, items[key])) return false;
        return out = std::move(items), true;
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<M>(TypeInfo::Kind::Map, ValueKind::Map, typeid(M), &TypeOf<T>());
    }
};

template <class T>
struct Convert<std::optional<T>> {
    static Value To(const std::optional<T>& o) { return o ? Convert<T>::To(*o) : Value(); }
    static bool From(const Value& v, std::optional<T>& out) {
        if (v.IsNil()) return out.reset(), true;
        T t{};
        return Convert<T>::From(v, t) && (out = std::move(t), true);
    }
    static bool FromSource(const ArgSource& a, int i, std::optional<T>& out) {
        if (a.KindAt(i) == ValueKind::Nil) return out.reset(), true;
        T t{};
        return detail::FromArg<T>(a, i, t) && (out = std::move(t), true);
    }
    static void ToSink(ResultSink& s, const std::optional<T>& o) {
        if (o)
            detail::ToResult<T>(s, *o);
        else
            s.PutNil();
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<std::optional<T>>(TypeInfo::Kind::Optional, TypeOf<T>().natural,
                                                      typeid(std::optional<T>), &TypeOf<T>());
    }
};

// A callable becomes a std::function that converts its arguments to Values and its result back; a failing
// call or an unconvertible result is logged and yields R{}. A std::function becomes a callable in turn.
template <class R, class... A>
struct Convert<std::function<R(A...)>> {
    static_assert(!std::is_reference_v<R>, "callbacks return values, not references");
    using F = std::function<R(A...)>;

    static Value To(const F& f) {
        if (!f) return Value();
        return Value(Callable::Of(
            [f](std::span<const Value> args) { return detail::CallWithValues<A...>(f, args, {}); }));
    }
    static bool From(const Value& v, F& out) {
        if (v.IsNil()) return out = nullptr, true;
        const Callable* c = v.As<Callable>();
        if (!c) return false;
        out = [callable = *c](A... a) -> R {
            const std::array<Value, sizeof...(A)> args{Convert<detail::Stored<A>>::To(a)...};
            Result<Value> r = callable(args);
            if (!r) LogError("callback failed: " + std::string(r.Error()));
            if constexpr (!std::is_void_v<R>) {
                R result{};
                if (r && !Convert<R>::From(r.Get(), result))
                    LogError("callback returned " + Describe(r.Get()) + ", expected " + TypeOf<R>().Name());
                return result;
            }
        };
        return true;
    }
    static TypeInfo Info() {
        return detail::MakeTypeInfo<F>(TypeInfo::Kind::Function, ValueKind::Callable, typeid(F));
    }
};

template <class T>
const TypeInfo& TypeOf() {
    static const TypeInfo info = Convert<detail::Stored<T>>::Info();
    return info;
}

// T as a Value.
template <class T>
Value ToValue(const T& v) {
    return Convert<detail::Stored<T>>::To(v);
}

// The Value as a T, or an error naming the expected and the given kind.
template <class T>
Result<T> FromValue(const Value& v) {
    T out{};
    if (!Convert<T>::From(v, out)) return Result<T>::Fail(detail::MismatchText(TypeOf<T>(), v));
    return out;
}

namespace detail {

template <class P, class S>
decltype(auto) Pass(S& stored) {
    if constexpr (std::is_lvalue_reference_v<P>)
        return (stored);
    else
        return std::move(stored);
}

// Parameters as the invoker holds them: string views stay views on the caller's string.
template <class P>
using ArgStored =
    std::conditional_t<std::is_same_v<std::remove_cvref_t<P>, std::string_view>, std::string_view, Stored<P>>;

template <class S>
bool StoreArg(const ArgSource& a, int i, S& out) {
    if constexpr (std::is_same_v<S, std::string_view>)
        return a.KindAt(i) == ValueKind::String && (out = a.StringAt(i), true);
    else
        return FromArg<S>(a, i, out);
}

template <class S>
bool StoreDefault(const Value& v, S& out) {
    if constexpr (std::is_same_v<S, std::string_view>) {
        const std::string* s = v.As<std::string>();  // defaults live as long as their overload
        return s && (out = *s, true);
    } else {
        return Convert<S>::From(v, out);
    }
}

// "expects 2 arguments, got 3", "expects 1 to 5 arguments, got 0".
std::string CountText(std::size_t required, std::size_t count, std::size_t got);

// An engine object handed over by a bound function: the caller (a script's userdata) owns it.
template <class T>
inline constexpr bool kOwnedObject = false;
template <class T>
inline constexpr bool kOwnedObject<std::unique_ptr<T>> = ObjectClass<T>;
template <class T>
concept OwnedObject = kOwnedObject<T>;

// A pair of results (a value and a flag an out parameter would carry): two results for a script.
template <class T>
inline constexpr bool kResultPair = false;
template <class A, class B>
inline constexpr bool kResultPair<std::pair<A, B>> = true;

// What a bound function returned, kept until it is written to the sink after the call's try block (the
// sink may raise errors of its own, which must not be taken for the function's).
template <class R>
struct Returned {
    using D = std::remove_cvref_t<R>;
    static constexpr bool kReference = std::is_lvalue_reference_v<R>;
    std::conditional_t<kReference, const D*, std::optional<D>> held{};

    template <class Call>
    void Take(Call&& call) {
        if constexpr (kReference)
            held = &call();
        else
            held.emplace(call());
    }
    void Put(ResultSink& s) {
        if constexpr (kReference && ObjectClass<D>)
            s.PutObject(const_cast<std::remove_const_t<D>*>(held));
        else if constexpr (OwnedObject<D>)
            s.PutOwnedObject(std::move(*held));
        else if constexpr (kResultPair<D>) {
            ToResult<Stored<typename D::first_type>>(s, held->first);
            ToResult<Stored<typename D::second_type>>(s, held->second);
        } else
            ToResult<D>(s, *held);
    }
};

template <class... P, class F, std::size_t... I>
bool CallWithArgsImpl(F& f, const ArgSource& args, std::span<const Value> defaults, ResultSink& out,
                      std::string& error, std::index_sequence<I...>) {
    static_assert((!ObjectClass<std::remove_cvref_t<P>> && ...),
                  "bound functions take engine objects as T* or Handle<T>");
    constexpr std::size_t n = sizeof...(P);
    const std::size_t required = n - defaults.size();
    const std::size_t count = std::size_t(args.Count());
    if (count > n || count < required) {
        error = CountText(required, n, count);
        return false;
    }
    [[maybe_unused]] std::tuple<ArgStored<P>...> stored;
    [[maybe_unused]] auto convert = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        using S = std::tuple_element_t<K, std::tuple<ArgStored<P>...>>;
        if (K < count ? StoreArg<S>(args, int(K), std::get<K>(stored))
                      : StoreDefault<S>(defaults[K - required], std::get<K>(stored)))
            return true;
        using Param = std::tuple_element_t<K, std::tuple<P...>>;
        error = "argument " + std::to_string(K + 1) + ": " +
                MismatchText(TypeOf<Param>(), K < count ? args.ValueAt(int(K)) : defaults[K - required]);
        return false;
    };
    if (!(convert(std::integral_constant<std::size_t, I>{}) && ...)) return false;
    using R = decltype(f(Pass<P>(std::get<I>(stored))...));
    [[maybe_unused]] Returned<std::conditional_t<std::is_void_v<R>, int, R>> returned;
    try {
        if constexpr (std::is_void_v<R>)
            f(Pass<P>(std::get<I>(stored))...);
        else
            returned.Take([&]() -> R { return f(Pass<P>(std::get<I>(stored))...); });
    } catch (const std::exception& e) {
        error = std::string("exception: ") + e.what();
        return false;
    } catch (...) {
        error = "unknown exception";
        return false;
    }
    if constexpr (std::is_void_v<R>)
        out.PutNil();
    else
        returned.Put(out);
    return true;
}

// Reads `args` (then the trailing `defaults` for missing ones) as P..., calls f and writes its result (nil
// for void) to `out`. Wrong counts, unconvertible arguments and exceptions thrown by f answer false with
// `error` set, and nothing written.
template <class... P, class F>
bool CallWithArgs(F&& f, const ArgSource& args, std::span<const Value> defaults, ResultSink& out,
                  std::string& error) {
    return CallWithArgsImpl<P...>(f, args, defaults, out, error, std::index_sequence_for<P...>{});
}

// The same over Values: the result as a Value, or the error.
template <class... P, class F>
Result<Value> CallWithValues(F&& f, std::span<const Value> args, std::span<const Value> defaults) {
    const ValueArgs source(args);
    ValueSink sink;
    std::string error;
    if (!CallWithArgs<P...>(f, source, defaults, sink, error)) return Result<Value>::Fail(std::move(error));
    return std::move(sink.value);
}

}  // namespace detail
}  // namespace platform::reflect

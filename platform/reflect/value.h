#pragma once
// reflect::Value: the dynamic value that crosses the reflection layer (to and from Lua, from template data).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {

// Either a T or the text of an error; failures at the edge of the registry are returned, never thrown.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    static Result Fail(std::string error) { return Result(ErrorTag{}, std::move(error)); }

    bool IsOk() const { return state_.index() == 0; }
    explicit operator bool() const { return IsOk(); }
    // The value; only valid when IsOk().
    T& Get() { return std::get<0>(state_); }
    const T& Get() const { return std::get<0>(state_); }
    // The error text; empty when IsOk().
    std::string_view Error() const { return IsOk() ? std::string_view{} : std::get<1>(state_); }

private:
    struct ErrorTag {};
    Result(ErrorTag, std::string error) : state_(std::in_place_index<1>, std::move(error)) {}
    std::variant<T, std::string> state_;
};

template <>
class Result<void> {
public:
    Result() = default;
    static Result Fail(std::string error) {
        Result r;
        r.error_ = std::move(error);
        r.ok_ = false;
        return r;
    }
    bool IsOk() const { return ok_; }
    explicit operator bool() const { return ok_; }
    std::string_view Error() const { return error_; }

private:
    bool ok_ = true;
    std::string error_;
};

// An enum value with the C++ type it belongs to.
struct EnumValue {
    std::type_index type;
    std::int64_t value;
    friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

class Value;

// A type-erased function over Values (a Lua function, or a bound std::function). Copies share the target.
class Callable {
public:
    using Function = std::function<Result<Value>(std::span<const Value> args)>;
    Callable() = default;
    // A factory rather than a constructor: a constructor taking a Function would make every copy of a
    // Callable consider converting it into a Function, which needs Value complete.
    static Callable Of(Function f);
    explicit operator bool() const;
    // Calls the target; an error for an empty callable.
    Result<Value> operator()(std::span<const Value> args) const;
    // Same target (copies of one Callable), not same behaviour.
    friend bool operator==(const Callable& a, const Callable& b);

private:
    struct Target;  // holds the Function; defined after Value so Value's variant sees a complete Callable
    std::shared_ptr<const Target> f_;
};

// The kinds, in the order of Value::Storage's alternatives.
enum class ValueKind {
    Nil,
    Bool,
    Integer,
    Number,
    String,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    Color32,
    Rect,
    Enum,
    Object,
    List,
    Bytes,
    Callable,
    Map
};
// "nil", "boolean", "integer", "number", "string", "Vector2", ..., "enum", "object", "list", "bytes",
// "function", "map".
std::string_view ToString(ValueKind kind);

// String keys to Values, kept in insertion order (a script table with named fields). Keys are unique;
// lookup is a plain scan, since the maps that cross the reflection layer hold a handful of fields.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;
    ValueMap() = default;
    // The entries in order; a repeated key replaces the earlier value in its place.
    ValueMap(std::initializer_list<Entry> entries);

    // The value under `key`, or nullptr.
    const Value* Find(std::string_view key) const;
    Value* Find(std::string_view key);
    // Replaces the value of an existing key in its place, else appends the entry.
    void Set(std::string key, Value value);

    // Defined after Value: the entries' type must be complete where they are used.
    using Iterator = std::vector<Entry>::iterator;
    using ConstIterator = std::vector<Entry>::const_iterator;
    std::size_t Size() const;
    bool Empty() const;
    ConstIterator begin() const;
    ConstIterator end() const;
    Iterator begin();
    Iterator end();
    void Reserve(std::size_t n);

    // The same keys with equal values, in any order.
    friend bool operator==(const ValueMap& a, const ValueMap& b);

private:
    std::vector<Entry> entries_;
};

class Value {
public:
    using List = std::vector<Value>;
    using Map = ValueMap;
    using Bytes = std::vector<std::uint8_t>;
    using Storage =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, Vector2, Vector3, Vector4,
                     Quaternion, Color, Color32, Rect, EnumValue, Handle<Object>, List, Bytes, Callable, Map>;

    Value() = default;
    Value(std::nullptr_t) {}
    // Only a real bool becomes Bool (pointers and numbers never decay into it).
    template <class B>
    requires std::same_as<B, bool> Value(B b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Vector2 v) : v_(v) {}
    Value(Vector3 v) : v_(v) {}
    Value(Vector4 v) : v_(v) {}
    Value(Quaternion v) : v_(v) {}
    Value(Color v) : v_(v) {}
    Value(Color32 v) : v_(v) {}
    Value(Rect v) : v_(v) {}
    Value(EnumValue e) : v_(e) {}
    Value(Handle<Object> h) : v_(std::move(h)) {}
    Value(Object* o) : v_(Handle<Object>(o)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(Callable c) : v_(std::move(c)) {}
    Value(Map m) : v_(std::move(m)) {}

    ValueKind Kind() const { return ValueKind(v_.index()); }
    bool IsNil() const { return v_.index() == 0; }
    // The stored alternative, or nullptr when the value holds another kind.
    template <class T>
    const T* As() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    T* As() {
        return std::get_if<T>(&v_);
    }
    // The referenced object; nullptr when not an object reference or when the object is destroyed.
    Object* AsObject() const {
        const auto* h = As<Handle<Object>>();
        return h ? h->Get() : nullptr;
    }
    const Storage& Data() const { return v_; }

    // Floats compare as stored (approximately for the math types); objects by identity.
    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    Storage v_;
};

// Defined here because they need Value complete.
struct Callable::Target {
    Function f;
};
inline Callable Callable::Of(Function f) {
    Callable c;
    c.f_ = std::make_shared<const Target>(Target{std::move(f)});
    return c;
}
inline Callable::operator bool() const {
    return f_ && f_->f;
}
inline bool operator==(const Callable& a, const Callable& b) {
    return a.f_ == b.f_;
}

inline ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const Entry& e : entries) Set(e.first, e.second);
}
inline std::size_t ValueMap::Size() const {
    return entries_.size();
}
inline bool ValueMap::Empty() const {
    return entries_.empty();
}
inline ValueMap::ConstIterator ValueMap::begin() const {
    return entries_.begin();
}
inline ValueMap::ConstIterator ValueMap::end() const {
    return entries_.end();
}
inline ValueMap::Iterator ValueMap::begin() {
    return entries_.begin();
}
inline ValueMap::Iterator ValueMap::end() {
    return entries_.end();
}
inline void ValueMap::Reserve(std::size_t n) {
    entries_.reserve(n);
}
inline const Value* ValueMap::Find(std::string_view key) const {
    for (const Entry& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}
inline Value* ValueMap::Find(std::string_view key) {
    for (Entry& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}
inline void ValueMap::Set(std::string key, Value value) {
    if (Value* found = Find(key))
        *found = std::move(value);
    else
        entries_.emplace_back(std::move(key), std::move(value));
}
inline bool operator==(const ValueMap& a, const ValueMap& b) {
    if (a.Size() != b.Size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.Find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

// A short description for error texts: the kind, or the registered class name of a referenced object.
std::string Describe(const Value& value);

}  // namespace platform::reflect

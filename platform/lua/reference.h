#pragma once
// Host-held references to Lua functions and tables, and the outcome of a call into Lua.
//
// A reference keeps its value alive inside the state. It answers IsValid() false once the state is closed
// (or after Release), every call checks that first, and releasing or dropping it after the state closed
// does nothing. Copies share one reference; the Lua value is let go when the last copy is dropped.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/reflect/convert.h"
#include "platform/reflect/value.h"

struct lua_State;

// How Lua values reach the host as reflect::Values: numbers are Integer when integral, else Number;
// tables with numeric x/y(/z/w), r/g/b(/a) or x/y/width/height fields are math values; other tables with
// a string key are Maps, and the rest (sequences, the empty table) are Lists. A mixed table is a Map:
// string keys win, numeric keys stay as their text ("1", "2.5") unless a string key already names them,
// and keys of other types are left out. Map entries come in key order (string keys, then numeric ones),
// since Lua's own traversal order is arbitrary. Going back, a Map becomes a table with string keys and a
// List a sequence. A table met again inside itself, and everything past 262,144 values in one conversion
// (tables that share sub-tables are copied once per path), convert to nil; a bound call that needs such a
// value as a copy refuses it with a Lua error naming the argument ("argument 2 contains itself ...").
namespace platform::lua {

using Value = reflect::Value;
using Values = std::vector<reflect::Value>;

namespace detail {
struct RefCore;
struct RefAccess;
}  // namespace detail

class Arg;
class Table;

// A Lua error as the host sees it: the message Lua raised and the Lua traceback at that point.
struct Error {
    std::string message;
    std::string traceback;
    // message, then the traceback on the following lines.
    std::string Text() const;
};

// The results of a call into Lua in order, or the error it raised.
class CallResult {
public:
    static CallResult Success(Values values);
    // A success with exactly one result; holds no list until Results() asks for one.
    static CallResult Single(Value value);
    static CallResult Failure(Error error);
    bool Ok() const { return !error_; }
    explicit operator bool() const { return Ok(); }
    // The results; empty after a failure.
    const Values& Results() const;
    // The first result, nil when there is none.
    Value First() const { return count_ ? first_ : Value(); }
    // The error; only meaningful when !Ok().
    const Error& Failure() const { return *error_; }

    CallResult() = default;

private:
    CallResult(Value first, std::size_t count) : first_(std::move(first)), count_(count) {}

    Value first_;
    std::size_t count_ = 0;
    mutable Values values_;  // every result; for a single one made on first use
    // Shared rather than held: a result stays small and cheap to make, and errors are rare.
    std::shared_ptr<const Error> error_;
};

// A held Lua function. Bound methods that take one receive a raw Lua function as a reference (a host
// std::function parameter gets a converted callback instead; overloads prefer this form for raw
// functions). It may also wrap a host callable handed over from elsewhere.
class Function {
public:
    Function() = default;
    // True while there is a function to call and, for a Lua function, its state is open.
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    // Calls with the arguments in order (list call). An error result when the reference is not valid.
    CallResult CallList(std::span<const Value> args) const;
    // Same, with references among the arguments. An error result when a reference argument is not valid or
    // belongs to another state.
    CallResult CallArgs(std::span<const Arg> args) const;
    // Calls func(self, args...): the table as the first argument, as a method is called. An error result
    // when either reference is not valid or they belong to different states.
    CallResult CallWithSelf(const Table& self, std::span<const Value> args) const;
    // Typed call: each argument converted by its type.
    template <class... A>
    CallResult Call(const A&... args) const {
        const std::array<Value, sizeof...(A)> values{reflect::ToValue(args)...};
        return CallList(values);
    }
    // Calls when valid, for callbacks whose results nobody reads: a failed call is logged as an Error
    // line (message and traceback). True when the call ran and succeeded; an invalid function is no call.
    template <class... A>
    bool CallAndLog(const A&... args) const {
        const std::array<Value, sizeof...(A)> values{reflect::ToValue(args)...};
        return CallListAndLog(values);
    }
    bool CallListAndLog(std::span<const Value> args) const;
    // Lets the function go; does nothing when already released or when the state is closed.
    void Release();
    // The function as a host callable (calling it is the same as CallList).
    reflect::Callable AsCallable() const;

    // Made by the binding from a registry slot, or from a host callable.
    explicit Function(std::shared_ptr<detail::RefCore> core) : core_(std::move(core)) {}
    explicit Function(reflect::Callable other) : other_(std::move(other)) {}

private:
    friend struct detail::RefAccess;
    const std::shared_ptr<detail::RefCore>& Core() const { return core_; }

    std::shared_ptr<detail::RefCore> core_;
    reflect::Callable other_;
};

// A held Lua table. Bound methods that take one receive a reference to the very table the script passed
// (nil gives an invalid Table), so fields the script sets later are seen and functions stored in it can be
// called.
class Table {
public:
    Table() = default;
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    // The field converted to a Value (nil when absent, not convertible, or the reference is not valid).
    Value Get(std::string_view field) const;
    // The whole table converted as any Lua value is (a map, a list or a math value); nil when the
    // reference is not valid.
    Value Contents() const;
    // Every entry as (key, value), each converted as any Lua value is, in Lua's traversal order (which is
    // arbitrary); empty when the reference is not valid. Unlike Contents(), sparse numeric keys keep
    // their numbers.
    std::vector<std::pair<Value, Value>> Entries() const;
    // The function stored in that field; an invalid Function when the field holds no function.
    Function GetFunction(std::string_view field) const;
    // Calls table.method(table, args...). Nothing when the table has no such function or the reference is
    // not valid; the call's results or error otherwise.
    std::optional<CallResult> CallMethod(std::string_view method, std::span<const Value> args) const;
    // Same, with references among the arguments (an error result when one is not valid or belongs to
    // another state).
    std::optional<CallResult> CallMethodArgs(std::string_view method, std::span<const Arg> args) const;
    void Release();

    // Made by the binding from a registry slot.
    explicit Table(std::shared_ptr<detail::RefCore> core) : core_(std::move(core)) {}

private:
    friend struct detail::RefAccess;
    const std::shared_ptr<detail::RefCore>& Core() const { return core_; }

    std::shared_ptr<detail::RefCore> core_;
};

// One argument of a call into Lua: a value, converted as any Value is, or a held function or table, passed
// as the very Lua value it refers to (Lua sees the same function or table, not a copy).
class Arg {
public:
    Arg(Value value) : held_(std::move(value)) {}
    Arg(Function function) : held_(std::move(function)) {}
    Arg(Table table) : held_(std::move(table)) {}

private:
    friend struct detail::RefAccess;
    std::variant<Value, Function, Table> held_;
};

}  // namespace platform::lua

namespace platform::reflect {

// Bound members may take or hold lua::Function: from a Lua function (or any callable) or nil.
template <>
struct Convert<lua::Function> {
    static Value To(const lua::Function& f);
    static bool From(const Value& v, lua::Function& out);
    static TypeInfo Info() {
        return detail::MakeTypeInfo<lua::Function>(TypeInfo::Kind::Function, ValueKind::Callable,
                                                   typeid(lua::Function));
    }
};

// Bound members may take lua::Table: a table passed by a script, or nil. Other Values (a map built on the
// host side) are refused: there is no table to refer to. As a Value, a Table is a copy of its contents.
template <>
struct Convert<lua::Table> {
    static Value To(const lua::Table& t);
    static bool From(const Value& v, lua::Table& out);
    static TypeInfo Info() {
        return detail::MakeTypeInfo<lua::Table>(TypeInfo::Kind::Map, ValueKind::Map, typeid(lua::Table));
    }
};

}  // namespace platform::reflect

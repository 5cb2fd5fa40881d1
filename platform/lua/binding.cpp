// Host classes in Lua, driven by the reflection registry: one userdata per object, one metatable per
// class, class tables built on first use, overloads resolved from the Lua arguments.
//
// Calls read their arguments from the Lua stack and push their results through the registry's typed
// invokers; only arguments that need a held Lua value (functions, callbacks, plain tables) are converted
// to Values first. Each class's members are closures over their registry entries (methods over the
// state's plan for them), found by an __index written in Lua so that no C function runs to find a method.
// A userdata records its object's registered class, so a member takes an object of its class without a
// dynamic cast.
//
// Every C function here does its C++ work in an inner function that pushes either its results or an
// error text and returns; only the outer function raises, once no C++ object is alive.

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/lua/internal.h"

namespace platform::lua::detail {

namespace {

// Every userdata made here starts with the address of its kind's tag and has its kind's size. Scripts
// cannot write the bytes of a userdata and no other C code here stores these addresses, so the two tell
// our userdata from any other without looking at the metatable.
char kObjectTag;
char kCallbackTag;
char kCallbackMetatableKey;
char kObjectsKey;
char kMembersKey;

// Makes a class's __index and __newindex from its methods, getters and setters (functions by name).
constexpr std::string_view kMembersSource = R"(
local methods, getters, setters, nofield = ...
return function(self, key)
    local m = methods[key]
    if m ~= nil then return m end
    local get = getters[key]
    if get ~= nil then return get(self) end
    return nil
end, function(self, key, value)
    local set = setters[key]
    if set ~= nil then return set(self, value) end
    return nofield(key)
end
)";

constexpr int kMaxArgs = 16;

struct ObjectBox {
    const char* tag = &kObjectTag;
    const reflect::ClassInfo* cls;  // the registered class of the object's own type; nullptr when none
    Handle<Object> handle;
    std::unique_ptr<Object> owned;  // objects made by calling a class table belong to their userdata
};

struct CallbackBox {
    const char* tag = &kCallbackTag;
    reflect::Callable callable;
};

// Pushes the error text and answers -1, the inner functions' "raise this" result.
int Fail(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return -1;
}

int Raise(lua_State* L, int n) {
    return n < 0 ? lua_error(L) : n;
}

// The box at `index` when it is a userdata of ours of that kind (light userdata have no size).
template <class Box>
Box* BoxAt(lua_State* L, int index, const char* tag) {
    void* ud = lua_touserdata(L, index);
    if (!ud || lua_objlen(L, index) != sizeof(Box) || *static_cast<const char* const*>(ud) != tag)
        return nullptr;
    return static_cast<Box*>(ud);
}

// A bound object as a member of `owner` takes it: known to be of that class when the object's registered
// class derives from it, which spares the member its own test of the class.
struct SelfArg {
    Object* object = nullptr;  // nullptr when destroyed (or not an object)
    bool isObject = false;
    reflect::SelfCheck check = reflect::SelfCheck::Check;
};
SelfArg SelfAt(lua_State* L, int index, const reflect::ClassInfo* owner) {
    const auto* box = BoxAt<ObjectBox>(L, index, &kObjectTag);
    if (!box) return {};
    Object* object = box->handle.Get();
    const bool known = object && box->cls && owner && (box->cls == owner || box->cls->IsA(*owner));
    return {object, true, known ? reflect::SelfCheck::Known : reflect::SelfCheck::Check};
}

const char* DisplayName(const std::string& qualified, const std::string& name) {
    return qualified.empty() ? name.c_str() : qualified.c_str();
}

// Arguments `first`.. (to the top, or `count` of them) read in place. Kinds and objects are found once.
class LuaArgs final : public reflect::ArgSource {
public:
    LuaArgs(lua_State* L, int first) : LuaArgs(L, first, std::max(0, lua_gettop(L) - first + 1)) {}
    LuaArgs(lua_State* L, int first, int count) : L_(L), first_(first), fits_(count <= kMaxArgs) {
        if (!fits_) return;
        for (int i = 0; i < count; ++i) {
            const int type = Find(first + i, facts_[std::size_t(i)]);
            const reflect::ValueKind kind = facts_[std::size_t(i)].kind;
            needsValues_ |= kind == reflect::ValueKind::Callable || kind == reflect::ValueKind::List ||
                            kind == reflect::ValueKind::Map;
            hasTable_ |= type == LUA_TTABLE;
        }
        SetFacts(facts_.data(), count);
    }
    bool Fits() const { return fits_; }
    // Whether an argument must become a Value before the call: functions then become references that a
    // lua::Function parameter can claim, and lists are built once rather than for every overload tried.
    bool NeedsValues() const { return needsValues_; }
    // Whether any argument is a table (a math value among them does not need Values unless a lua::Table
    // parameter is to refer to it).
    bool HasTable() const { return hasTable_; }

    std::string_view StringAt(int i) const override {
        std::size_t n = 0;
        const char* s = lua_tolstring(L_, first_ + i, &n);
        return {s, n};
    }
    Value ValueAt(int i) const override { return ToValue(L_, first_ + i); }

private:
    // The facts of the value at `index`: the kind ToValue would give it, found without converting it. Answers
    // its lua_type.
    int Find(int index, Fact& f) const {
        using K = reflect::ValueKind;
        const int type = lua_type(L_, index);
        switch (type) {
            case LUA_TBOOLEAN:
                f.kind = K::Bool;
                f.boolean = lua_toboolean(L_, index) != 0;
                break;
            case LUA_TNUMBER: {
                const double d = lua_tonumber(L_, index);
                if (IsIntegral(d)) {
                    f.kind = K::Integer;
                    f.integer = std::int64_t(d);
                } else {
                    f.kind = K::Number;
                    f.number = d;
                }
                break;
            }
            case LUA_TSTRING:
                f.kind = K::String;
                break;
            case LUA_TTABLE: {
                float shape[4];
                f.kind = TableShape(L_, index < 0 ? lua_gettop(L_) + index + 1 : index, shape);
                break;
            }
            case LUA_TFUNCTION:
                f.kind = K::Callable;
                break;
            case LUA_TUSERDATA: {
                bool isObject = false;
                f.object = ToObject(L_, index, &isObject);
                f.kind = isObject ? K::Object : ToCallback(L_, index) ? K::Callable : K::Nil;
                break;
            }
            default:
                f.kind = K::Nil;
                break;
        }
        return type;
    }

    lua_State* L_;
    int first_;
    bool fits_;
    bool needsValues_ = false;
    bool hasTable_ = false;
    // Only the first Count() are set; left uninitialised because clearing them cost more than the call.
    std::array<Fact, kMaxArgs> facts_;
};

void NewObjectBox(lua_State* L, Object* object, std::unique_ptr<Object> owned);

// Pushes results; a nil result is pushed too, and remembered so that methods can return nothing.
class LuaSink final : public reflect::ResultSink {
public:
    explicit LuaSink(lua_State* L) : L_(L) {}
    // How many values to return: none for a lone nil.
    int Results() const { return count_ == 1 && nil_ ? 0 : count_; }

    void PutValue(const Value& v) override {
        nil_ = v.IsNil();
        ++count_;
        PushValue(L_, v);
    }
    void PutNil() override {
        nil_ = true;
        ++count_;
        lua_pushnil(L_);
    }
    void PutBool(bool b) override { ++count_, lua_pushboolean(L_, b); }
    void PutInteger(std::int64_t i) override { ++count_, lua_pushnumber(L_, lua_Number(i)); }
    void PutNumber(double d) override { ++count_, lua_pushnumber(L_, d); }
    void PutString(std::string_view s) override { ++count_, lua_pushlstring(L_, s.data(), s.size()); }
    void PutEnum(std::type_index, std::int64_t v) override { ++count_, lua_pushnumber(L_, lua_Number(v)); }
    void PutObject(Object* o) override { ++count_, PushObject(L_, o); }
    void PutOwnedObject(std::unique_ptr<Object> o) override {
        if (!o) return PutNil();
        ++count_;
        Object* object = o.get();
        NewObjectBox(L_, object, std::move(o));
    }

private:
    lua_State* L_;
    int count_ = 0;
    bool nil_ = false;
};

// How well a Lua argument fits a parameter once it converts: 2 for the parameter's own kind, 1 by
// conversion; a raw Lua function fits a lua::Function parameter best (3) and a host callback parameter
// next (2), while a callback object made by a Callback constructor prefers the host callback parameter.
// matchArg answers 0 or exactly these 2 and 1, so the fit of an argument that converts follows from its
// kind alone.
int Fit(const reflect::TypeInfo& type, reflect::ValueKind kind, bool rawFunction) {
    const bool luaFunctionParam = type.type == typeid(Function);
    if (rawFunction) {
        if (luaFunctionParam) return 3;
        if (type.kind == reflect::TypeInfo::Kind::Function) return 2;
    } else if (luaFunctionParam && kind == reflect::ValueKind::Callable) {
        return 1;
    }
    return type.natural == kind ? 2 : 1;
}

// Whether the argument converts to the parameter (the cases Fit decides without converting always do).
bool Converts(const reflect::TypeInfo& type, const reflect::ArgSource& args, int i, bool rawFunction) {
    const bool luaFunctionParam = type.type == typeid(Function);
    if (rawFunction && (luaFunctionParam || type.kind == reflect::TypeInfo::Kind::Function)) return true;
    if (!rawFunction && luaFunctionParam && args.KindAt(i) == reflect::ValueKind::Callable) return true;
    return type.matchArg(args, i) != 0;
}

bool Takes(const reflect::Overload& o, std::size_t count) {
    return count <= o.params.size() && count >= o.Required();
}

// The overloads that take `count` arguments, best fit first, the first registered first among equals: the
// overload a call picks is the first of these to which every argument converts. A pick compares fits, and
// with the kinds fixed each overload's fit is either the sum of Fit or no fit at all, so the order follows
// from the kinds and a plan keeps it for each signature of kinds it meets.
void Rank(const reflect::MethodInfo& m, const reflect::ArgSource& args, const bool* raw,
          std::vector<const reflect::Overload*>& order) {
    const auto count = std::size_t(args.Count());
    std::vector<std::pair<int, const reflect::Overload*>> fits;
    for (const reflect::Overload& o : m.overloads) {
        if (!Takes(o, count)) continue;
        int fit = 0;
        for (std::size_t i = 0; i < count; ++i) fit += Fit(*o.params[i], args.KindAt(int(i)), raw && raw[i]);
        fits.emplace_back(fit, &o);
    }
    std::stable_sort(fits.begin(), fits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    order.clear();
    for (const auto& fit : fits) order.push_back(fit.second);
}

// The argument kinds (a raw Lua function apart from other callables) and their count in one number;
// nothing for calls with more arguments than it holds.
std::optional<std::uint64_t> Signature(const reflect::ArgSource& args, const bool* raw) {
    constexpr int kBits = 5;
    constexpr int kRawFunction = int(reflect::ValueKind::Map) + 1;
    static_assert(kRawFunction < (1 << kBits));
    const int count = args.Count();
    if ((count + 1) * kBits > 64) return std::nullopt;
    std::uint64_t key = std::uint64_t(count);
    for (int i = 0; i < count; ++i)
        key = key << kBits | std::uint64_t(raw && raw[i] ? kRawFunction : int(args.KindAt(i)));
    return key;
}

// `raw` flags the raw Lua functions among the arguments; nullptr when there are none.
const reflect::Overload* Pick(MethodPlan& plan, const reflect::ArgSource& args, const bool* raw) {
    const reflect::MethodInfo& m = *plan.method;
    const auto count = std::size_t(args.Count());
    // One overload: its own conversion reports a mismatch, so testing the arguments would only repeat it.
    if (m.overloads.size() == 1) {
        const reflect::Overload& o = m.overloads.front();
        return Takes(o, count) ? &o : nullptr;
    }
    const std::vector<const reflect::Overload*>* order = nullptr;
    std::vector<const reflect::Overload*> unkept;
    const std::optional<std::uint64_t> key = Signature(args, raw);
    for (const MethodPlan::Ranking& r : plan.rankings)
        if (key && r.signature == *key) order = &r.order;
    if (!order) {
        const bool keep = key && plan.rankings.size() < MethodPlan::kMaxRankings;
        std::vector<const reflect::Overload*>& into = keep ? plan.rankings.emplace_back().order : unkept;
        Rank(m, args, raw, into);
        if (keep) plan.rankings.back().signature = *key;
        order = &into;
    }
    for (const reflect::Overload* o : *order) {
        bool converts = true;
        for (std::size_t i = 0; i < count && converts; ++i)
            converts = Converts(*o->params[i], args, int(i), raw && raw[i]);
        if (converts) return o;
    }
    return nullptr;
}

std::string Kinds(const reflect::ArgSource& args) {
    std::string out;
    for (int i = 0; i < args.Count(); ++i)
        out += (out.empty() ? "" : ", ") + reflect::Describe(args.ValueAt(i));
    return out;
}

bool IsTableParam(const reflect::TypeInfo* type) {
    return type->type == typeid(Table);
}

// Arguments `first`..top as Values, with lua::Function parameters able to claim raw functions.
struct Arguments {
    PendingFunctions pending;
    std::array<Value, kMaxArgs> values;
    bool raw[kMaxArgs] = {};
    int count = 0;
    // Why an argument could not be converted whole (a table that contains itself, or one too large).
    std::array<std::string, kMaxArgs> problems;
    bool Read(lua_State* L, int first) {
        count = lua_gettop(L) - first + 1;
        if (count < 0) count = 0;
        if (count > kMaxArgs) return false;
        for (int i = 0; i < count; ++i) {
            raw[i] = lua_isfunction(L, first + i);
            Conversion conversion;
            values[std::size_t(i)] = ToValue(L, first + i, conversion);
            problems[std::size_t(i)] = conversion.Describe();
            if (lua_istable(L, first + i)) pending.tables.push_back({&values[std::size_t(i)], L, first + i});
        }
        return true;
    }
    // The refusal of the first argument the call would use as a (partial) copy; empty when there is none.
    // A lua::Table parameter of `overload` takes the table itself, so any table may go there.
    std::string Refusal(const reflect::Overload* overload) const {
        for (int i = 0; i < count; ++i) {
            const std::string& problem = problems[std::size_t(i)];
            if (problem.empty()) continue;
            const bool byReference = overload && std::size_t(i) < overload->params.size() &&
                                     IsTableParam(overload->params[std::size_t(i)]);
            if (!byReference) return "argument " + std::to_string(i + 1) + " " + problem;
        }
        return {};
    }
    std::span<const Value> Span() const { return {values.data(), std::size_t(count)}; }
};

// `values`: the arguments when they were converted first (nullptr when read in place).
int CallOverload(lua_State* L, MethodPlan& plan, const char* name, const SelfArg& self,
                 const reflect::ArgSource& args, const Arguments* values) {
    const reflect::Overload* o = Pick(plan, args, values ? values->raw : nullptr);
    if (!o) return Fail(L, std::string(name) + ": no overload takes (" + Kinds(args) + ")");
    if (values)
        if (const std::string refusal = values->Refusal(o); !refusal.empty())
            return Fail(L, std::string(name) + ": " + refusal);
    LuaSink sink(L);
    std::string error;
    bool ok = false;
    // The invoker catches what the bound function throws; this catches what converting arguments throws.
    // Not catch (...): Lua errors raised while pushing results unwind through here and must go on.
    try {
        ok = o->invokeArgs(self.object, self.check, args, o->defaults, sink, error);
    } catch (const std::exception& e) {
        return Fail(L, std::string(name) + ": exception: " + e.what());
    }
    if (!ok) return Fail(L, std::string(name) + ": " + error);
    return sink.Results();
}

// Kept out of InvokeMethod so that the common call does not set up the Values.
[[gnu::noinline]] int CallWithValues(lua_State* L, MethodPlan& plan, const char* name, const SelfArg& self,
                                     int first) {
    Arguments values;
    values.Read(L, first);
    return CallOverload(L, plan, name, self, reflect::ValueArgs(values.Span()), &values);
}

int InvokeMethod(lua_State* L) {
    MethodPlan& plan = *static_cast<MethodPlan*>(lua_touserdata(L, lua_upvalueindex(1)));
    const reflect::MethodInfo& m = *plan.method;
    const char* name = DisplayName(m.qualifiedName, m.name);
    SelfArg self;
    int first = 1;
    if (!m.isStatic) {
        self = SelfAt(L, 1, m.owner);
        if (!self.isObject)
            return Fail(L, std::string(name) + ": call it on an object (obj:" + m.name + "(...))");
        if (!self.object) return Fail(L, std::string(name) + ": the object is destroyed");
        first = 2;
    }
    const LuaArgs args(L, first);
    if (!args.Fits()) return Fail(L, std::string(name) + ": too many arguments");
    if (!args.NeedsValues() && !(args.HasTable() && plan.takesTable))
        return CallOverload(L, plan, name, self, args, nullptr);
    return CallWithValues(L, plan, name, self, first);
}
int MethodThunk(lua_State* L) {
    return Raise(L, InvokeMethod(L));
}

int ReadField(lua_State* L, const reflect::FieldInfo& f, const SelfArg& self) {
    const char* name = DisplayName(f.qualifiedName, f.name);
    if (!f.CanRead()) return Fail(L, std::string(name) + " is write-only");
    LuaSink sink(L);
    std::string error;
    if (!f.ReadTo(self.object, sink, error, self.check)) return Fail(L, std::string(name) + ": " + error);
    return 1;
}

int WriteField(lua_State* L, const reflect::FieldInfo& f, const SelfArg& self, int valueIndex) {
    const char* name = DisplayName(f.qualifiedName, f.name);
    if (!f.CanWrite()) return Fail(L, std::string(name) + " is read-only");
    const LuaArgs value(L, valueIndex, 1);
    std::string error;
    bool ok = false;
    if (!value.NeedsValues() && !(value.HasTable() && IsTableParam(f.type))) {
        ok = f.WriteFrom(self.object, value, error, self.check);
    } else {
        PendingFunctions pending;
        Conversion conversion;
        const Value v = ToValue(L, valueIndex, conversion);
        if (conversion.problem != Conversion::Problem::None && !IsTableParam(f.type))
            return Fail(L, std::string(name) + ": the value " + conversion.Describe());
        if (value.HasTable()) pending.tables.push_back({&v, L, valueIndex});
        ok = f.WriteFrom(self.object, reflect::ValueArgs(std::span<const Value>(&v, 1)), error, self.check);
    }
    if (!ok) return Fail(L, std::string(name) + ": " + error);
    return 0;
}

// The getter and setter closures of an instance field: upvalue 1 is its registry entry. Anything but a
// live object (a destroyed one, or no object at all) reads as destroyed.
const reflect::FieldInfo& FieldOf(lua_State* L, SelfArg& self) {
    const auto& f = *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    self = SelfAt(L, 1, f.owner);
    return f;
}
int GetImpl(lua_State* L) {
    SelfArg self;
    const reflect::FieldInfo& f = FieldOf(L, self);
    if (!self.object)
        return Fail(L, std::string(DisplayName(f.qualifiedName, f.name)) + ": the object is destroyed");
    return ReadField(L, f, self);
}
int Get(lua_State* L) {
    return Raise(L, GetImpl(L));
}

int SetImpl(lua_State* L) {
    SelfArg self;
    const reflect::FieldInfo& f = FieldOf(L, self);
    if (!self.object)
        return Fail(L, std::string(DisplayName(f.qualifiedName, f.name)) + ": the object is destroyed");
    return WriteField(L, f, self, 2);
}
int Set(lua_State* L) {
    return Raise(L, SetImpl(L));
}

int NoField(lua_State* L) {
    const char* key = lua_tostring(L, 1);
    lua_pushstring(L, (std::string("no field '") + (key ? key : "?") + "' to assign on this object").c_str());
    return lua_error(L);
}

// __index and __newindex of class tables: upvalue 1 maps names to static fields.
int StaticIndexImpl(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
    return ReadField(L, *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, -1)), SelfArg{});
}
int StaticIndex(lua_State* L) {
    return Raise(L, StaticIndexImpl(L));
}

int StaticNewIndexImpl(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
        lua_pop(L, 1);
        lua_rawset(L, 1);  // scripts may add their own entries to class tables
        return 0;
    }
    return WriteField(L, *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, -1)), SelfArg{}, 3);
}
int StaticNewIndex(lua_State* L) {
    return Raise(L, StaticNewIndexImpl(L));
}

int ConstructImpl(lua_State* L) {
    const auto& cls = *static_cast<const reflect::ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    Arguments args;
    if (!args.Read(L, 2)) return Fail(L, cls.FullName() + ": too many arguments");
    if (const std::string refusal = args.Refusal(nullptr); !refusal.empty())
        return Fail(L, cls.FullName() + ": " + refusal);
    if (cls.Constructors().empty()) return Fail(L, cls.FullName() + " has no constructor for scripts");
    reflect::Result<std::unique_ptr<Object>> made = cls.Construct(args.Span());
    if (!made) return Fail(L, cls.FullName() + ": " + std::string(made.Error()));
    Object* object = made.Get().get();
    NewObjectBox(L, object, std::move(made.Get()));
    return 1;
}
int Construct(lua_State* L) {
    return Raise(L, ConstructImpl(L));
}

int GcObject(lua_State* L) {
    static_cast<ObjectBox*>(lua_touserdata(L, 1))->~ObjectBox();
    return 0;
}

int ObjectToString(lua_State* L) {
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
    Object* o = box->handle.Get();
    if (!o) {
        lua_pushliteral(L, "destroyed object");
        return 1;
    }
    const reflect::ClassInfo* cls = reflect::Registry::FindFor(*o);
    const std::string text = cls ? cls->ToText(*o).value_or(o->Name()) : o->Name();
    const std::string full = (cls ? cls->FullName() : std::string("Object")) + ": " + text;
    lua_pushlstring(L, full.data(), full.size());
    return 1;
}

// Same object, or both references to destroyed objects of one userdata.
int ObjectEq(lua_State* L) {
    bool a = false, b = false;
    Object* x = ToObject(L, 1, &a);
    Object* y = ToObject(L, 2, &b);
    lua_pushboolean(L, lua_rawequal(L, 1, 2) || (a && b && x && x == y));
    return 1;
}

// obj:Equals(other): a destroyed object equals nil.
int Equals(lua_State* L) {
    bool isObject = false;
    Object* self = ToObject(L, 1, &isObject);
    if (lua_isnoneornil(L, 2)) {
        lua_pushboolean(L, isObject && !self);
        return 1;
    }
    return ObjectEq(L);
}

// IsGone(v): true for nil and for destroyed objects.
int IsGone(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    bool isObject = false;
    Object* o = ToObject(L, 1, &isObject);
    lua_pushboolean(L, isObject && !o);
    return 1;
}

// Root class first, so that derived members replace inherited ones of the same name.
std::vector<const reflect::ClassInfo*> Chain(const reflect::ClassInfo* cls) {
    std::vector<const reflect::ClassInfo*> chain;
    for (; cls; cls = cls->Base()) chain.insert(chain.begin(), cls);
    return chain;
}

// The state's plan for a method, made on first use.
MethodPlan* PlanOf(lua_State* L, const reflect::MethodInfo& m) {
    std::unique_ptr<MethodPlan>& plan = ContextOf(L).methods[&m];
    if (!plan) {
        plan = std::make_unique<MethodPlan>();
        plan->method = &m;
        for (const reflect::Overload& o : m.overloads)
            plan->takesTable |= std::any_of(o.params.begin(), o.params.end(), IsTableParam);
    }
    return plan.get();
}

void PushMethod(lua_State* L, const reflect::MethodInfo& m) {
    lua_pushlightuserdata(L, PlanOf(L, m));
    lua_pushcclosure(L, MethodThunk, 1);
}

void PushEnumTable(lua_State* L, const reflect::EnumInfo& e) {
    lua_createtable(L, 0, int(e.values.size()));
    for (const auto& [name, value] : e.values) {
        lua_pushnumber(L, lua_Number(value));
        lua_setfield(L, -2, name.c_str());
    }
}

// Builds the instance metatable and the class table of `cls` (nullptr: objects of unregistered classes).
Context::ClassSlots& BuildClass(lua_State* L, const reflect::ClassInfo* cls) {
    const std::vector<const reflect::ClassInfo*> chain = Chain(cls);
    Context::ClassSlots slots;

    // Methods, getters and setters by name; a member hides an inherited one of the same name, whatever
    // its sort.
    lua_pushlightuserdata(L, &kMembersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int methods = lua_gettop(L) + 1, getters = methods + 1, setters = methods + 2;
    lua_newtable(L);
    lua_newtable(L);
    lua_newtable(L);
    auto set = [&](int table, const char* name, lua_CFunction f, void* entry) {
        if (f) {
            lua_pushlightuserdata(L, entry);
            lua_pushcclosure(L, f, 1);
        } else {
            lua_pushnil(L);
        }
        lua_setfield(L, table, name);
    };
    for (const reflect::ClassInfo* c : chain) {
        for (const reflect::FieldInfo& f : c->OwnFields()) {
            if (f.isStatic) continue;
            void* entry = const_cast<reflect::FieldInfo*>(&f);
            set(methods, f.name.c_str(), nullptr, nullptr);
            set(getters, f.name.c_str(), Get, entry);
            set(setters, f.name.c_str(), Set, entry);
        }
        for (const reflect::MethodInfo& m : c->OwnMethods()) {
            if (m.isStatic) continue;
            set(methods, m.name.c_str(), MethodThunk, PlanOf(L, m));
            set(getters, m.name.c_str(), nullptr, nullptr);
            set(setters, m.name.c_str(), nullptr, nullptr);
        }
    }
    lua_pushcfunction(L, Equals);
    lua_setfield(L, methods, "Equals");
    set(getters, "Equals", nullptr, nullptr);
    set(setters, "Equals", nullptr, nullptr);
    lua_pushcfunction(L, NoField);
    lua_call(L, 4, 2);  // the members factory: __index, __newindex

    lua_newtable(L);  // metatable
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, GcObject);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, ObjectToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, ObjectEq);
    lua_setfield(L, -2, "__eq");
    slots.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 2);  // __index, __newindex

    if (cls) {
        lua_newtable(L);  // class table
        lua_newtable(L);  // statics
        for (const reflect::ClassInfo* c : chain) {
            for (const reflect::FieldInfo& f : c->OwnFields()) {
                if (!f.isStatic) continue;
                lua_pushlightuserdata(L, const_cast<reflect::FieldInfo*>(&f));
                lua_setfield(L, -2, f.name.c_str());
            }
            for (const reflect::MethodInfo& m : c->OwnMethods()) {
                PushMethod(L, m);
                lua_setfield(L, -3, m.name.c_str());
            }
            for (const reflect::EnumInfo* e : c->Enums()) {
                PushEnumTable(L, *e);
                lua_setfield(L, -3, e->name.c_str());
            }
        }
        for (const reflect::EnumInfo* e : reflect::Registry::Enums()) {
            if (e->module != cls->FullName()) continue;
            PushEnumTable(L, *e);
            lua_setfield(L, -3, e->name.c_str());
        }
        lua_newtable(L);  // class table's metatable
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, StaticIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, StaticNewIndex, 1);
        lua_setfield(L, -2, "__newindex");
        lua_pushlightuserdata(L, const_cast<reflect::ClassInfo*>(cls));
        lua_pushcclosure(L, Construct, 1);
        lua_setfield(L, -2, "__call");
        lua_setmetatable(L, -3);
        lua_pop(L, 1);  // statics
        slots.table = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return ContextOf(L).classes[cls] = slots;
}

Context::ClassSlots& SlotsOf(lua_State* L, const reflect::ClassInfo* cls) {
    auto& classes = ContextOf(L).classes;
    auto it = classes.find(cls);
    return it != classes.end() ? it->second : BuildClass(L, cls);
}

void NewObjectBox(lua_State* L, Object* object, std::unique_ptr<Object> owned) {
    const reflect::ClassInfo* cls = reflect::Registry::FindFor(*object);
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    new (box) ObjectBox{&kObjectTag, cls, Handle<Object>(object), std::move(owned)};
    lua_rawgeti(L, LUA_REGISTRYINDEX, SlotsOf(L, cls).metatable);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &kObjectsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// __index of module tables (and of the globals): builds a class or enum table on first use.
int LazyImpl(lua_State* L) {
    if (!lua_isstring(L, 2)) return 0;
    std::size_t len = 0;
    const char* prefix = lua_tolstring(L, lua_upvalueindex(1), &len);
    std::string full(prefix, len);
    if (!full.empty()) full += '.';
    full += lua_tostring(L, 2);
    if (const reflect::ClassInfo* cls = reflect::Registry::Find(full)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, SlotsOf(L, cls).table);
    } else if (const reflect::EnumInfo* e = reflect::Registry::FindEnum(full)) {
        PushEnumTable(L, *e);
    } else {
        return 0;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
}
int Lazy(lua_State* L) {
    return Raise(L, LazyImpl(L));
}

void SetLazy(lua_State* L, int table, const std::string& module) {
    if (lua_getmetatable(L, table)) {  // keep a metatable somebody else set
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);
    lua_pushlstring(L, module.data(), module.size());
    lua_pushcclosure(L, Lazy, 1);
    lua_setfield(L, -2, "__index");
    // A relative index moved down by the new table; pseudo-indices (the globals) stay as they are.
    lua_setmetatable(L, table < 0 && table > LUA_REGISTRYINDEX ? table - 1 : table);
}

// The global table of a dotted module name, made (lazy) where missing. A module named like a class
// is that class's table.
void EnsureModule(lua_State* L, const std::string& module) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start <= module.size()) {
        const std::size_t dot = std::min(module.find('.', start), module.size());
        const std::string prefix = module.substr(0, dot);
        const std::string part = module.substr(start, dot - start);
        lua_getfield(L, -1, part.c_str());  // through the lazy lookup: a class of that name appears
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        if (!reflect::Registry::Find(prefix)) SetLazy(L, -1, prefix);
        lua_remove(L, -2);
        start = dot + 1;
    }
    lua_pop(L, 1);
}

int MakeCallback(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    PushCallback(L, CallableOf(MakeRef(L, 1)));
    return 1;
}

int CallCallbackImpl(lua_State* L) {
    const reflect::Callable callable = static_cast<CallbackBox*>(lua_touserdata(L, 1))->callable;
    Arguments args;
    if (!args.Read(L, 2)) return Fail(L, "callback: too many arguments");
    if (const std::string refusal = args.Refusal(nullptr); !refusal.empty())
        return Fail(L, "callback: " + refusal);
    reflect::Result<Value> r = callable(args.Span());
    if (!r) return Fail(L, "callback failed: " + std::string(r.Error()));
    PushValue(L, r.Get());
    return 1;
}
int CallCallback(lua_State* L) {
    return Raise(L, CallCallbackImpl(L));
}

int GcCallback(lua_State* L) {
    static_cast<CallbackBox*>(lua_touserdata(L, 1))->~CallbackBox();
    return 0;
}

}  // namespace

Object* ToObject(lua_State* L, int index, bool* isObject) {
    auto* box = BoxAt<ObjectBox>(L, index, &kObjectTag);
    *isObject = box != nullptr;
    return box ? box->handle.Get() : nullptr;
}

const reflect::Callable* ToCallback(lua_State* L, int index) {
    auto* box = BoxAt<CallbackBox>(L, index, &kCallbackTag);
    return box ? &box->callable : nullptr;
}

void PushCallback(lua_State* L, reflect::Callable callable) {
    if (!callable) {
        lua_pushnil(L);
        return;
    }
    auto* box = static_cast<CallbackBox*>(lua_newuserdata(L, sizeof(CallbackBox)));
    new (box) CallbackBox{&kCallbackTag, std::move(callable)};
    lua_pushlightuserdata(L, &kCallbackMetatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
}

void PushObject(lua_State* L, Object* object) {
    if (!object || !object->IsAlive()) {
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, &kObjectsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    if (auto* box = static_cast<ObjectBox*>(lua_touserdata(L, -1)); box && box->handle.Get() == object) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 2);
    NewObjectBox(L, object, nullptr);
}

void OpenBinding(lua_State* L) {
    lua_pushlightuserdata(L, &kMembersKey);
    if (luaL_loadbuffer(L, kMembersSource.data(), kMembersSource.size(), "=members") != 0)
        LogError(std::string("lua: the members script does not load: ") + lua_tostring(L, -1));
    lua_rawset(L, LUA_REGISTRYINDEX);

    // object -> userdata, weak so that Lua lets go of userdata nobody holds
    lua_pushlightuserdata(L, &kObjectsKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kCallbackMetatableKey);
    lua_newtable(L);
    lua_pushcfunction(L, CallCallback);
    lua_setfield(L, -2, "__call");
    lua_pushcfunction(L, GcCallback);
    lua_setfield(L, -2, "__gc");
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_register(L, "IsGone", IsGone);
}

void BindRegistry(lua_State* L, std::span<const std::string_view> callbackKinds) {
    SetLazy(L, LUA_GLOBALSINDEX, std::string());
    for (const reflect::ClassInfo* cls : reflect::Registry::Classes())
        if (!cls->Module().empty()) EnsureModule(L, cls->Module());
    for (const reflect::EnumInfo* e : reflect::Registry::Enums())
        if (!e->module.empty()) EnsureModule(L, e->module);

    // The callback constructors scripts use to wrap a Lua function as a host callback explicitly. They all
    // make the same callback.
    lua_newtable(L);
    for (std::string_view kind : callbackKinds) {
        lua_pushlstring(L, kind.data(), kind.size());
        lua_pushcfunction(L, MakeCallback);
        lua_rawset(L, -3);
    }
    lua_setglobal(L, "Callback");
}

}  // namespace platform::lua::detail

// Host classes in Lua, driven by the reflection registry: one userdata per object, one metatable per
// class, class tables built on first use, overloads resolved from the Lua arguments.
//
// Every C function here does its C++ work in an inner function that pushes either its results or an
// error text and returns; only the outer function raises, once no C++ object is alive.

#include <array>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/lua/internal.h"

namespace platform::lua::detail {

namespace {

char kObjectMarker;
char kCallbackMarker;
char kObjectsKey;

constexpr int kMaxArgs = 16;

struct ObjectBox {
    Handle<Object> handle;
    std::unique_ptr<Object> owned;  // objects made by calling a class table belong to their userdata
};

struct CallbackBox {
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

template <class Box>
Box* BoxAt(lua_State* L, int index, const char* marker) {
    void* ud = lua_touserdata(L, index);
    if (!ud || !lua_getmetatable(L, index)) return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(marker));
    lua_rawget(L, -2);
    const bool ours = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return ours ? static_cast<Box*>(ud) : nullptr;
}

const char* DisplayName(const std::string& qualified, const std::string& name) {
    return qualified.empty() ? name.c_str() : qualified.c_str();
}

// How well a Lua argument fits a parameter: 0 not at all, 1 by conversion, 2 exactly; a raw Lua function
// fits a lua::Function parameter best (3) and a host callback parameter next (2), while a callback object
// made by a Callback constructor prefers the host callback parameter.
int Score(const reflect::TypeInfo& type, const Value& v, bool rawFunction) {
    const bool luaFunctionParam = type.type == typeid(Function);
    if (rawFunction) {
        if (luaFunctionParam) return 3;
        if (type.kind == reflect::TypeInfo::Kind::Function) return 2;
    } else if (luaFunctionParam && v.Kind() == reflect::ValueKind::Callable) {
        return 1;
    }
    return type.match(v);
}

const reflect::Overload* Pick(const reflect::MethodInfo& m, std::span<const Value> args, const bool* raw) {
    // One overload: its own conversion reports a mismatch, so scoring would only repeat that work.
    if (m.overloads.size() == 1) {
        const reflect::Overload& o = m.overloads.front();
        return args.size() <= o.params.size() && args.size() >= o.Required() ? &o : nullptr;
    }
    const reflect::Overload* best = nullptr;
    int bestScore = -1;
    for (const reflect::Overload& o : m.overloads) {
        if (args.size() > o.params.size() || args.size() < o.Required()) continue;
        int score = 0;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const int s = Score(*o.params[i], args[i], raw[i]);
            if (s == 0) {
                score = -1;
                break;
            }
            score += s;
        }
        if (score > bestScore) best = &o, bestScore = score;
    }
    return best;
}

std::string Kinds(std::span<const Value> args) {
    std::string out;
    for (const Value& v : args) out += (out.empty() ? "" : ", ") + reflect::Describe(v);
    return out;
}

// Arguments `first`..top as Values, with lua::Function parameters able to claim raw functions.
struct Arguments {
    PendingFunctions pending;
    std::array<Value, kMaxArgs> values;
    bool raw[kMaxArgs] = {};
    int count = 0;
    bool Read(lua_State* L, int first) {
        count = lua_gettop(L) - first + 1;
        if (count < 0) count = 0;
        if (count > kMaxArgs) return false;
        for (int i = 0; i < count; ++i) {
            raw[i] = lua_isfunction(L, first + i);
            values[std::size_t(i)] = ToValue(L, first + i);
        }
        return true;
    }
    std::span<const Value> Span() const { return {values.data(), std::size_t(count)}; }
};

int InvokeMethod(lua_State* L) {
    const auto& m = *static_cast<const reflect::MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* name = DisplayName(m.qualifiedName, m.name);
    Object* self = nullptr;
    int first = 1;
    if (!m.isStatic) {
        bool isObject = false;
        self = ToObject(L, 1, &isObject);
        if (!isObject) return Fail(L, std::string(name) + ": call it on an object (obj:" + m.name + "(...))");
        if (!self) return Fail(L, std::string(name) + ": the object is destroyed");
        first = 2;
    }
    Arguments args;
    if (!args.Read(L, first)) return Fail(L, std::string(name) + ": too many arguments");
    const reflect::Overload* o = Pick(m, args.Span(), args.raw);
    if (!o) return Fail(L, std::string(name) + ": no overload takes (" + Kinds(args.Span()) + ")");
    reflect::Result<Value> r = reflect::Result<Value>::Fail("not called");
    try {
        r = o->invoke(self, args.Span(), o->defaults);
    } catch (const std::exception& e) {
        return Fail(L, std::string(name) + ": exception: " + e.what());
    } catch (...) {
        return Fail(L, std::string(name) + ": unknown exception");
    }
    if (!r) return Fail(L, std::string(name) + ": " + std::string(r.Error()));
    if (r.Get().IsNil()) return 0;
    PushValue(L, r.Get());
    return 1;
}
int MethodThunk(lua_State* L) {
    return Raise(L, InvokeMethod(L));
}

int ReadField(lua_State* L, const reflect::FieldInfo& f, Object* self) {
    const char* name = DisplayName(f.qualifiedName, f.name);
    if (!f.CanRead()) return Fail(L, std::string(name) + " is write-only");
    reflect::Result<Value> r = f.Read(self);
    if (!r) return Fail(L, std::string(name) + ": " + std::string(r.Error()));
    PushValue(L, r.Get());
    return 1;
}

int WriteField(lua_State* L, const reflect::FieldInfo& f, Object* self, int valueIndex) {
    const char* name = DisplayName(f.qualifiedName, f.name);
    if (!f.CanWrite()) return Fail(L, std::string(name) + " is read-only");
    PendingFunctions pending;
    reflect::Result<void> r = f.Write(self, ToValue(L, valueIndex));
    if (!r) return Fail(L, std::string(name) + ": " + std::string(r.Error()));
    return 0;
}

// __index of instances: upvalue 1 maps names to methods (functions) and fields (light userdata).
int IndexImpl(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
    const auto& f = *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, -1));
    bool isObject = false;
    Object* self = ToObject(L, 1, &isObject);
    if (!self)
        return Fail(L, std::string(DisplayName(f.qualifiedName, f.name)) + ": the object is destroyed");
    return ReadField(L, f, self);
}
int Index(lua_State* L) {
    return Raise(L, IndexImpl(L));
}

int NewIndexImpl(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
        const char* key = lua_tostring(L, 2);
        return Fail(L, std::string("no field '") + (key ? key : "?") + "' to assign on this object");
    }
    const auto& f = *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, -1));
    bool isObject = false;
    Object* self = ToObject(L, 1, &isObject);
    if (!self)
        return Fail(L, std::string(DisplayName(f.qualifiedName, f.name)) + ": the object is destroyed");
    return WriteField(L, f, self, 3);
}
int NewIndex(lua_State* L) {
    return Raise(L, NewIndexImpl(L));
}

// __index and __newindex of class tables: upvalue 1 maps names to static fields.
int StaticIndexImpl(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
    return ReadField(L, *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, -1)), nullptr);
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
    return WriteField(L, *static_cast<const reflect::FieldInfo*>(lua_touserdata(L, -1)), nullptr, 3);
}
int StaticNewIndex(lua_State* L) {
    return Raise(L, StaticNewIndexImpl(L));
}

void NewObjectBox(lua_State* L, Object* object, std::unique_ptr<Object> owned);

int ConstructImpl(lua_State* L) {
    const auto& cls = *static_cast<const reflect::ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    Arguments args;
    if (!args.Read(L, 2)) return Fail(L, cls.FullName() + ": too many arguments");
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
    lua_pushfstring(L, "%s: %s", cls ? cls->FullName().c_str() : "Object", o->Name().c_str());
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

void SetMarker(lua_State* L, const char* marker) {
    lua_pushlightuserdata(L, const_cast<char*>(marker));
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
}

// Root class first, so that derived members replace inherited ones of the same name.
std::vector<const reflect::ClassInfo*> Chain(const reflect::ClassInfo* cls) {
    std::vector<const reflect::ClassInfo*> chain;
    for (; cls; cls = cls->Base()) chain.insert(chain.begin(), cls);
    return chain;
}

void PushMethod(lua_State* L, const reflect::MethodInfo& m) {
    lua_pushlightuserdata(L, const_cast<reflect::MethodInfo*>(&m));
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

    lua_newtable(L);  // members
    for (const reflect::ClassInfo* c : chain) {
        for (const reflect::FieldInfo& f : c->OwnFields()) {
            if (f.isStatic) continue;
            lua_pushlightuserdata(L, const_cast<reflect::FieldInfo*>(&f));
            lua_setfield(L, -2, f.name.c_str());
        }
        for (const reflect::MethodInfo& m : c->OwnMethods()) {
            if (m.isStatic) continue;
            PushMethod(L, m);
            lua_setfield(L, -2, m.name.c_str());
        }
    }
    lua_pushcfunction(L, Equals);
    lua_setfield(L, -2, "Equals");

    lua_newtable(L);  // metatable
    SetMarker(L, &kObjectMarker);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, Index, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, NewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, GcObject);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, ObjectToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, ObjectEq);
    lua_setfield(L, -2, "__eq");
    slots.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);  // members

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
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    new (box) ObjectBox{Handle<Object>(object), std::move(owned)};
    lua_rawgeti(L, LUA_REGISTRYINDEX, SlotsOf(L, reflect::Registry::FindFor(*object)).metatable);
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

// The callback constructors scripts use to wrap a Lua function as a host callback explicitly. They all
// make the same callback: argument and result types are converted where the host receives it.
constexpr const char* kCallbackKinds[] = {
    "Action",
    "Action_HttpDownloader",
    "Predicate_int",
    "Action_int",
    "Action_string",
    "Comparison_int",
    "Func_int_int",
    "Predicate_Corvix_Uab",
    "Action_Corvix_Uab",
    "Comparison_Corvix_Uab",
    "Action_bool",
    "Func_bool",
    "Action_int_int",
    "EventHandler",
    "Action_Font",
    "Action_ObjectList",
    "Action_AssetBundle",
    "Action_SkeletonAnimation",
};

}  // namespace

Object* ToObject(lua_State* L, int index, bool* isObject) {
    auto* box = BoxAt<ObjectBox>(L, index, &kObjectMarker);
    *isObject = box != nullptr;
    return box ? box->handle.Get() : nullptr;
}

const reflect::Callable* ToCallback(lua_State* L, int index) {
    auto* box = BoxAt<CallbackBox>(L, index, &kCallbackMarker);
    return box ? &box->callable : nullptr;
}

void PushCallback(lua_State* L, reflect::Callable callable) {
    if (!callable) {
        lua_pushnil(L);
        return;
    }
    auto* box = static_cast<CallbackBox*>(lua_newuserdata(L, sizeof(CallbackBox)));
    new (box) CallbackBox{std::move(callable)};
    lua_pushlightuserdata(L, &kCallbackMarker);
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
    // object -> userdata, weak so that Lua lets go of userdata nobody holds
    lua_pushlightuserdata(L, &kObjectsKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kCallbackMarker);
    lua_newtable(L);
    SetMarker(L, &kCallbackMarker);
    lua_pushcfunction(L, CallCallback);
    lua_setfield(L, -2, "__call");
    lua_pushcfunction(L, GcCallback);
    lua_setfield(L, -2, "__gc");
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_register(L, "IsGone", IsGone);
}

void BindRegistry(lua_State* L) {
    SetLazy(L, LUA_GLOBALSINDEX, std::string());
    for (const reflect::ClassInfo* cls : reflect::Registry::Classes())
        if (!cls->Module().empty()) EnsureModule(L, cls->Module());
    for (const reflect::EnumInfo* e : reflect::Registry::Enums())
        if (!e->module.empty()) EnsureModule(L, e->module);

    lua_newtable(L);
    for (const char* kind : kCallbackKinds) {
        lua_pushcfunction(L, MakeCallback);
        lua_setfield(L, -2, kind);
    }
    lua_setglobal(L, "Callback");
}

}  // namespace platform::lua::detail

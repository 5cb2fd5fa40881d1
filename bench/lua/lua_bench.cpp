// Calls across the binding beside the same work through the plain C API, in the same run.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "platform/lua/state.h"
#include "platform/reflect/reflect.h"

namespace {

// One benchmark iteration makes this many calls, which spreads the cost of entering the chunk
// until it hardly shows in the time per call.
constexpr int kCalls = 1'000'000;

class Target : public platform::Object {
public:
    static void Describe(platform::reflect::ClassBuilder<Target>& c) {
        c.Name("Bench.Target").Constructor<>().Field("value", &Target::value).Method("Add", &Target::Add);
    }
    // The mask keeps value between 0 and 65535, so the sum cannot overflow an int however long the
    // benchmark runs. From 65530, adding 10 and 2 gives 65542, which is stored as 6.
    int Add(int a, int b) { return value = (value + a + b) & 0xffff; }
    int value = 0;
};

// The hand-written binding a careful developer would write for the same class.
Target* CheckRaw(lua_State* L) {
    // The userdata holds a pointer to the Target, not the Target itself, hence the double pointer.
    // luaL_checkudata raises a Lua error for any other kind of argument, so the dereference is not
    // reached with one.
    return *static_cast<Target**>(luaL_checkudata(L, 1, "RawTarget"));
}
int RawAdd(lua_State* L) {
    // Argument 1 is the target, so the operands start at index 2. The returned 1 tells Lua how
    // many results were pushed.
    lua_pushnumber(L, CheckRaw(L)->Add(int(luaL_checkinteger(L, 2)), int(luaL_checkinteger(L, 3))));
    return 1;
}
int RawGet(lua_State* L) {
    lua_pushnumber(L, CheckRaw(L)->value);
    return 1;
}
int RawSet(lua_State* L) {
    CheckRaw(L)->value = int(luaL_checkinteger(L, 2));
    return 0;
}

// The Lua global raw points at the member of that name without owning it. Its metatable has no
// __gc, so closing the state never tries to free the member. Moving or copying a Fixture would
// leave that pointer aimed at the old object.
struct Fixture {
    platform::lua::State lua;
    Target raw;
    Fixture() {
        // Target has to be registered before the classes are bound, and bound before the script
        // below constructs a Bench.Target.
        platform::reflect::Register<Target>();
        lua.BindClasses();
        lua_State* L = lua.Raw();
        *static_cast<Target**>(lua_newuserdata(L, sizeof(Target*))) = &raw;
        luaL_newmetatable(L, "RawTarget");
        // The metatable is on top and the userdata below it, hence -2. This call pops the first
        // and lua_setglobal the second, leaving the stack as it was.
        lua_setmetatable(L, -2);
        lua_setglobal(L, "raw");
        lua_register(L, "rawadd", RawAdd);
        lua_register(L, "getv", RawGet);
        lua_register(L, "setv", RawSet);
        Check(lua.DoString("bound = Bench.Target() function Noop(a) return a end"));
    }
    void Check(const platform::lua::CallResult& r) {
        if (!r) throw std::runtime_error(r.Failure().Text());
    }
    // Compiles the body into a loop once and keeps the chunk in the registry, because lua_pcall
    // pops the function it runs and each iteration must push it again. The chunk copies raw and
    // bound into locals, so the body reaches them without a global lookup; rawadd, getv and setv
    // are still looked up as globals.
    void Loop(benchmark::State& state, const std::string& body) {
        lua_State* L = lua.Raw();
        const std::string chunk =
            "local raw, bound = raw, bound for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
        luaL_loadstring(L, chunk.c_str());
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        for (auto _ : state) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            if (lua_pcall(L, 0, 0, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
        }
        state.SetItemsProcessed(state.iterations() * kCalls);
    }
};

// Built on first use and then shared, so the benchmarks run in one Lua state and a target keeps
// the value the previous benchmark left.
Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_Method_Baseline(benchmark::State& s) {
    Shared().Loop(s, "rawadd(raw, i, 2)");
}
void BM_Method(benchmark::State& s) {
    Shared().Loop(s, "bound:Add(i, 2)");
}
// Each pass reads and writes once, so one counted item is two crossings. The value stays from 1 to
// 1000: 999 becomes 1000, and 1000 becomes 1.
void BM_Property_Baseline(benchmark::State& s) {
    Shared().Loop(s, "setv(raw, getv(raw) % 1000 + 1)");
}
void BM_Property(benchmark::State& s) {
    Shared().Loop(s, "bound.value = bound.value % 1000 + 1");
}

void BM_LuaFromHost_Baseline(benchmark::State& state) {
    lua_State* L = Shared().lua.Raw();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            // The function is fetched by name for every call, while the benchmark below fetches
            // its handle once before the loop.
            lua_getglobal(L, "Noop");
            lua_pushnumber(L, i);
            lua_pcall(L, 1, 1, 0);
            benchmark::DoNotOptimize(lua_tonumber(L, -1));
            // lua_pcall replaced the function and its argument with one result; without this pop
            // the stack would grow with every call.
            lua_pop(L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_LuaFromHost(benchmark::State& state) {
    platform::lua::Function noop = Shared().lua.GetFunction("Noop");
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(noop.Call(i));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(BM_Method_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Method)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Property_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Property)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFromHost_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFromHost)->Unit(benchmark::kMillisecond);

}  // namespace

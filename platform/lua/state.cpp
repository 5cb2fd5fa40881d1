// The Lua state: libraries, native modules, print, the script reader and named calls.

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/lua/driver.h"
#include "platform/lua/internal.h"

namespace platform::lua {

namespace detail {

namespace {
char kContextKey;

// Calls a module's open function protected and stores its result in package.loaded[name].
bool OpenModule(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        LogError(std::string("Lua module ") + name + " failed to open: " + lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
    return true;
}

// The arguments are strings by now; no Lua error can be raised while the line is built.
void EmitLine(lua_State* L, int n) {
    std::string line;
    for (int i = 1; i <= n; ++i) {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        if (i > 1) line += '\t';
        if (s) line.append(s, len);
    }
    Context& ctx = ContextOf(L);
    try {
        if (ctx.print)
            ctx.print(line);
        else
            Log(line);
    } catch (const std::exception& e) {
        LogError(std::string("Lua print sink failed: ") + e.what());
    }
}

int Print(lua_State* L) {
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) {
            lua_pop(L, 1);
            lua_pushliteral(L, "?");
        }
        lua_replace(L, i);
    }
    lua_pop(L, 1);
    EmitLine(L, n);
    return 0;
}

std::optional<std::string> ReadScript(Context& ctx, std::string_view name) {
    if (ctx.reader)
        if (auto text = ctx.reader(name)) return text;
    for (const SupportScript& s : SupportScripts())
        if (s.name == name) return std::string(s.source);
    return std::nullopt;
}

// "<lead> script 'Main.lua' (searched, in order: ...)".
std::string NotFound(const Context& ctx, std::string_view lead, std::string_view name) {
    const std::string places = ctx.places ? ctx.places(name) : std::string();
    return std::string(lead) + " script '" + std::string(name) + "'" +
           (places.empty() ? " through the script reader" : " (searched, in order: " + places + ")");
}

// Finds and compiles a module; 1 with the chunk or a "not found" text pushed, -1 with an error pushed.
int LoadModule(lua_State* L, const char* module) {
    std::string name = module;
    for (char& c : name)
        if (c == '.') c = '/';
    std::optional<std::string> text = ReadScript(ContextOf(L), name);
    if (!text) {
        const std::string missing = "\n\t" + NotFound(ContextOf(L), "no", name);
        lua_pushlstring(L, missing.data(), missing.size());
        return 1;
    }
    const std::string chunk = "@" + name;
    return luaL_loadbuffer(L, text->data(), text->size(), chunk.c_str()) == 0 ? 1 : -1;
}

// package.loaders entry: modules come through the script reader only ("a.b" reads "a/b").
int ReaderLoader(lua_State* L) {
    const int n = LoadModule(L, luaL_checkstring(L, 1));
    return n < 0 ? lua_error(L) : n;
}

// Walks a dotted path from the globals; leaves the value (or nil) on the stack. Runs protected because
// module tables resolve classes through metamethods.
int LookupPath(lua_State* L) {
    std::size_t len = 0;
    const char* path = luaL_checklstring(L, 1, &len);
    const std::string_view p(path, len);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = p.find('.', start);
        const std::string_view part =
            p.substr(start, dot == std::string_view::npos ? p.size() - start : dot - start);
        if (!lua_istable(L, -1)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos) return 1;
        start = dot + 1;
    }
}

// Pushes the value at the path, nil when missing or when a lookup failed.
void PushPath(lua_State* L, std::string_view path) {
    lua_pushcfunction(L, LookupPath);
    lua_pushlstring(L, path.data(), path.size());
    if (lua_pcall(L, 1, 1, 0) != 0) {
        LogWarning(std::string("Lua lookup of ") + std::string(path) + " failed: " + lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}
}  // namespace

Context& ContextOf(lua_State* L) {
    lua_pushlightuserdata(L, &kContextKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* ctx = static_cast<Context*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *ctx;
}

// The state InterruptScripts reaches (the newest one open), and whether a call of it is under way, so
// that Close never frees the state under a hook being set from a signal handler or another thread.
std::atomic<const Link*> g_interruptible{nullptr};
std::atomic<bool> g_interrupting{false};

void InterruptHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "%s", kInterruptedMessage.data());
}

}  // namespace detail

void InterruptScripts() {
    detail::g_interrupting.store(true);
    // Setting a hook is what the Lua interpreters themselves do from their signal handlers.
    if (const detail::Link* link = detail::g_interruptible.load(); link && link->callsRunning.load() > 0)
        lua_sethook(link->opened, detail::InterruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    detail::g_interrupting.store(false);
}

State::State() : context_(std::make_unique<detail::Context>()) {
    lua_State* L = luaL_newstate();
    context_->link->L = context_->link->opened = L;
    context_->link->traceback = detail::NewTracebackSlot(L);
    detail::g_interruptible.store(context_->link.get());
    lua_pushlightuserdata(L, &detail::kContextKey);
    lua_pushlightuserdata(L, context_.get());
    lua_rawset(L, LUA_REGISTRYINDEX);
    luaL_openlibs(L);

    detail::OpenModule(L, luaopen_pb, "pb");
    detail::OpenModule(L, luaopen_protobuf_c, "protobuf.c");
    detail::OpenModule(L, luaopen_lpeg, "lpeg");
    detail::OpenModule(L, luaopen_cjson, "cjson");
    detail::OpenModule(L, luaopen_cjson_safe, "cjson.safe");
    lua_settop(L, 0);

    lua_register(L, "print", detail::Print);
    // Scripts come only through the reader: no search of package.path or of native libraries on disk.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_rawgeti(L, -1, 1);  // the preload searcher stays first
    lua_createtable(L, 2, 0);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, detail::ReaderLoader);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_settop(L, 0);

    detail::OpenBinding(L);
    detail::OpenWaits(L);
    lua_settop(L, 0);
}

State::~State() {
    Close();
}

void State::Close() {
    lua_State* L = context_->link->L;
    if (!L) return;
    // References see the state gone before __gc handlers run, so their releases are no-ops from here.
    context_->link->L = nullptr;
    const detail::Link* expected = context_->link.get();
    detail::g_interruptible.compare_exchange_strong(expected, nullptr);
    while (detail::g_interrupting.load()) {
    }
    lua_close(L);
    context_->classes.clear();
    context_->methods.clear();
}

bool State::IsOpen() const {
    return context_->link->L != nullptr;
}
lua_State* State::Raw() const {
    return context_->link->L;
}
void State::SetPrintSink(PrintSink sink) {
    context_->print = std::move(sink);
}
void State::SetScriptReader(ScriptReader reader, ScriptPlaces places) {
    context_->reader = std::move(reader);
    context_->places = std::move(places);
}
void State::SetRoutineHost(Handle<Component> host) {
    context_->routineHost = std::move(host);
}

void State::BindClasses(std::span<const std::string_view> callbackKinds) {
    if (lua_State* L = Raw()) {
        detail::BindRegistry(L, callbackKinds);
        lua_settop(L, 0);
    }
}

bool State::Start() {
    for (const SupportScript& s : SupportScripts()) {
        CallResult r = DoFile(s.name);
        if (!r) {
            LogError("Lua support script " + std::string(s.name) + " failed: " + r.Failure().Text());
            return false;
        }
    }
    return true;
}

CallResult State::DoFile(std::string_view name) {
    if (!IsOpen()) return CallResult::Failure({"the Lua state is closed", {}});
    std::optional<std::string> text = detail::ReadScript(*context_, name);
    if (!text) return CallResult::Failure({detail::NotFound(*context_, "cannot find", name), {}});
    return DoString(*text, "@" + std::string(name));
}

CallResult State::DoString(std::string_view source, std::string_view chunkName) {
    lua_State* L = Raw();
    if (!L) return CallResult::Failure({"the Lua state is closed", {}});
    const std::string chunk(chunkName);
    if (luaL_loadbuffer(L, source.data(), source.size(), chunk.c_str()) != 0) {
        Error e{lua_tostring(L, -1), {}};
        lua_pop(L, 1);
        return CallResult::Failure(std::move(e));
    }
    return detail::ProtectedCall(*context_->link, 0);
}

Function State::GetFunction(std::string_view dottedPath) {
    lua_State* L = Raw();
    if (!L) return {};
    detail::PushPath(L, dottedPath);
    Function f;
    if (lua_isfunction(L, -1))
        f = Function(detail::MakeRef(L, -1));
    else
        LogWarning("Lua function " + std::string(dottedPath) + " does not exist");
    lua_pop(L, 1);
    return f;
}

Table State::GetTable(std::string_view dottedPath) {
    lua_State* L = Raw();
    if (!L) return {};
    detail::PushPath(L, dottedPath);
    Table t = lua_istable(L, -1) ? Table(detail::MakeRef(L, -1)) : Table();
    lua_pop(L, 1);
    return t;
}

std::optional<CallResult> State::CallFunction(std::string_view dottedPath, std::span<const Value> args) {
    lua_State* L = Raw();
    if (!L) {
        LogWarning("Lua function " + std::string(dottedPath) + " called after the state closed");
        return std::nullopt;
    }
    detail::PushPath(L, dottedPath);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        LogWarning("Lua function " + std::string(dottedPath) + " does not exist");
        return std::nullopt;
    }
    if (!lua_checkstack(L, int(args.size()) + 4)) {
        lua_pop(L, 1);
        return CallResult::Failure({"Lua stack overflow", {}});
    }
    for (const Value& v : args) detail::PushValue(L, v);
    return detail::ProtectedCall(*context_->link, int(args.size()));
}

std::optional<CallResult> State::CallGlobal(std::string_view module, std::string_view function,
                                            std::span<const Value> args) {
    return CallFunction(std::string(module) + "." + std::string(function), args);
}

void State::FullGC() {
    if (lua_State* L = Raw()) lua_gc(L, LUA_GCCOLLECT, 0);
}

void State::Describe(reflect::ClassBuilder<State>& c) {
    c.Name("Lua.State").Property("isOpen", &State::IsOpen).Method("FullGC", &State::FullGC);
}

void RegisterClasses() {
    reflect::Register<State>();
    reflect::Register<FrameDriver>();
}

}  // namespace platform::lua

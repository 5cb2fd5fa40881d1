#pragma once
// The Lua state of the process: LuaJIT with the standard libraries and the native modules ("pb",
// "protobuf.c", "lpeg", "cjson", "cjson.safe"), the bound host classes, and the calls into Lua.
//
// Everything runs on the main thread. No call here throws: Lua errors come back as CallResult failures
// (message and traceback), missing functions as empty optionals with a log line.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/lua/reference.h"

namespace platform::lua {

namespace detail {
struct Context;
}

// Where scripts' print() goes; one line per call, arguments joined by tabs.
using PrintSink = std::function<void(std::string_view line)>;
// The script text for a name ("Logic/Game", "Main.lua"); nothing when there is no such script.
using ScriptReader = std::function<std::optional<std::string>(std::string_view name)>;
// The places a reader looks for a name, in order, as one text for error messages
// ("/game/lua/Main.lua, /game/lua/main.lua").
using ScriptPlaces = std::function<std::string(std::string_view name)>;

// One embedded Lua support script (per-frame events, routine waits), loadable by name like any script.
struct SupportScript {
    std::string_view name;
    std::string_view source;
};
// The binding's own Lua scripts, in the order Start() runs them.
std::span<const SupportScript> SupportScripts();

// The error message of a script stopped by InterruptScripts.
inline constexpr std::string_view kInterruptedMessage = "interrupted: the host is shutting down";

// Stops the Lua code running at this moment (if any) with the Lua error kInterruptedMessage at its next
// interpreted instruction, call or return, so that the call into Lua returns and the frame can end; an
// idle state is left alone. Safe in a signal handler and from another thread. Machine code that the JIT
// compiled from a loop calling nothing runs no hooks and cannot be reached this way.
void InterruptScripts();

// Scripts see it as "Lua.State" (LuaManager.GetLuaState): whether it is open, and a full collection.
class State : public Object {
public:
    static void Describe(reflect::ClassBuilder<State>& c);

    // Opens a state with the standard libraries and the native modules, the global nil test IsGone and
    // the print sink (platform::Log by default).
    State();
    // Closes the state (see Close).
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Disposes the state. References made from it read as invalid from now on; releasing them is a no-op.
    void Close();
    bool IsOpen() const;
    // The raw state; nullptr after Close. For the benchmarks and for modules written against the C API.
    lua_State* Raw() const;

    void SetPrintSink(PrintSink sink);
    // Scripts run by name and modules found by require are read here first; the support scripts are
    // found by their names even when the reader does not know them. When a script is not found, the
    // error names the places `places` (when given) lists for it.
    void SetScriptReader(ScriptReader reader, ScriptPlaces places = nullptr);

    // Makes every class, enum and module of the reflection registry reachable: a global table per module
    // ("Corvix"), class tables built on first use, plus the global table "Callback" with one constructor per
    // name in `callbackKinds` ("Action", "Func_int_int", ...). Each wraps a Lua function as a host callback;
    // arguments and results convert where the host receives it, so the names only tell scripts apart.
    void BindClasses(std::span<const std::string_view> callbackKinds = {});
    // The component whose routines run the Lua waits (Routine.Seconds, NextFrame, EndOfFrame).
    void SetRoutineHost(Handle<Component> host);
    // Runs the support scripts through the reader. False (logged) when one fails.
    bool Start();

    // Reads the script by name and runs it; its results, or the error (a missing script is an error that
    // names it).
    CallResult DoFile(std::string_view name);
    // Runs a chunk of source under a chunk name.
    CallResult DoString(std::string_view source, std::string_view chunkName = "=chunk");

    // The function at a dotted path ("PGame.OnEvent", or a global); invalid and logged when missing.
    Function GetFunction(std::string_view dottedPath);
    // The table at a dotted path; invalid (not logged) when missing.
    Table GetTable(std::string_view dottedPath);
    // Named call: nothing (and a log line) when the function does not exist; else the call's outcome.
    std::optional<CallResult> CallFunction(std::string_view dottedPath, std::span<const Value> args);
    // Named call of module.function; the form the host's event calls use.
    std::optional<CallResult> CallGlobal(std::string_view module, std::string_view function,
                                         std::span<const Value> args);

    // Runs a full garbage-collection cycle.
    void FullGC();

private:
    std::unique_ptr<detail::Context> context_;
};

// Registers State and FrameDriver for scripts; later calls change nothing.
void RegisterClasses();

}  // namespace platform::lua

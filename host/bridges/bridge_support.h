#pragma once
// How the service bridges reach Lua (used by the bridges of this folder only).
//
// Services may call back on any thread. A bridge hands the service a callback that carries plain data (and
// at most a ticket for a held Lua function); that callback queues the rest on the main thread, where Lua
// is touched. Lua references are thus never copied or dropped on another thread.

#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "host/startup/script_calls.h"
#include "platform/core/routine.h"
#include "platform/lua/reference.h"

namespace bridge_support {

// Queues `action` for the main thread's next frame. Any thread.
void OnMainThread(std::function<void()> action);
// Main thread: makes sure the main-thread queue runs, before a bridge hands out a callback.
void EnsureMainThreadQueue();

// Calls `function` when it is valid; a Lua error is logged with `what`.
void CallLua(const platform::lua::Function& function, std::span<const platform::lua::Value> args,
             std::string_view what);
template <class... A>
void CallLua(const platform::lua::Function& function, std::string_view what, const A&... args) {
    const std::array<platform::lua::Value, sizeof...(A)> values{platform::lua::Value(args)...};
    CallLua(function, values, what);
}

// Lua functions waiting for a service's answer, by ticket. Main thread.
class HeldFunctions {
public:
    // A ticket for `function`; 0 (nothing held) when it is not valid.
    int Hold(platform::lua::Function function);
    // The function held under `ticket`, no longer held; invalid when there is none.
    platform::lua::Function Take(int ticket);

private:
    std::map<int, platform::lua::Function> held_;
    int last_ = 0;
};

// The deferred event: waits, looking once per frame, until a Lua manager with an open state has the
// global table `readyTable`; then calls PGame.OnEvent(args...). When PGame has no OnEvent at that point
// it looks once more a frame later; still none, nothing is called.
platform::Routine DeliverWhenReady(std::string readyTable, Corvix::ScriptArgs args);

// What a log line shows instead of a secret: its length only.
std::string Redacted(std::string_view secret);

// A value's text form: texts as they are, numbers in decimal, "True"/"False", nothing for nil, and tables
// as JSON.
std::string TextOf(const platform::reflect::Value& value);

}  // namespace bridge_support

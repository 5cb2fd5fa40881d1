#pragma once
// The host's one way into Lua for named calls. The script runtime builds on this folder, so app/ installs
// the implementation once at start; until then every call does nothing.

#include <string_view>
#include <vector>

#include "platform/reflect/value.h"

namespace Corvix {

using ScriptValue = platform::reflect::Value;
using ScriptArgs = std::vector<ScriptValue>;

class IScriptCalls {
public:
    virtual ~IScriptCalls() = default;
    // Calls the global function module.function (e.g. PGame.OnEvent) with the arguments. Answers false,
    // calling nothing, when Lua has no such table or function; a Lua error is logged and answers false.
    virtual bool CallGlobal(std::string_view module, std::string_view function, const ScriptArgs& args) = 0;
    // Runs a full collection cycle of the Lua heap (nothing for callers that keep no heap).
    virtual void CollectGarbage() {}
    // Whether Lua has a table at the dotted path ("PGame"); false while there is no open state.
    virtual bool HasTable(std::string_view dottedPath) {
        (void)dottedPath;
        return false;
    }
    // Whether module.function is a Lua function.
    virtual bool HasFunction(std::string_view module, std::string_view function) {
        (void)module, (void)function;
        return false;
    }
};

// Installs the script calls (app/ once at start, tests their stand-ins); nullptr removes them. The object
// must outlive its installation.
void SetScriptCalls(IScriptCalls* calls);
// The installed script calls; nullptr while none are installed.
IScriptCalls* ScriptCalls();

// The event call: PGame.OnEvent(event, args...) through ScriptCalls(); nothing while Lua has no
// PGame.OnEvent or no Lua manager is registered.
void RaiseEvent(std::string_view event, ScriptArgs args);

}  // namespace Corvix

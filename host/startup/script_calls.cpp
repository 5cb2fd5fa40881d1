/*
 * Keeps a non-owning pointer to the installed script calls; replacing it deletes nothing.
 */
#include "host/startup/script_calls.h"

namespace Corvix {
namespace {
IScriptCalls* g_calls = nullptr;
}  // namespace

void SetScriptCalls(IScriptCalls* calls) {
    g_calls = calls;
}

IScriptCalls* ScriptCalls() {
    return g_calls;
}

}  // namespace Corvix

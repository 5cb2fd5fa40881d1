/*
 * Puts LuaHelper into the reflection registry, which makes it available to scripts.
 */
#include "host/script_api/lua_helper.h"
#include "host/script_api/script_api.h"
#include "platform/reflect/registry.h"

namespace Corvix::script_api {

void RegisterClasses() {
    platform::reflect::Register<LuaHelper>();
}

}  // namespace Corvix::script_api

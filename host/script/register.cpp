/*
 * Registers four classes with the reflection registry: two from the global namespace, written with
 * a leading "::", and two from the enclosing Corvix namespace.
 */
#include "host/script/anim_key_eventer.h"
#include "host/script/lua_behaviour.h"
#include "host/script/lua_event_trigger_listener.h"
#include "host/script/lua_manager.h"
#include "host/script/script.h"
#include "platform/reflect/registry.h"

namespace Corvix::script {

void RegisterClasses() {
    using platform::reflect::Register;
    Register<::LuaEventTriggerListener>();
    Register<::AnimKeyEventer>();
    Register<LuaManager>();
    Register<LuaBehaviour>();
}

}  // namespace Corvix::script

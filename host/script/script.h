#pragma once
// The script runtime: the Lua manager with its state, loader and per-frame driver (lua_manager.h,
// lua_loader.h), the behaviour bridge that ties scene objects to Lua tables (lua_behaviour.h), the
// pointer-event bridge (lua_event_trigger_listener.h) and the key-frame relay (anim_key_eventer.h).

namespace Corvix::script {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::script

#pragma once
// The script-facing surface that spans the whole host: LuaHelper (lua_helper.h) hands scripts every manager
// by its registry name.

namespace Corvix::script_api {

// Registers the classes scripts see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::script_api

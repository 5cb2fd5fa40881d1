#include "host/script/lua_manager.h"

namespace Corvix {

void LuaManager::Describe(platform::reflect::ClassBuilder<LuaManager>& c) {
    c.Name("Corvix.LuaManager").Base<Manager>();
}

}  // namespace Corvix

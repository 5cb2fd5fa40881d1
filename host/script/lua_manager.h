#pragma once
// The Lua manager: owns the Lua state and the script bundles.

#include "host/startup/base.h"

namespace Corvix {

class LuaManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<LuaManager>& c);
};

}  // namespace Corvix

#pragma once
// The registration list: every host class scripts can see, registered with the reflection registry in
// the order the Lua binding presents them. Run once at start-up, before the start scene loads.

namespace Corvix {

void RegisterScriptClasses();

}  // namespace Corvix

#pragma once
// The core engine classes as scripts see them (module "Engine"): objects, scene objects, components, the
// clock, the application's facts, the key-value store and routine handles. platform/core sits below the
// registry, so their descriptions live here.

namespace platform::reflect {

// Registers the classes above; later calls change nothing.
void RegisterClasses();

}  // namespace platform::reflect

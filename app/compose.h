#pragma once
// The composition root: the one place that knows every folder of the host.

namespace Corvix::app {

// Registers the classes of every folder with the reflection registry (scripts and templates read it), in the
// order scripts expect: the platform layer first, then the host folders from the bottom up. Run before the
// start scene loads; running it again changes nothing.
void RegisterClasses();

// Everything the host needs before its start scene loads: RegisterClasses, then each lower folder is handed
// what it reaches above it. Running it again changes nothing.
void ComposeHost();

// Development and test runs only, after ComposeHost: registers the development tools for scripts. A release
// run never calls it, so its scripts cannot reach them. Running it again changes nothing.
void ComposeDevelopmentTools();

}  // namespace Corvix::app

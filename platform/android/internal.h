#pragma once
// Shared by the bridge and its desktop stand-ins; not part of the folder's interface.

namespace platform::android::detail {

// Registers the desktop stand-ins of the player class, the game's four classes and the settings class.
void DefineDesktopClasses();

}  // namespace platform::android::detail

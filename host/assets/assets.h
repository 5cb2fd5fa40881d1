#pragma once
// Assets and scene objects: the asset bundle manager (resource_manager.h), panels (panel_manager.h), object
// pools and child lookup (object_pool.h, ui_interface.h) and the sound manager (sound_manager.h).

namespace Corvix::assets {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::assets

/*
 * Gathers the asset managers' reflection registrations in one call, so exposing another manager
 * takes one more Register line here.
 */
#include "host/assets/assets.h"
#include "host/assets/panel_manager.h"
#include "host/assets/resource_manager.h"
#include "host/assets/sound_manager.h"
#include "platform/reflect/registry.h"

namespace Corvix::assets {

void RegisterClasses() {
    using platform::reflect::Register;
    Register<PanelManager>();
    Register<SoundManager>();
    Register<ResourceManager>();
}

}  // namespace Corvix::assets

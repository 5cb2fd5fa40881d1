#include "host/assets/panel_manager.h"

namespace Corvix {

void PanelManager::Describe(platform::reflect::ClassBuilder<PanelManager>& c) {
    c.Name("Corvix.PanelManager").Base<Manager>();
}

}  // namespace Corvix

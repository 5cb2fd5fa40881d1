#pragma once
// The panel manager: creates and closes the UI panels that scripts open.

#include "host/startup/base.h"

namespace Corvix {

class PanelManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<PanelManager>& c);
};

}  // namespace Corvix

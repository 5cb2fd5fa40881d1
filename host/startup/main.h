#pragma once
// The start-up component of the start scene: its first-frame hook starts the host.

#include "platform/core/component.h"

namespace Corvix {

class Main : public platform::Component {
protected:
    // Starts the facade, whose start-up command creates the managers.
    void OnStart() override;
};

}  // namespace Corvix

#pragma once
// The game manager: added last at start-up, it prepares the process and runs the update pipeline.

#include "host/startup/base.h"

namespace Corvix {

class GameManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<GameManager>& c);

    // Real time since start-up at the last pause (set at creation).
    static inline double S_PauseStamp = 0;

protected:
    // Keeps the managers' object across scene loads, keeps the screen awake and sets the target frame
    // rate, then stamps the pause time.
    void OnCreate() override;
};

}  // namespace Corvix

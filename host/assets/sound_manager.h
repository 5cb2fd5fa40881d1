#pragma once
// The sound manager: background music and sound effects.

#include "host/startup/base.h"

namespace Corvix {

class SoundManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<SoundManager>& c);
};

}  // namespace Corvix

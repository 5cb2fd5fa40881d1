#pragma once
// The timer manager, registered as "TimeManager".

#include "host/startup/base.h"

namespace Corvix {

class TimerManager : public Manager {
public:
    static void Describe(platform::reflect::ClassBuilder<TimerManager>& c);
};

}  // namespace Corvix

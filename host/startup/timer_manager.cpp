#include "host/startup/timer_manager.h"

namespace Corvix {

void TimerManager::Describe(platform::reflect::ClassBuilder<TimerManager>& c) {
    c.Name("Corvix.TimerManager").Base<Manager>();
}

}  // namespace Corvix

/*
 * Enters the start-up classes in the platform's reflection registry, which is how scripts and
 * templates come to see them; a new class meant for them needs its own line in the list.
 */
#include "host/startup/app_const.h"
#include "host/startup/base.h"
#include "host/startup/coroutine_agent.h"
#include "host/startup/startup.h"
#include "host/startup/timer_manager.h"
#include "host/startup/util.h"
#include "platform/reflect/registry.h"

namespace Corvix::startup {

void RegisterClasses() {
    using platform::reflect::Register;
    Register<CoroutineAgent>();
    Register<CoroutineStep>();
    Register<View>();
    Register<Base>();
    Register<Manager>();
    Register<AppConst>();
    Register<TimerInfo>();
    Register<TimerManager>();
    Register<Util>();
}

}  // namespace Corvix::startup

#include "host/startup/main.h"

#include "host/diag/startup_trace.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"

namespace Corvix {

void Main::OnStart() {
    // The trace goes first and runs on its own across frames: start-up never waits for it.
    StartRoutine(StartupTrace::Post(AppConst::TraceServer()));
    AppFacade::Instance()->StartUp();
}

}  // namespace Corvix

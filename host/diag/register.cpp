/*
 * Makes the log writer and the frame-rate read-out known to the reflection registry.
 */
#include "host/diag/diag.h"
#include "host/diag/fps_watcher.h"
#include "host/diag/log_writer.h"
#include "platform/reflect/registry.h"

namespace Corvix::diag {

void RegisterClasses() {
    platform::reflect::Register<LogWriter>();
    platform::reflect::Register<FPSWatcher>();
}

}  // namespace Corvix::diag

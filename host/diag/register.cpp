#include "host/diag/diag.h"
#include "host/diag/fps_watcher.h"
#include "platform/reflect/registry.h"

namespace Corvix::diag {

void RegisterClasses() {
    platform::reflect::Register<FPSWatcher>();
}

}  // namespace Corvix::diag

#include "app/compose.h"

#include "host/assets/assets.h"
#include "host/bridges/bridges.h"
#include "host/diag/diag.h"
#include "host/net/net.h"
#include "host/script/script.h"
#include "host/script_api/script_api.h"
#include "host/startup/startup.h"
#include "host/update/update.h"
#include "platform/audio/audio.h"
#include "platform/realtime/scripting.h"
#include "platform/skeleton/skeleton.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace corvix::app {

void RegisterClasses() {
    // One line per folder. A folder comes after the folders it builds on.
    platform::ui::RegisterClasses();
    platform::skeleton::RegisterClasses();
    platform::tween::RegisterClasses();
    platform::audio::RegisterClasses();
    platform::realtime::RegisterClasses();
    Corvix::diag::RegisterClasses();
    Corvix::startup::RegisterClasses();
    Corvix::script::RegisterClasses();
    Corvix::assets::RegisterClasses();
    Corvix::net::RegisterClasses();
    Corvix::bridges::RegisterClasses();
    Corvix::update::RegisterClasses();
    Corvix::script_api::RegisterClasses();
}

void ComposeHost() {
    RegisterClasses();
}

}  // namespace corvix::app

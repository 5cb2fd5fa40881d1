#include "host/script/script_classes.h"

#include "host/assets/panel_manager.h"
#include "host/assets/resource_manager.h"
#include "host/assets/sound_manager.h"
#include "host/net/net_manager.h"
#include "host/script/lua_manager.h"
#include "host/startup/app_const.h"
#include "host/startup/base.h"
#include "host/startup/timer_manager.h"
#include "host/update/game_manager.h"

namespace Corvix {

void RegisterScriptClasses() {
    using platform::reflect::Register;
    // The global module: views, managers and their base, and the host's global classes.
    Register<View>();
    Register<Base>();
    Register<Manager>();
    Register<::NetManager>();
    // The framework module.
    Register<AppConst>();
    Register<GameManager>();
    Register<LuaManager>();
    Register<PanelManager>();
    Register<SoundManager>();
    Register<TimerManager>();
    Register<ResourceManager>();
}

}  // namespace Corvix

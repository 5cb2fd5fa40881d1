#include "host/script/script_classes.h"

#include "host/assets/panel_manager.h"
#include "host/assets/resource_manager.h"
#include "host/assets/sound_manager.h"
#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/invite_friend.h"
#include "host/diag/fps_watcher.h"
#include "host/net/net_manager.h"
#include "host/script/lua_manager.h"
#include "host/startup/app_const.h"
#include "host/startup/base.h"
#include "host/startup/coroutine_agent.h"
#include "host/startup/timer_manager.h"
#include "host/update/download_manager.h"
#include "host/update/game_manager.h"
#include "host/update/http_downloader.h"
#include "host/update/records.h"
#include "platform/audio/audio.h"
#include "platform/skeleton/skeleton.h"
#include "platform/ui/ui.h"

namespace Corvix {

void RegisterScriptClasses() {
    using platform::reflect::Register;
    // The engine's UI and skeletal-animation classes, which templates also build.
    platform::ui::RegisterClasses();
    platform::skeleton::RegisterClasses();
    platform::audio::RegisterClasses();
    // The global module: views, managers and their base, and the host's global classes.
    Register<View>();
    Register<Base>();
    Register<Manager>();
    Register<::NetManager>();
    Register<CoroutineAgent>();
    Register<::HttpDownloader>();
    Register<::DownloadManager>();
    Register<::FPSWatcher>();
    Register<::FacebookUtil>();
    Register<::CommonUtils>();
    Register<::InviteFriend>();
    // The framework module.
    Register<Uab>();
    Register<SessionClient>();
    Register<AppConst>();
    Register<GameManager>();
    Register<LuaManager>();
    Register<PanelManager>();
    Register<SoundManager>();
    Register<TimerManager>();
    Register<ResourceManager>();
}

}  // namespace Corvix

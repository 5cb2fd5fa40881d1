/*
 * Fills the reflection registry with the classes that Lua scripts can reach, in one straight pass
 * without branches or a result. The pass goes from the global module through the platform modules
 * to the framework module. The order is part of what scripts are given, so a new class belongs
 * inside its group and not simply at the end.
 */
#include "host/script/script_classes.h"

#include "host/assets/panel_manager.h"
#include "host/assets/resource_manager.h"
#include "host/assets/sound_manager.h"
#include "host/bridges/bridges.h"
#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/invite_friend.h"
#include "host/diag/fps_watcher.h"
#include "host/net/api_request_setting.h"
#include "host/net/byte_buffer.h"
#include "host/net/converter.h"
#include "host/net/net_manager.h"
#include "host/net/protocal.h"
#include "host/script/anim_key_eventer.h"
#include "host/script/lua_behaviour.h"
#include "host/script/lua_event_trigger_listener.h"
#include "host/script/lua_helper.h"
#include "host/script/lua_manager.h"
#include "host/startup/app_const.h"
#include "host/startup/base.h"
#include "host/startup/coroutine_agent.h"
#include "host/startup/timer_manager.h"
#include "host/update/download_manager.h"
#include "host/update/game_manager.h"
#include "host/update/http_downloader.h"
#include "host/update/load_download_ui.h"
#include "host/update/records.h"
#include "platform/audio/audio.h"
#include "platform/realtime/scripting.h"
#include "platform/skeleton/skeleton.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace Corvix {

void RegisterScriptClasses() {
    using platform::reflect::Register;
    // The global module: the host's widget, bridge and service classes, then the view, manager and base.
    Register<CoroutineAgent>();
    // A leading "::" marks a class declared outside Corvix; the names without it are found in this
    // namespace.
    Register<::HttpDownloader>();
    Register<::DownloadManager>();
    Register<::NetManager>();
    Register<::APIRequestSetting>();
    Register<::Converter>();
    Register<::Protocal>();
    Register<::FPSWatcher>();
    Register<::CommonUtils>();
    Register<::InviteFriend>();
    Register<::FacebookUtil>();
    // The bridges keep their own list, which runs here so that its classes come before View.
    bridges::RegisterClasses();
    Register<View>();
    Register<Base>();
    // LuaManager, registered further down, names Manager as its base in Describe; the base is
    // already registered by then.
    Register<Manager>();
    // script::RegisterClasses registers this class as well, along with AnimKeyEventer, LuaManager
    // and LuaBehaviour, so registering a class twice has to be harmless.
    Register<::LuaEventTriggerListener>();
    Register<::AnimKeyEventer>();
    // The platform modules: the engine's UI and skeletal-animation classes, which templates also build.
    platform::ui::RegisterClasses();
    platform::skeleton::RegisterClasses();
    platform::tween::RegisterClasses();
    platform::audio::RegisterClasses();
    platform::realtime::RegisterClasses();
    // The framework module, in the order scripts expect.
    Register<Uab>();
    Register<SessionClient>();
    Register<AppConst>();
    Register<LuaHelper>();
    Register<ByteBuffer>();
    Register<GameManager>();
    Register<LoadDownloadUI>();
    Register<LuaManager>();
    Register<LuaBehaviour>();
    Register<PanelManager>();
    Register<SoundManager>();
    Register<TimerManager>();
    Register<ResourceManager>();
}

}  // namespace Corvix

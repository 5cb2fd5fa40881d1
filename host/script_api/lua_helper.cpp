/*
 * Gives scripts static entry points into the host: its managers, a lookup of reflected class
 * names, and two ways to hand data to a Lua callback. The manager getters go through Registered,
 * which asks the facade on each call and keeps no pointer. The callback methods go through
 * CallWith, which logs a Lua error instead of returning it.
 */
#include "host/script_api/lua_helper.h"

#include "host/assets/panel_manager.h"
#include "host/assets/resource_manager.h"
#include "host/assets/sound_manager.h"
#include "host/net/net_manager.h"
#include "host/script/lua_manager.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/update/game_manager.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace Corvix {
namespace {

// Nothing here ties the name to T, so each getter must pair a manager's name with its own type.
template <class T>
T* Registered(std::string_view name) {
    return AppFacade::Instance()->GetManager<T>(name);
}

// The function is only borrowed: it is not released here, unlike the callbacks that LuaManager
// takes by value.
void CallWith(const platform::lua::Function& func, const platform::lua::Value& arg, std::string_view what) {
    if (!func) return;
    const platform::lua::CallResult r = func.Call(arg);
    if (!r) platform::LogError(std::string(what) + " callback failed: " + r.Failure().Text());
}

}  // namespace

// The answer is the registry's full name for the class, not an echo of the argument, and it is
// empty for an unknown class.
std::optional<std::string> LuaHelper::GetType(const std::string& classname) {
    const auto* cls = platform::reflect::Registry::Find(classname);
    return cls ? std::optional<std::string>(cls->FullName()) : std::nullopt;
}

PanelManager* LuaHelper::GetPanelManager() {
    return Registered<PanelManager>(ManagerName::Panel);
}
ResourceManager* LuaHelper::GetResManager() {
    return Registered<ResourceManager>(ManagerName::Resource);
}
::NetManager* LuaHelper::GetNetManager() {
    return Registered<::NetManager>(ManagerName::Network);
}
SoundManager* LuaHelper::GetSoundManager() {
    return Registered<SoundManager>(ManagerName::Sound);
}
GameManager* LuaHelper::GetGameManager() {
    return Registered<GameManager>(ManagerName::Game);
}
LuaManager* LuaHelper::GetLuaManager() {
    return Registered<LuaManager>(ManagerName::Lua);
}

void LuaHelper::OnCallLuaFunc(const std::vector<std::uint8_t>& data, const platform::lua::Function& func) {
    CallWith(func, platform::lua::Value(data), "OnCallLuaFunc");
    // Logged after the call, so this line follows whatever the callback itself logs;
    // OnJsonCallFunc logs first.
    platform::LogWarning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data, const platform::lua::Function& func) {
    // The size counts bytes, not characters: a single "é" in UTF-8 is logged as 2.
    platform::LogWarning("OnJsonCallback data:>>" + data + " lenght:>>" + std::to_string(data.size()));
    CallWith(func, platform::lua::Value(data), "OnJsonCallFunc");
}

void LuaHelper::Describe(platform::reflect::ClassBuilder<LuaHelper>& c) {
    c.Name("Corvix.LuaHelper")
        .StaticMethod("GetType", &LuaHelper::GetType)
        .StaticMethod("GetPanelManager", &LuaHelper::GetPanelManager)
        .StaticMethod("GetResManager", &LuaHelper::GetResManager)
        .StaticMethod("GetNetManager", &LuaHelper::GetNetManager)
        .StaticMethod("GetSoundManager", &LuaHelper::GetSoundManager)
        .StaticMethod("GetGameManager", &LuaHelper::GetGameManager)
        .StaticMethod("GetLuaManager", &LuaHelper::GetLuaManager)
        .StaticMethod("OnCallLuaFunc", &LuaHelper::OnCallLuaFunc)
        .StaticMethod("OnJsonCallFunc", &LuaHelper::OnJsonCallFunc);
}

}  // namespace Corvix

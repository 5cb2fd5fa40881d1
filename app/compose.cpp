/*
 * Wires the host together before its start scene loads. Classes are registered first, then the
 * lower layers receive the manager table and two small adapters through which they reach managers
 * above them. The adapters hold no state: a call looks up its manager in the AppFacade at that
 * moment, and does nothing or answers false when none is registered. RunHost calls ComposeHost,
 * adds the development tools for development runs, and only then creates the engine.
 */
#include "app/compose.h"

#include "host/assets/assets.h"
#include "host/assets/panel_manager.h"
#include "host/assets/resource_manager.h"
#include "host/assets/sound_manager.h"
#include "host/bridges/bridges.h"
#include "host/devtest/devtest.h"
#include "host/diag/diag.h"
#include "host/net/net.h"
#include "host/net/net_manager.h"
#include "host/script/lua_behaviour.h"
#include "host/script/lua_manager.h"
#include "host/script/script.h"
#include "host/script_api/script_api.h"
#include "host/startup/commands.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/script_calls.h"
#include "host/startup/startup.h"
#include "host/startup/timer_manager.h"
#include "host/update/game_manager.h"
#include "host/update/update.h"
#include "host/widgets/effects/effects.h"
#include "host/widgets/input/input.h"
#include "host/widgets/richtext/richtext.h"
#include "host/widgets/scroll/scroll.h"
#include "platform/audio/audio.h"
#include "platform/lua/state.h"
#include "platform/realtime/scripting.h"
#include "platform/reflect/cloner.h"
#include "platform/reflect/engine_classes.h"
#include "platform/render/render.h"
#include "platform/skeleton/skeleton.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "platform/web/web_request.h"

namespace Corvix::app {
namespace {

using Corvix::AppFacade;
using Corvix::ManagerName;
using Corvix::StartUpManager;

// The managers in the order the start-up command creates them.
constexpr StartUpManager kStartUpManagers[] = {
    StartUpManager::Of<Corvix::LuaManager>(ManagerName::Lua),
    StartUpManager::Of<Corvix::PanelManager>(ManagerName::Panel),
    StartUpManager::Of<Corvix::SoundManager>(ManagerName::Sound),
    StartUpManager::Of<Corvix::TimerManager>(ManagerName::Timer),
    StartUpManager::Of<::NetManager>(ManagerName::Network),
    StartUpManager::Of<Corvix::ResourceManager>(ManagerName::Resource),
    StartUpManager::Of<Corvix::GameManager>(ManagerName::Game),
};

// The host's calls into Lua reach the Lua manager registered at the time of the call.
class LuaManagerCalls final : public Corvix::IScriptCalls {
public:
    // False also covers the case of no Lua manager, so a caller cannot tell that from a call the
    // manager itself answered with false.
    bool CallGlobal(std::string_view module, std::string_view function,
                    const Corvix::ScriptArgs& args) override {
        auto* lua = Lua();
        return lua != nullptr && lua->CallGlobal(module, function, args);
    }
    void CollectGarbage() override {
        if (auto* lua = Lua()) lua->LuaGC();
    }
    bool HasTable(std::string_view dottedPath) override {
        auto* lua = Lua();
        return lua != nullptr && lua->HasTable(dottedPath);
    }
    bool HasFunction(std::string_view module, std::string_view function) override {
        auto* lua = Lua();
        return lua != nullptr && lua->HasFunction(module, function);
    }

private:
    // Looked up anew for each call and not kept, so no pointer outlives the manager it names. The
    // result can be null, which the callers above test for.
    static Corvix::LuaManager* Lua() {
        return AppFacade::Instance()->GetManager<Corvix::LuaManager>(ManagerName::Lua);
    }
};

// Destroyed behaviours give their bundle uses back to the asset bundle manager registered at the time.
class ResourceManagerUses final : public Corvix::IBundleUses {
public:
    // A behaviour may be destroyed when no resource manager is registered; there is then nothing
    // to count down, and the uses are dropped silently.
    void GiveBack(const std::string& bundle, const std::string& manifest, int count) override {
        auto* resources = AppFacade::Instance()->GetManager<Corvix::ResourceManager>(ManagerName::Resource);
        if (resources) resources->UnloadAssetBundle(bundle, manifest, true, count);
    }
};

// Static objects, because ComposeHost hands out their addresses and destroyed behaviours may still
// call through them while the engine shuts down.
LuaManagerCalls g_scriptCalls;
ResourceManagerUses g_bundleUses;

}  // namespace

void RegisterClasses() {
    // One line per folder. A folder comes after the folders it builds on.
    platform::reflect::RegisterClasses();
    platform::ui::RegisterClasses();
    platform::skeleton::RegisterClasses();
    platform::tween::RegisterClasses();
    platform::audio::RegisterClasses();
    platform::realtime::RegisterClasses();
    platform::render::RegisterClasses();
    platform::lua::RegisterClasses();
    platform::web::RegisterClasses();
    Corvix::diag::RegisterClasses();
    Corvix::startup::RegisterClasses();
    widgets::scroll::RegisterClasses();
    widgets::input::RegisterClasses();
    widgets::richtext::RegisterClasses();
    widgets::effects::RegisterClasses();
    Corvix::script::RegisterClasses();
    Corvix::assets::RegisterClasses();
    Corvix::net::RegisterClasses();
    Corvix::bridges::RegisterClasses();
    Corvix::update::RegisterClasses();
    Corvix::script_api::RegisterClasses();
}

void ComposeHost() {
    // Comes first because the cloner installed next finds components through the registry.
    RegisterClasses();
    // Clones copy components through the registry, and reparenting can keep an element where it is.
    platform::reflect::InstallComponentCloner();
    platform::ui::InstallPlacementKeeper();
    // The table has static storage, so it stays valid after this function returns. Its order is
    // the creation order, so moving a row changes which managers exist when a later one is
    // created.
    Corvix::SetStartUpManagers(kStartUpManagers);
    // Repeated calls pass the same two addresses again, so the adapters in use stay the same.
    Corvix::SetScriptCalls(&g_scriptCalls);
    Corvix::SetBundleUses(&g_bundleUses);
}

// RunHost calls this only when --debug, --scripts or a test file is set, and before scene 0 is
// loaded, so the classes are registered by the time the scene adds the devtest driver.
void ComposeDevelopmentTools() {
    Corvix::devtest::RegisterClasses();
}

}  // namespace Corvix::app

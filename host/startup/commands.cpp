#include "host/startup/commands.h"

#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/script_calls.h"
#include "host/startup/util.h"

namespace Corvix {
namespace {

// The managers in the order they are created, each with the registered class it is made of. The
// classes live in folders built on this one, so they are found through the class registry.
constexpr struct {
    std::string_view name;
    std::string_view className;
} kStartUpManagers[] = {
    {ManagerName::Lua, "Corvix.LuaManager"},     {ManagerName::Panel, "Corvix.PanelManager"},
    {ManagerName::Sound, "Corvix.SoundManager"}, {ManagerName::Timer, "Corvix.TimerManager"},
    {ManagerName::Network, "NetManager"},        {ManagerName::Resource, "Corvix.ResourceManager"},
    {ManagerName::Game, "Corvix.GameManager"},
};

}  // namespace

void StartUpCommand::Execute(const IMessage&) {
    if (!Util::CheckEnvironment()) return;
    auto* facade = AppFacade::Instance();
    facade->RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandClass::Of<SocketCommand>());
    for (const auto& manager : kStartUpManagers) {
        const auto* cls = platform::reflect::Registry::Find(manager.className);
        if (cls == nullptr) {
            platform::LogError("manager class " + std::string(manager.className) + " is not registered");
            continue;
        }
        facade->AddManager(manager.name, *cls);
    }
}

void SocketCommand::Execute(const IMessage& message) {
    const auto* body = std::any_cast<ServerEventBody>(&message.Body());
    if (body == nullptr || *body == nullptr) return;
    auto* lua = ScriptCalls();
    if (lua == nullptr) return;
    ScriptArgs args{ScriptValue((*body)->TypeName())};
    if (auto payload = (*body)->DataPayload()) args.emplace_back(std::move(*payload));
    lua->CallGlobal("Network", "OnSocket", args);
}

}  // namespace Corvix

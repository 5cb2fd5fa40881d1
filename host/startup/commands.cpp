/*
 * Starts the host's managers and passes server events on to Lua. StartUpCommand needs the manager
 * list set beforehand, and it registers SocketCommand, which then handles each dispatched event.
 */
#include "host/startup/commands.h"

#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/script_calls.h"
#include "host/startup/util.h"

namespace Corvix {
namespace {
std::span<const StartUpManager> g_managers;
}  // namespace

void SetStartUpManagers(std::span<const StartUpManager> managers) {
    g_managers = managers;
}

void StartUpCommand::Execute(const IMessage&) {
    if (!Util::CheckEnvironment()) return;
    auto* facade = AppFacade::Instance();
    // Registered before the managers exist, so an event sent while they are being created already
    // finds its command.
    facade->RegisterCommand(NotiConst::DISPATCH_MESSAGE, CommandClass::Of<SocketCommand>());
    if (g_managers.empty()) platform::LogError("start-up: no managers were handed in to create");
    for (const StartUpManager& manager : g_managers) manager.add(*facade, manager.name);
}

void SocketCommand::Execute(const IMessage& message) {
    // The pointer form of any_cast gives null for a body of another type instead of throwing; the
    // second test catches an empty shared_ptr.
    const auto* body = std::any_cast<ServerEventBody>(&message.Body());
    if (body == nullptr || *body == nullptr) return;
    auto* lua = ScriptCalls();
    if (lua == nullptr) return;
    ScriptArgs args{ScriptValue((*body)->TypeName())};
    if (auto payload = (*body)->DataPayload()) args.emplace_back(std::move(*payload));
    lua->CallGlobal("Network", "OnSocket", args);
}

}  // namespace Corvix

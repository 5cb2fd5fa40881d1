#pragma once
// The commands of the start-up backbone. A command object is created anew for each message it handles.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/startup/controller.h"
#include "host/startup/facade.h"

namespace Corvix {

class ControllerCommand : public ICommand {
public:
    void Execute(const IMessage& message) override { (void)message; }
};

// One manager the start-up command adds: its registry name and how to add it (AddManager of its class).
struct StartUpManager {
    std::string_view name;
    void (*add)(AppFacade& facade, std::string_view name);

    template <class T>
    static constexpr StartUpManager Of(std::string_view name) {
        return {name, [](AppFacade& facade, std::string_view as) { facade.AddManager<T>(as); }};
    }
};

// The managers StartUpCommand adds, in creation order. Their classes live in folders built on this one, so
// app/ hands the list in once at start; the entries must outlive the process's start-up.
void SetStartUpManagers(std::span<const StartUpManager> managers);

// Registers "DispatchMessage" and creates the managers handed to SetStartUpManagers, in their order, on the
// "GameManager" object (an error line when none were handed in).
class StartUpCommand : public ControllerCommand {
public:
    void Execute(const IMessage& message) override;
};

// What the socket command reads of a game-server event; the session's events provide it.
class IServerEvent {
public:
    virtual ~IServerEvent() = default;
    // The event's type name, e.g. "extensionResponse".
    virtual std::string TypeName() const = 0;
    // The byte array under "m" of the event's "data" object; nothing when the event has no "data"
    // (an absent "m" in a present "data" is an empty array).
    virtual std::optional<std::vector<std::uint8_t>> DataPayload() const = 0;
};

// The body of "DispatchMessage": a game-server event.
using ServerEventBody = std::shared_ptr<const IServerEvent>;

// Forwards a game-server event to Network.OnSocket(type name[, payload]).
class SocketCommand : public ControllerCommand {
public:
    void Execute(const IMessage& message) override;
};

}  // namespace Corvix

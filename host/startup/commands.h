#pragma once
// The commands of the start-up backbone. A command object is created anew for each message it handles.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/startup/controller.h"

namespace Corvix {

class ControllerCommand : public ICommand {
public:
    void Execute(const IMessage& message) override { (void)message; }
};

// Creates the managers, in the order of the registry table, on the "GameManager" object.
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

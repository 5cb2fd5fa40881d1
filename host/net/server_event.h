#pragma once
// A realtime event as the socket command reads it ("DispatchMessage" bodies).

#include "host/startup/commands.h"
#include "platform/realtime/client.h"

namespace Corvix {

class ServerEvent : public IServerEvent {
public:
    explicit ServerEvent(platform::realtime::Event event) : m_event(std::move(event)) {}
    // The body of a "DispatchMessage" message carrying a copy of the event.
    static ServerEventBody Body(const platform::realtime::Event& event);

    std::string TypeName() const override;
    std::optional<std::vector<std::uint8_t>> DataPayload() const override;

private:
    platform::realtime::Event m_event;
};

}  // namespace Corvix

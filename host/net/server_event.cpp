/*
 * Wraps a copy of a realtime event and answers its type as text and its binary payload on request.
 */
#include "host/net/server_event.h"

namespace Corvix {

namespace rt = platform::realtime;

ServerEventBody ServerEvent::Body(const rt::Event& event) {
    return std::make_shared<const ServerEvent>(event);
}

std::string ServerEvent::TypeName() const {
    return std::string(rt::ToString(m_event.type));
}

// Without data parameters the answer is nullopt; data without bytes under "m" gives an empty
// vector instead.
std::optional<std::vector<std::uint8_t>> ServerEvent::DataPayload() const {
    const rt::Params* data = m_event.GetParams(rt::keys::kData);
    if (data == nullptr) return std::nullopt;
    const rt::Bytes* m = data->GetBytes("m");
    return m ? *m : std::vector<std::uint8_t>{};
}

}  // namespace Corvix

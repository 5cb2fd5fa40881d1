#pragma once
// Networking: the game-server session and the queue of HTTP API calls (net_manager.h, api_request.h,
// api_request_setting.h), and the byte buffer scripts build messages with (byte_buffer.h, converter.h).

namespace Corvix::net {

// Registers the classes scripts and templates see. Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::net

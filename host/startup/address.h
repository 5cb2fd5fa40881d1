#pragma once
// The one rule for upgrading plain-HTTP addresses: addresses on the local network or this machine keep
// "http://" (development and LAN servers speak no TLS); every other address is sent over HTTPS.

#include <string>
#include <string_view>

namespace Corvix {

// True when the address's host (not merely its text) is on the local network: a 192.168.x.x address,
// a loopback address (127.0.0.0/8, ::1) or "localhost".
bool IsLocalAddress(std::string_view url);

// The address with every "http://" turned into "https://", unless its host is local.
std::string SecureAddress(std::string url);

}  // namespace Corvix

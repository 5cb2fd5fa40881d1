#pragma once
// The signature the game server puts on its reward tickets and the reward API checks: HMAC-SHA256 under a
// secret both are given, in lower-case hex.

#include <string>
#include <string_view>

namespace Corvix::signing {

// The hex HMAC-SHA256 of `text` under `key`; empty when the digest cannot be made.
std::string HexHmac(std::string_view key, std::string_view text);
// Whether `signature` is HexHmac(key, text), compared in constant time.
bool Verify(std::string_view key, std::string_view text, std::string_view signature);

}  // namespace Corvix::signing

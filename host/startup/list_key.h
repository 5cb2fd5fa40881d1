#pragma once
// The key a deployment trusts its content server's file lists with. Each list is published with a detached
// signature beside it ("<list>.sig": the Base64 text of an Ed25519 signature over the list's exact bytes);
// with a key configured, a list is used only when its signature verifies.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Corvix {

class ListKey {
public:
    // The Ed25519 public key in PEM text ("-----BEGIN PUBLIC KEY-----" ...; white space before it is
    // ignored); nothing when the text holds no such key (another kind of key, a private key, or none).
    static std::optional<ListKey> FromPem(std::string_view pem);

    // True when `signature` (Base64 text; surrounding white space is ignored) is this key's signature over
    // exactly `list`.
    bool Verifies(std::span<const std::uint8_t> list, std::string_view signature) const;

private:
    static constexpr std::size_t kKeyBytes = 32;
    std::array<std::uint8_t, kKeyBytes> raw_{};
};

}  // namespace Corvix

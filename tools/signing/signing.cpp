/*
 * Verify recomputes the hex through HexHmac and compares it byte for byte, so upper-case digits
 * fail.
 */
#include "tools/signing/signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace Corvix::signing {

std::string HexHmac(std::string_view key, std::string_view text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), mac, &length))
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0x3f becomes "3f", and the 32-byte digest 64 characters.
        hex += kDigits[mac[i] >> 4];
        hex += kDigits[mac[i] & 15];
    }
    return hex;
}

bool Verify(std::string_view key, std::string_view text, std::string_view signature) {
    const std::string expected = HexHmac(key, text);
    // Without the empty check, an empty signature would match a failed digest; equal sizes keep
    // CRYPTO_memcmp inside both buffers.
    return !expected.empty() && signature.size() == expected.size() &&
           CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

}  // namespace Corvix::signing

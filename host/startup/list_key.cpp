/*
 * Reads an Ed25519 public key from PEM text and checks detached signatures with OpenSSL. FromPem
 * keeps just the raw key bytes, so a ListKey is a plain value that owns no OpenSSL object, and
 * Verifies rebuilds the key and a new context from them on each call. Failures come back as
 * nullopt or false.
 */
#include "host/startup/list_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "host/startup/util.h"

namespace Corvix {
namespace {

constexpr std::size_t kSignatureBytes = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace

std::optional<ListKey> ListKey::FromPem(std::string_view pem) {
    // A settings file may indent the text or end it with blank lines.
    constexpr std::string_view kWhiteSpace = " \t\r\n";
    // For blank text the search answers npos; the clamp to size() then leaves an empty view
    // instead of stepping past the end.
    pem.remove_prefix(std::min(pem.find_first_not_of(kWhiteSpace), pem.size()));
    // BIO_new_mem_buf takes an int length and reads a negative one as "up to the NUL", so a size
    // that wrapped would change its meaning.
    if (pem.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                        &BIO_free);
    if (!bio) return std::nullopt;
    const KeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // The PEM reader accepts other public keys too, such as RSA, so the type is checked here.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
    ListKey result;
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t length = result.raw_.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), result.raw_.data(), &length) != 1 || length != kKeyBytes)
        return std::nullopt;
    return result;
}

bool ListKey::Verifies(std::span<const std::uint8_t> list, std::string_view signature) const {
    // A text that is no Base64 decodes to nothing, which has the wrong length.
    const std::vector<std::uint8_t> raw = Util::base64_decode(signature);
    if (raw.size() != kSignatureBytes) return false;
    const KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw_.data(), raw_.size()));
    // Either allocation may fail, so both pointers are tested before use. The results are compared
    // with 1 because OpenSSL can report errors as negative values, which would count as true.
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 signs the message itself: no separate digest.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), raw.data(), raw.size(), list.data(), list.size()) == 1;
}

}  // namespace Corvix

/*
 * Checks that ListKey accepts only an Ed25519 public key in PEM form and verifies a signature over
 * the exact bytes of a bundle list. Keys and signatures are made afresh by the packing tool's own
 * functions, so the tests also show that the tool and the host agree. The last part loads the key
 * through the ListPublicKey setting of AppConst and checks that a bad key stops the whole
 * configuration.
 */
#include "host/startup/list_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/startup/app_const.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/corvix-pack/pack.h"

namespace Corvix {
namespace {

// The public key of a fresh pair of another kind, in PEM form.
std::string OtherPublicKey(const char* kind) {
    // OpenSSL's key generator takes variable arguments: RSA needs a size in bits, passed as
    // size_t, while the curve types take none.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        std::string(kind) == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t(2048))
                                   : EVP_PKEY_Q_keygen(nullptr, nullptr, kind),
        &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) return {};
    char* data = nullptr;
    // The data pointer leads into the BIO's own buffer, which is freed on return, so the text is
    // copied into the string first.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, std::size_t(size));
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A fresh key pair with a one-line list and its signature. The results are dereferenced unchecked,
// so key making and signing must succeed here.
struct Signed {
    Corvix::pack::KeyPair pair;
    std::string list = "login.qab|0123456789abcdef0123456789abcdef|1024|false\n";
    std::string signature;
    Signed() {
        std::string error;
        pair = *Corvix::pack::NewKeyPair("", error);
        signature = *Corvix::pack::SignatureText(pair.privatePem, "", list, error);
    }
};

// An X25519 key is as long as an Ed25519 one, so checking the length is not enough; the kind of
// key has to be checked. The private key is refused as well, although it belongs to a valid pair.
TEST(ListKey, ReadsOnlyAnEd25519PublicKey) {
    const Signed s;
    const struct {
        const char* name;
        std::string pem;
        bool key;
    } cases[] = {
        {"Ed25519 public key", s.pair.publicPem, true},
        {"with white space around it", "\n  " + s.pair.publicPem + "\n\n", true},
        {"the private key of the pair", s.pair.privatePem, false},
        {"RSA public key", OtherPublicKey("RSA"), false},
        {"X25519 public key (same size, other curve)", OtherPublicKey("X25519"), false},
        {"PEM armour around nothing", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", false},
        {"a file name instead of the text", "keys/list-signing-public.pem", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListKey::FromPem(c.pem).has_value(), c.key);
    }
}

TEST(ListKey, VerifiesExactlyTheSignedBytes) {
    const Signed s;
    const auto key = ListKey::FromPem(s.pair.publicPem);
    ASSERT_TRUE(key);
    std::string changed = s.list;
    // "login.qab|" takes indexes 0 to 9, so index 10 is the first digit of the hash; flipping its
    // lowest bit turns "0" into "1" and keeps the length.
    changed[10] ^= 1;
    std::string error;
    const auto otherPair = Corvix::pack::NewKeyPair("", error);
    const std::string byOtherKey = *Corvix::pack::SignatureText(otherPair->privatePem, "", s.list, error);
    // Taken without its line break, so the rows below can put their own white space around it or
    // cut into the Base64 text itself.
    std::string signature = s.signature;
    while (!signature.empty() && signature.back() == '\n') signature.pop_back();
    // White space around the signature is ignored, but in the list each byte counts, even one more
    // line break. The shortened signature has 40 Base64 characters, which is 30 bytes, while
    // Ed25519 signatures have 64.
    const struct {
        const char* name;
        std::string list;
        std::string signature;
        bool verifies;
    } cases[] = {
        {"as published", s.list, s.signature, true},
        {"signature without its line break, in white space", s.list, " \r\n" + signature + " \r\n", true},
        {"one bit of the list changed", changed, s.signature, false},
        {"list cut by its last byte", s.list.substr(0, s.list.size() - 1), s.signature, false},
        {"list with a byte more", s.list + "\n", s.signature, false},
        {"signed by another key", s.list, byOtherKey, false},
        {"signature cut short", s.list, signature.substr(0, 40), false},
        {"not Base64", s.list, "!!" + signature.substr(2), false},
        {"empty signature", s.list, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key->Verifies(Bytes(c.list), c.signature), c.verifies);
    }
}

class ListKeySetting : public Corvix::test::EngineTest {
protected:
    void TearDown() override {
        AppConst::ResetConfiguration();
        EngineTest::TearDown();
    }
    // Goes through the real settings path with no template file. dump() escapes the line breaks of
    // the PEM text, so the key survives as one JSON string.
    std::optional<std::string> Load(const nlohmann::json& settings) {
        return AppConst::LoadConfiguration(dir.Path() / "no-template.json",
                                           dir.Write("settings.json", settings.dump()));
    }
    Corvix::test::TempDir dir;
};

TEST_F(ListKeySetting, AValidKeyIsKeptAndAnInvalidOneStopsStartUpNamingTheSetting) {
    const Signed s;
    ASSERT_EQ(Load({{"WebUrl", "https://x/res/"}}), std::nullopt);
    EXPECT_EQ(AppConst::ListPublicKey(), nullptr) << "no key: lists are used as they come";
    ASSERT_EQ(Load({{"ListPublicKey", ""}}), std::nullopt);
    EXPECT_EQ(AppConst::ListPublicKey(), nullptr);

    ASSERT_EQ(Load({{"WebUrl", "https://x/res/"}, {"ListPublicKey", s.pair.publicPem}}), std::nullopt);
    // A null pointer means that no key is set, so it must be ruled out before the key is used.
    ASSERT_NE(AppConst::ListPublicKey(), nullptr);
    EXPECT_TRUE(AppConst::ListPublicKey()->Verifies(Bytes(s.list), s.signature));
    // The rows below expect no key and no address, so what was just loaded has to go first.
    AppConst::ResetConfiguration();
    EXPECT_EQ(AppConst::ListPublicKey(), nullptr);

    const struct {
        const char* name;
        nlohmann::json value;
        const char* problem;
    } cases[] = {
        {"private key", s.pair.privatePem, "is not an Ed25519 public key in PEM form"},
        {"RSA key", OtherPublicKey("RSA"), "is not an Ed25519 public key in PEM form"},
        {"garbage", "not a key", "is not an Ed25519 public key in PEM form"},
        {"not text", 42, "needs string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row also carries a valid WebUrl, which must stay unapplied when the key beside it
        // is refused.
        const auto error = Load({{"WebUrl", "https://x/res/"}, {"ListPublicKey", c.value}});
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("setting \"ListPublicKey\" " + std::string(c.problem)), std::string::npos)
            << *error;
        // The message has to begin with the path of the settings file, followed later by the
        // setting's name and the problem.
        EXPECT_EQ(error->rfind((dir.Path() / "settings.json").string(), 0), 0u) << *error;
        EXPECT_EQ(AppConst::ListPublicKey(), nullptr);  // nothing half-applied
        EXPECT_EQ(AppConst::WebUrl, "");
    }
}

}  // namespace
}  // namespace Corvix

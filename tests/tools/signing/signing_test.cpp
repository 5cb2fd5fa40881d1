/*
 * Checks the hex HMAC-SHA-256 from HexHmac against a known answer, then checks that Verify accepts
 * that signature and refuses altered keys, texts and signatures.
 */
#include "tools/signing/signing.h"

#include <gtest/gtest.h>

namespace Corvix::signing {
namespace {

// RFC 4231, test case 2.
constexpr std::string_view kKey = "Jefe", kText = "what do ya want for nothing?";
// 32 bytes as 64 lower-case digits.
constexpr std::string_view kMac = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";

TEST(Signing, TheMacIsHmacSha256InHexAndOnlyItVerifies) {
    EXPECT_EQ(HexHmac(kKey, kText), kMac);
    // Upper case spells the same bytes yet must fail, so the exact text counts. The first 32
    // digits alone must fail too, as a matching prefix is not enough.
    const struct {
        const char* name;
        std::string_view key, text, signature;
        bool verifies;
    } cases[] = {
        {"the signature", kKey, kText, kMac, true},
        {"another text", kKey, "what do ya want for nothing!", kMac, false},
        {"another key", "jefe", kText, kMac, false},
        {"a changed digit", kKey, kText, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3844",
         false},
        {"upper case", kKey, kText, "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843",
         false},
        {"cut short", kKey, kText, kMac.substr(0, 32), false},
        {"empty", kKey, kText, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Verify(c.key, c.text, c.signature), c.verifies);
    }
}

}  // namespace
}  // namespace Corvix::signing

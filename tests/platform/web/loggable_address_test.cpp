#include "platform/web/loggable_address.h"

#include <gtest/gtest.h>

namespace platform::web {
namespace {

TEST(LoggableAddress, DropsCredentialsAndQueryValues) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://h/api/login", "http://h/api/login"},
        {"http://h/api?token=s3cret&user=ann", "http://h/api?token=&user="},
        {"http://h/api?flag&pw=x#frag", "http://h/api?flag&pw=#frag"},
        {"http://h/api?", "http://h/api?"},
        {"http://h/api?a=1=2&&b=", "http://h/api?a=&&b="},
        {"https://ann:s3cret@api.test:8443/v1?sig=abc", "https://api.test:8443/v1?sig="},
        {"https://ann@api.test/v1", "https://api.test/v1"},
        {"https://a:b@c@api.test/x@y?k=v@w", "https://api.test/x@y?k="},  // the last "@" of the authority
        {"http://h/path@with/at", "http://h/path@with/at"},               // "@" in the path is no user
        {"https://api.test?q=//u:p@h", "https://api.test?q="},
        {"/local/file.txt", "/local/file.txt"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LoggableAddress(c.url), c.logged);
    }
}

}  // namespace
}  // namespace platform::web

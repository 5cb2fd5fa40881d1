/*
 * Compares SecureAddress with a table of expected results: local hosts keep http, other hosts move
 * to https, and https or empty input comes back unchanged.
 */
#include "host/startup/address.h"

#include <gtest/gtest.h>

namespace Corvix {
namespace {

TEST(Address, OnlyLocalHostsKeepPlainHttp) {
    const struct {
        const char* url;
        const char* secured;
    } cases[] = {
        {"http://192.168.1.20/x", "http://192.168.1.20/x"},
        {"http://192.168.1.20:8080/x?a=1", "http://192.168.1.20:8080/x?a=1"},
        {"http://example.com/?x=192.168.1.1", "https://example.com/?x=192.168.1.1"},
        {"http://192.168.example.com/x", "https://192.168.example.com/x"},
        {"http://user@192.168.0.9/x", "http://user@192.168.0.9/x"},
        {"http://127.0.0.1:8651/res/", "http://127.0.0.1:8651/res/"},
        {"http://LOCALHOST/a", "http://LOCALHOST/a"},
        {"http://[::1]:80/a", "http://[::1]:80/a"},
        {"http://a.com/r?next=http://b.com", "https://a.com/r?next=https://b.com"},
        {"https://a.com/", "https://a.com/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SecureAddress(c.url), c.secured);
    }
}

}  // namespace
}  // namespace Corvix

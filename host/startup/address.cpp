/*
 * Decides whether an address stays on plain HTTP by cutting the host out of the text and testing
 * that alone. SecureAddress asks IsLocalAddress, which relies on HostOf to drop scheme, path, user
 * part and port.
 */
#include "host/startup/address.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cctype>

namespace Corvix {
namespace {

std::string_view HostOf(std::string_view url) {
    const auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // Cut before looking for '@', which may also occur in a path or query.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {  // [v6 address]:port
        const auto close = rest.find(']');
        return close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

// Four decimal parts of up to three digits: a dotted IPv4 address, not a name that starts like one.
bool IsIpv4(std::string_view host) {
    int parts = 0;
    while (!host.empty()) {
        const auto dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
        // A trailing dot, as in "127.0.0.1.", is refused.
        if (host.empty()) return false;
    }
    return parts == 4;
}

}  // namespace

bool IsLocalAddress(std::string_view url) {
    const std::string_view host = HostOf(url);
    if (IsIpv4(host)) return host.starts_with("192.168.") || host.starts_with("127.");
    return host == "::1" || platform::EqualsIgnoringCase(host, "localhost");
}

std::string SecureAddress(std::string url) {
    if (IsLocalAddress(url)) return url;
    constexpr std::string_view plain = "http://", secure = "https://";
    for (auto at = url.find(plain); at != std::string::npos; at = url.find(plain, at + secure.size())) {
        url.replace(at, plain.size(), secure);
    }
    return url;
}

}  // namespace Corvix

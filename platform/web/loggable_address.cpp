/*
 * Copies an address while leaving out the user part and the query values, in one pass from the
 * authority to the fragment.
 */
#include "platform/web/loggable_address.h"

#include <algorithm>

namespace platform::web {

std::string LoggableAddress(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    // Credentials: between "//" and the last "@" before the path, the query or the fragment.
    std::size_t rest = 0;
    // A "//" after the first "?" or "#" is data and starts no authority.
    if (const std::size_t slashes = url.find("//");
        slashes != std::string_view::npos && url.find_first_of("?#") > slashes) {
        const std::size_t authority = slashes + 2;
        const std::size_t end = std::min(url.find_first_of("/?#", authority), url.size());
        // The last "@" counts, since a password may itself contain one.
        const std::size_t at = url.substr(authority, end - authority).rfind('@');
        out.append(url.substr(0, authority));
        rest = at == std::string_view::npos ? authority : authority + at + 1;
    }
    const std::size_t query = url.find('?', rest);
    if (query == std::string_view::npos) return out.append(url.substr(rest));
    out.append(url.substr(rest, query + 1 - rest));
    const std::size_t end = std::min(url.find('#', query), url.size());
    // `<=` also takes an empty last pair. "?sig=x&flag#top" becomes "?sig=&flag#top": a key
    // without "=" is kept whole.
    for (std::size_t at = query + 1; at <= end;) {
        const std::size_t next = std::min(url.find('&', at), end);
        const std::string_view pair = url.substr(at, next - at);
        const std::size_t equals = pair.find('=');
        out.append(equals == std::string_view::npos ? pair : pair.substr(0, equals + 1));
        if (next < end) out += '&';
        at = next + 1;
    }
    return out.append(url.substr(end));
}

}  // namespace platform::web

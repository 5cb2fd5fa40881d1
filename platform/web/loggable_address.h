#pragma once
// The one form in which an address may be written to a log or an error text: addresses carry secrets
// (a "user:password@" part, signatures and tokens in query values) that must never reach a log file.

#include <string>
#include <string_view>

namespace platform::web {

// The address without the user part before "@" in its authority and without any query value: every key
// stays with its "=" ("https://h/a?sig=&v="); a fragment stays. Anything else is kept as it is.
std::string LoggableAddress(std::string_view url);

}  // namespace platform::web

/*
 * Renders a message and its body as readable text, with "null" standing for an absent body or
 * type.
 */
#include "host/startup/message.h"

#include <cstdint>
#include <sstream>
#include <string_view>

namespace Corvix {

// any_cast matches the exact stored type and converts nothing: a body of 5 gives "5", but 5u
// matches no branch and gives the implementation's name for its type.
std::string BodyText(const std::any& body) {
    if (!body.has_value()) return "null";
    if (auto* s = std::any_cast<std::string>(&body)) return *s;
    if (auto* s = std::any_cast<std::string_view>(&body)) return std::string(*s);
    if (auto* s = std::any_cast<const char*>(&body)) return *s ? *s : "null";
    if (auto* b = std::any_cast<bool>(&body)) return *b ? "True" : "False";
    if (auto* i = std::any_cast<int>(&body)) return std::to_string(*i);
    if (auto* l = std::any_cast<std::int64_t>(&body)) return std::to_string(*l);
    // A stream writes up to six significant digits and drops trailing zeros: 0.5 gives "0.5",
    // where std::to_string would give "0.500000".
    if (auto* f = std::any_cast<float>(&body)) {
        std::ostringstream out;
        out << *f;
        return out.str();
    }
    if (auto* d = std::any_cast<double>(&body)) {
        std::ostringstream out;
        out << *d;
        return out.str();
    }
    return body.type().name();
}

std::string Message::ToString() const {
    return "Notification Name: " + m_name + "\nBody:" + BodyText(m_body) +
           "\nType:" + m_type.value_or("null");
}

}  // namespace Corvix

#pragma once
// Small text helpers shared by the host and the tools. ASCII only: names, keys and list fields.

#include <string>
#include <string_view>

namespace platform {

// The text with its ASCII capitals lower-cased.
std::string ToLower(std::string_view text);
// True when the texts are equal but for ASCII case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// The text without leading and trailing white space (space, tab, line breaks, vertical tab, form feed).
std::string_view Trim(std::string_view text);
// Removes every occurrence of `part` from `text` (a removal that joins two halves into `part` again keeps
// that new occurrence).
void EraseAll(std::string& text, std::string_view part);

}  // namespace platform

#pragma once
// The one rule for paths built from outside input (server lists, bundle and asset names, zip entries,
// script names, request targets): such a path must stay inside the folder it is joined to.

#include <string_view>

namespace platform {

// True for a relative path that stays below the folder it is joined to: not empty, no NUL, not absolute
// (no leading "/"), no backslash, no drive letter ("C:..."), and no ".." segment between "/" separators,
// also with white space around it ("x/.. "); "a..b" and "..a" are names, not climbs.
bool IsSafeRelativePath(std::string_view path);

// True for a full path (one of our folders joined with outside names): not empty, no NUL and no ".."
// segment. It may start at a root; the other refusals of the relative rule do not apply to our folders.
bool IsSafeFullPath(std::string_view path);

}  // namespace platform

#include "platform/core/path_safety.h"

#include <algorithm>

namespace platform {
namespace {

bool HasNul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A segment that is ".." once the white space around it is gone climbs too: readers trim names, and some
// file systems drop trailing spaces.
bool IsClimb(std::string_view segment) {
    while (!segment.empty() && IsSpace(segment.front())) segment.remove_prefix(1);
    while (!segment.empty() && IsSpace(segment.back())) segment.remove_suffix(1);
    return segment == "..";
}

bool HasClimb(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (IsClimb(path.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || HasNul(path) || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    return !HasClimb(path);
}

bool IsSafeFullPath(std::string_view path) {
    return !path.empty() && !HasNul(path) && !HasClimb(path);
}

}  // namespace platform

#include "platform/core/path_safety.h"

#include <algorithm>

namespace platform {
namespace {

bool HasNul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

bool HasClimb(std::string_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return true;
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

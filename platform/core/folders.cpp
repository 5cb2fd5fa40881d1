/*
 * Resolves both paths and compares them segment by segment, so a sibling such as /a/bc is not
 * taken to lie inside /a/b.
 */
#include "platform/core/folders.h"

#include <system_error>

namespace platform {

bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::error_code ec1, ec2;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec1);
    const std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec2);
    if (ec1 || ec2) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the trailing separator of a folder written with one
        // A path that runs out before the folder does is an ancestor of it, so it is outside.
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

}  // namespace platform

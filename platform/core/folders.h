#pragma once
// Whether a full path lies inside a folder, for operations that take paths from scripts and must keep to
// the folders those scripts own.

#include <filesystem>

namespace platform {

// True when `path` is `folder` or lies below it once both are resolved (symbolic links, "." and ".."
// segments); false when either cannot be resolved or `folder` is empty.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace platform

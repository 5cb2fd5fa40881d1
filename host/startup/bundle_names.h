#pragma once
// How the host names asset bundles: the asset bundle manager keys its counts by these names, and the
// behaviour bridge counts the uses of a screen's bundles under the same keys.

#include <optional>
#include <string>
#include <string_view>

namespace Corvix {

// The main bundle, which carries the manifest of every other bundle.
inline constexpr std::string_view kDefaultManifest = "StreamingAssets";

struct BundleName {
    std::string directory;  // up to and including the last "/"; empty when there is none
    std::string file;       // the key: lower case + ".qab" for an ordinary bundle, unchanged for a main one
};

// Splits a bundle path ("ui/Login" -> "ui/", "login.qab"). Nothing (with a warning) for an unsafe path; an
// empty file part for an empty name or a path ending in "/".
std::optional<BundleName> GetRealBundleName(std::string_view path, bool mainBundle);

}  // namespace Corvix

/*
 * Turns a bundle path into a directory and a normalised file key, refusing unsafe paths before any
 * splitting is done.
 */
#include "host/startup/bundle_names.h"

#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"

namespace Corvix {
namespace {
constexpr std::string_view kBundleExtension = ".qab";
}  // namespace

std::optional<BundleName> GetRealBundleName(std::string_view path, bool mainBundle) {
    if (path.empty()) return BundleName{};
    if (!platform::IsSafeRelativePath(path)) {
        platform::LogWarning("refused bundle name \"" + std::string(path) + "\"");
        return std::nullopt;
    }
    const std::size_t slash = path.rfind('/');
    BundleName name;
    name.directory = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    name.file = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // A path such as "ui/" leaves here with an empty file; going on would turn it into the bare
    // extension.
    if (mainBundle || name.file.empty()) return name;
    name.file = platform::ToLower(name.file);
    // Lower-casing came first, so "Login.QAB" is recognised and does not become "login.qab.qab".
    if (!name.file.ends_with(kBundleExtension)) name.file += kBundleExtension;
    return name;
}

}  // namespace Corvix

/*
 * Deletes outdated downloads from the data folder, at start-up or on demand. Start-up clearing
 * works from version numbers, taking the creation of a hot-update folder as the sign of a new
 * application version. On-demand clearing walks the data folder itself and can then hand over to
 * the update pipeline. Both need the paths set by Util::InitDataPath.
 */
#include "host/update/cache_clearing.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/util.h"
#include "host/update/game_manager.h"
#include "platform/core/log.h"

namespace Corvix {
namespace {

namespace fs = std::filesystem;

constexpr int kOldVersionsChecked = 10;

// A folder that is not a symbolic link (a link would lead deletion out of the data folder).
bool IsRealFolder(const std::string& path) {
    // Looks at the path itself, and a path that is missing or cannot be examined counts as no
    // folder instead of throwing.
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

void Remove(const fs::path& path, bool recursive) {
    std::error_code ec;
    if (recursive) {
        fs::remove_all(path, ec);  // does not follow links: a linked folder loses its link only
    } else {
        fs::remove(path, ec);
    }
    if (ec) platform::LogWarning("clear cache " + path.string() + ": " + ec.message());
}

void DeleteFilesBelow(const std::string& folder) {
    if (IsRealFolder(folder)) Util::DeleteDir(folder);
}

}  // namespace

void CheckClearCache() {
    // True just when the folder was made now. The stream folder contains it, but DeleteDir keeps
    // folders, so it survives the emptying and the next start finds it.
    const bool firstStartOfVersion = Util::CreateDir(Util::HotDataPath());
    if (firstStartOfVersion) DeleteFilesBelow(Util::StreamDataPath());
    const std::string& data = Util::DataPath();
    if (!IsRealFolder(data)) return;
    for (const std::string& contentClass : AppConst::SeperateBundleClasses()) {
        const std::string version = AppConst::SeperateBundleVersion(contentClass);
        int current = 0;
        // Parsing stops at the first non-digit, so "12a" gives 12 and is refused by the end check;
        // an empty version gives an error code.
        const auto [end, ec] = std::from_chars(version.data(), version.data() + version.size(), current);
        if (ec != std::errc() || end != version.data() + version.size()) {
            platform::LogWarning("clear cache: version \"" + version + "\" of " + contentClass +
                                 " is not a whole number, its old folders are kept");
            continue;
        }
        // At version 12 this tries 11 down to 2; at version 3 it tries 2 and 1.
        for (int k = 1; k <= kOldVersionsChecked && current - k >= 1; ++k) {
            const std::string folder = data + contentClass + "_" + std::to_string(current - k);
            std::error_code exists;
            if (fs::exists(fs::symlink_status(folder, exists))) Remove(folder, IsRealFolder(folder));
        }
    }
}

void ClearCache(bool restart) {
    const std::string& data = Util::DataPath();
    if (IsRealFolder(data)) {
        if (restart) {
            Util::DeleteDir(data);
        } else {
            // Full path texts are compared, which works because data ends in "/" and the iterator
            // appends just the entry name. The stream folder is not in the set, so its files go
            // too.
            std::set<std::string> current;
            for (const std::string& contentClass : AppConst::SeperateBundleClasses())
                current.insert(data + contentClass + "_" + AppConst::SeperateBundleVersion(contentClass));
            std::error_code ec;
            for (const fs::directory_entry& entry : fs::directory_iterator(data, ec)) {
                const std::string path = entry.path().string();
                if (IsRealFolder(path)) {
                    if (!current.contains(path)) Util::DeleteDir(path);
                } else {
                    Remove(entry.path(), false);  // a file, or a link of any kind
                }
            }
            if (ec) platform::LogWarning("clear cache " + data + ": " + ec.message());
        }
    }
    // Reached even when there was no data folder, so a restart does not depend on a deletion.
    if (!restart) return;
    if (auto* pipeline = AppFacade::Instance()->GetManager<GameManager>(ManagerName::Game)) {
        pipeline->SetRestart(true);
        pipeline->CheckExtractResource();
    } else {
        platform::LogWarning("clear cache: no update pipeline is registered to restart");
    }
}

}  // namespace Corvix

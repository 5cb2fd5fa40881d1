#pragma once
// The content server's file lists and the names derived from versions: how a list reads into entries,
// where lists and their files live on the server and on the device, the scene sub-versions, the
// cache-busting stamp and the compact version number.
//
// A list line is "name|md5|size|force" (fields after the fourth ignored). Names come from a server, so a
// name that is empty, absolute, carries a drive letter, a backslash, a NUL or a ".." segment is no entry,
// also once trimmed of surrounding white space (local paths are trimmed: "x/.. " would climb).

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvix {

// Folder names on the content server.
inline constexpr std::string_view kPlatformFolder = "Android";
// The main and configuration lists live under the edition folder instead of the platform folder.
inline constexpr std::string_view kEditionFolder = "AppCoins";

inline constexpr std::string_view kConfigList = "config_md5";
inline constexpr std::string_view kMainList = "files1.txt";
inline constexpr std::string_view kSceneList = "scene_md5";
// The local marker of a scene folder whose last line may read "subver:<n>".
inline constexpr std::string_view kSceneMarker = "files_res";
// The content class whose folder holds the scene list.
inline constexpr std::string_view kSceneClass = "Scene";

// Server lists break at "\n" only (a "\r" stays in the last field); the built-in lists at "\n" and "\r".
enum class ListRule { Server, BuiltIn };

struct FileEntry {
    std::string name;
    std::string md5;  // surrounding white space removed
    std::int32_t size = 0;
    bool force = false;
};

// The lines of a list (empty lines included, so line numbers match the text).
std::vector<std::string_view> SplitListLines(std::string_view text, ListRule rule);

// The entry a line carries; nothing for an empty line, fewer than four fields, a size that is not a
// 32-bit decimal number or an unsafe name. Logs nothing.
std::optional<FileEntry> ParseListLine(std::string_view line);

// Every entry of a list, in order. Lines with an unsafe name or a bad size are skipped with an error line
// naming `listName` and the line number; other lines without an entry are skipped silently.
std::vector<FileEntry> ReadFileList(std::string_view text, ListRule rule, std::string_view listName);

// Remote scene sub-versions from the trailer lines "scene_<n>:<subversion>" at the end of a scene list,
// by scene name ("scene_4"). Scans from the last line up (never the first line); the first other line
// that starts with "scene" ends the scan. A scene without a trailer line is absent (sub-version 1).
std::map<std::string, int> ReadSceneTrailer(const std::vector<std::string_view>& lines);

// The local sub-version of a scene folder (ending in "/"): the number after "subver" and one separator in
// the last line of its marker file; 1 when the file is missing, its last line is something else, or the
// number does not parse.
int ReadLocalSceneSubversion(const std::string& sceneFolder);

// Server folder of the configuration list: base + "/" + edition + "/Config_" + version + "/". The base
// ends in "/", so the address keeps a double "/" after it.
std::string ConfigListAddress(std::string_view base, std::string_view configVersion);
// Server folder of the main list: base + "/" + edition + "/" + asset version + "/".
std::string MainListAddress(std::string_view base, std::string_view assetVersion);
// Server folder of a content class at a version: base + "/" + platform + "/" + class + "_" + version + "/"
// (the scene list lives in the one of class "Scene").
std::string ContentClassAddress(std::string_view base, std::string_view contentClass,
                                std::string_view version);
// Local folder of a content class at a version: data folder + class + "_" + version + "/".
std::string ContentClassFolder(std::string_view dataPath, std::string_view contentClass,
                               std::string_view version);

// The cache-busting stamp of a local time: "yyyy" + minute + day + hour on the 12-hour clock + minute +
// second, two digits each (the month position carries the minute, as the server expects).
std::string CacheBustingStamp(const std::tm& localTime);
// The same for the device's local time now.
std::string CacheBustingStamp();

// The compact version number: each "."-separated part (a whole number up to 99) written with two
// digits, concatenated ("1.2.3" gives 10203). 0 for an empty text, a bad part, or a result beyond int.
int DexVersion(std::string_view strVer);

}  // namespace Corvix

/*
 * Finds script text by name. ReadFile checks the name and then takes one of two routes: bundle
 * mode derives a bundle key and an asset name from it and looks in the stored bundles, the data
 * folder and the single texts, while file mode tries the search folders in order. AddBundle fills
 * the bundle map under keys made from file names, and these must equal the keys BundleKey makes
 * from script names, or reads miss the bundle. The loader unloads what it stores when it is
 * destroyed.
 */
#include "host/script/lua_loader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "host/startup/util.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"

namespace Corvix {
namespace {

using platform::bundle::AssetBundle;
using platform::bundle::AssetType;
using platform::bundle::TextAsset;

LuaLoader* g_current = nullptr;

constexpr std::string_view kBundleExt = ".qab";
constexpr std::string_view kScriptDir = "lua/";

using platform::EraseAll;

bool IsScriptFile(std::string_view lowerName) {
    return lowerName.ends_with(".lua") || lowerName.ends_with(".pb");
}

// Binary mode keeps the bytes exactly as stored, which ".pb" files need. An empty file gives an
// empty string, which is different from the nullopt of a file that cannot be opened.
std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a file system error count as "not a file" instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

// Copies the text asset's bytes and lets the asset go: scripts are compiled once, the asset is not needed.
std::optional<std::string> TakeText(AssetBundle& bundle, std::string_view asset) {
    auto text = bundle.Load<TextAsset>(asset, AssetType::TextAsset);
    if (!text) return std::nullopt;
    std::string bytes(text->Text());
    platform::bundle::Asset::Destroy(text);
    return bytes;
}

}  // namespace

LuaLoader::LuaLoader(bool beZip) : beZip(beZip) {
    g_current = this;
}

LuaLoader::~LuaLoader() {
    UnloadAll();
    // A newer loader may have taken over while this one was alive. Clearing the pointer without
    // the check would leave that loader unreachable through Current.
    if (g_current == this) g_current = nullptr;
}

LuaLoader* LuaLoader::Current() {
    return g_current;
}

std::string LuaLoader::BundleKey(std::string_view scriptName) {
    std::string key = "lua";
    const std::size_t slash = scriptName.rfind('/');
    // For "Net/Main" the last slash is at 3, so "_Net" is appended and the key ends up as
    // "lua_net". A slash at position 0 adds no folder part. Dots are not separators: "Net.Main"
    // gives plain "lua".
    if (slash != std::string_view::npos && slash >= 1) key.append("_").append(scriptName.substr(0, slash));
    key = platform::ToLower(key);
    std::replace(key.begin(), key.end(), '/', '_');
    return key;
}

std::string LuaLoader::AssetName(std::string_view scriptName) {
    const std::size_t slash = scriptName.rfind('/');
    std::string asset(slash == std::string_view::npos ? scriptName : scriptName.substr(slash + 1));
    // Unlike the bundle key, the asset name keeps its case, so single texts are found only under
    // the exact spelling.
    if (!IsScriptFile(asset)) asset.append(".lua");
    return asset.append(".bytes");
}

std::string LuaLoader::BundleKeyOfFile(std::string_view bundleFile) {
    std::string key(bundleFile);
    EraseAll(key, kScriptDir);
    EraseAll(key, kBundleExt);
    return platform::ToLower(key);
}

void LuaLoader::AddBundle(const std::string& bundleName, Loaded loaded, std::string_view manifestName,
                          std::string_view bundlekey, bool reload, Failed failed) {
    const auto fail = [&](const std::string& reason) {
        platform::LogError("script bundle " + bundleName + " cannot be opened: " + reason);
        if (failed) failed(bundleName, reason);
    };
    if (!platform::IsSafeRelativePath(bundleName)) return fail("not a safe relative name");
    const std::string key = bundlekey.empty() ? BundleKeyOfFile(bundleName) : std::string(bundlekey);
    // With reload this call has already unloaded the old bundle, so if opening fails below,
    // nothing is left under the key.
    if (IsBundleLoaded(key, manifestName, reload)) {
        if (loaded) loaded(bundleName);
        return;
    }
    bool local = false;
    const std::string path = Util::GetFinalPath(bundleName, false, local);
    // Built-in script bundles open straight from the content folder too: the host reads no other bundle of
    // theirs, so there is nothing to share with the asset bundle manager's counts.
    std::string error;
    auto bundle = AssetBundle::OpenFromFile(path, &error);
    if (!bundle) return fail(error);
    // Stored before the callback runs, so the callback can already read scripts from the bundle.
    AddSearchBundle(key, bundle);
    if (loaded) loaded(bundleName);
}

void LuaLoader::RemoveLuaBundle(std::string_view bundleName, std::string_view manifestName) {
    (void)
        manifestName;  // names the manifest of bundles the asset bundle manager holds; it holds none of ours
    const std::string_view key = bundleName.ends_with(kBundleExt)
                                     ? bundleName.substr(0, bundleName.size() - kBundleExt.size())
                                     : bundleName;
    auto it = zipMap.find(key);
    if (it == zipMap.end()) return;
    // The handle is copied first because erasing destroys the one in the map. The entry is gone by
    // the time the bundle unloads, so no lookup can find it half unloaded.
    const auto bundle = it->second;
    zipMap.erase(it);
    if (bundle) bundle->Unload(true);
}

std::optional<std::string> LuaLoader::ReadFile(std::string_view name) {
    // Checked before either mode builds a path, since the name becomes part of file paths below.
    if (!platform::IsSafeRelativePath(name)) {
        platform::LogWarning("script name refused: \"" + std::string(name) + "\"");
        return std::nullopt;
    }
    return beZip ? ReadFromBundles(name) : ReadFromFiles(name);
}

std::optional<std::string> LuaLoader::ReadFromBundles(std::string_view name) {
    const std::string key = BundleKey(name);
    const std::string asset = AssetName(name);
    std::optional<std::string> bytes;
    // The data folder is tried only when no live bundle is stored under the key. A loaded bundle
    // that lacks the asset does not fall back to the file on disk, only to the single texts. The
    // empty check on the data path keeps the file name from turning into one relative to the
    // working directory.
    if (auto it = zipMap.find(key); it != zipMap.end() && it->second) {
        bytes = TakeText(*it->second, asset);
    } else if (const std::string file =
                   Util::DataPath() + std::string(kScriptDir) + key + std::string(kBundleExt);
               !Util::DataPath().empty() && IsRegularFile(file)) {
        // A downloaded bundle that is not loaded serves this one read and is closed again.
        if (auto data = ReadWhole(file)) {
            auto bundle =
                AssetBundle::OpenFromBytes(std::vector<std::uint8_t>(data->begin(), data->end()), file);
            if (bundle) {
                bytes = TakeText(*bundle, asset);
                bundle->Unload(true);
            }
        }
    }
    // Tests whether text was found, not whether it has content, so an empty script in a bundle
    // still wins over a single text.
    if (bytes) return bytes;
    if (auto it = singleBufferMap.find(asset); it != singleBufferMap.end()) return it->second;
    return std::nullopt;
}

std::vector<std::string> LuaLoader::FileCandidates(std::string_view name) const {
    // Names are tried as written first: script folders keep their case on case-sensitive file systems.
    const std::string lower = platform::ToLower(name);
    std::vector<std::string> files;
    // All folders are tried with the name as written before any with the lower-case form. For
    // "Net/Main" and folders "a/" and "b/" the order is a/Net/Main.lua, b/Net/Main.lua,
    // a/net/main.lua, b/net/main.lua.
    for (const std::string& candidate : {std::string(name), lower}) {
        // The extension is judged on the lower-case name, so "Main.LUA" does not get a second one.
        const std::string file = IsScriptFile(lower) ? candidate : candidate + ".lua";
        for (const std::string& dir : searchPaths) files.push_back(dir + file);
        // A name that is already lower case would otherwise list every file twice.
        if (candidate == lower) break;
    }
    return files;
}

std::optional<std::string> LuaLoader::ReadFromFiles(std::string_view name) const {
    for (const std::string& file : FileCandidates(name)) {
        // The first existing file decides: if it cannot be read, the result is nullopt and later
        // candidates are not tried.
        if (IsRegularFile(file)) return ReadWhole(file);
    }
    return std::nullopt;
}

// Follows the same branches as ReadFromBundles and shares FileCandidates with file mode, so a
// change to the lookup order there has to be repeated here for messages to stay true.
std::string LuaLoader::PlacesTried(std::string_view name) const {
    if (!platform::IsSafeRelativePath(name)) return "nowhere, the name is refused";
    std::vector<std::string> places;
    if (beZip) {
        const std::string key = BundleKey(name);
        const std::string asset = AssetName(name);
        if (auto it = zipMap.find(key); it != zipMap.end() && it->second) {
            places.push_back(asset + " in the script bundle " + key);
        } else {
            places.push_back("the script bundle " + key + " (not loaded)");
            if (!Util::DataPath().empty())
                places.push_back(Util::DataPath() + std::string(kScriptDir) + key + std::string(kBundleExt));
        }
        places.push_back("the single text " + asset);
    } else {
        places = FileCandidates(name);
        if (places.empty()) return "no script folder is set";
    }
    std::string text;
    for (const std::string& place : places) text += (text.empty() ? "" : ", ") + place;
    return text;
}

bool LuaLoader::AddSearchPath(std::string_view directory, bool front) {
    std::string dir(directory);
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (!dir.ends_with('/')) dir.push_back('/');
    // Compared after normalising, so "scripts" and "scripts/" count as the same folder. A listed
    // folder keeps its position even when `front` is set.
    if (std::find(searchPaths.begin(), searchPaths.end(), dir) != searchPaths.end()) return false;
    searchPaths.insert(front ? searchPaths.begin() : searchPaths.end(), std::move(dir));
    return true;
}

void LuaLoader::AddSearchBundle(std::string key, platform::Handle<AssetBundle> bundle) {
    zipMap.insert_or_assign(std::move(key), std::move(bundle));
}

bool LuaLoader::IsBundleLoaded(const std::string& key, std::string_view manifestName, bool reload) {
    auto it = zipMap.find(key);
    // An entry whose handle is no longer live counts as not loaded, which lets AddBundle open the
    // bundle again and replace it.
    const bool live = it != zipMap.end() && it->second;
    if (!reload) return live;
    if (live) RemoveLuaBundle(key, manifestName);
    return false;
}

void LuaLoader::AddSingleText(std::string name, const TextAsset& text) {
    // The text is copied, so the entry does not depend on the asset staying loaded.
    singleBufferMap.insert_or_assign(std::move(name), std::string(text.Text()));
}

void LuaLoader::UnloadAll() {
    // Bundles are unloaded explicitly, since clearing the map only drops the handles. The search
    // folders are kept.
    for (auto& [key, bundle] : zipMap) {
        if (bundle) bundle->Unload(true);
    }
    zipMap.clear();
    singleBufferMap.clear();
}

}  // namespace Corvix

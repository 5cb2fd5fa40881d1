#pragma once
// The script loader: the one place the Lua state reads script text from, both for running a file and for
// require. File mode reads loose files from search folders; bundle mode reads "<Name>.lua.bytes" text
// assets from the script bundles "lua/lua_<folder>.qab". Single texts added at run time serve names no
// loaded bundle supplies.
//
// Script and bundle names come from lists, bundles and scripts: a name that platform::IsSafeRelativePath
// refuses reads nothing and loads nothing (with a warning). Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/bundle.h"

namespace Corvix {

class LuaLoader {
public:
    using Loaded = std::function<void(const std::string& bundleName)>;
    using Failed = std::function<void(const std::string& bundleName, const std::string& reason)>;

    static constexpr std::string_view kMainManifest = "StreamingAssets";

    // Becomes the current loader; `beZip` picks bundle mode for the loader's whole life.
    explicit LuaLoader(bool beZip);
    // Stops being the current loader (when it still is) and unloads its bundles.
    ~LuaLoader();
    LuaLoader(const LuaLoader&) = delete;
    LuaLoader& operator=(const LuaLoader&) = delete;

    // The loader the Lua state reads through; nullptr while none exists.
    static LuaLoader* Current();

    // --- names
    // "lua", then "_" + the folder part when the name has one; lower case, "/" turned into "_":
    // "Logic/Ui/Main" -> "lua_logic_ui", "Main" -> "lua".
    static std::string BundleKey(std::string_view scriptName);
    // The file part + ".lua" (unless it ends in ".lua" or ".pb") + ".bytes": "Logic/Game" ->
    // "Game.lua.bytes", "proto/msg.pb" -> "msg.pb.bytes".
    static std::string AssetName(std::string_view scriptName);
    // The key of a bundle file name: every "lua/" and ".qab" removed, lower case ("lua/lua_logic.qab" ->
    // "lua_logic").
    static std::string BundleKeyOfFile(std::string_view bundleFile);

    bool BeZip() const { return beZip; }
    const std::vector<std::string>& SearchPaths() const { return searchPaths; }

    // Makes the bundle usable and calls `loaded(bundleName)`: at once when the key (`bundlekey`, or the key
    // of the file name) is loaded already and `reload` is false; with `reload` the old bundle is removed and
    // opened again. Bundles in the data folders open from there, built-in ones from the content folder.
    // A bundle that cannot be opened is not stored: `failed` (when given) hears the name and the reason.
    void AddBundle(const std::string& bundleName, Loaded loaded,
                   std::string_view manifestName = kMainManifest, std::string_view bundlekey = {},
                   bool reload = false, Failed failed = nullptr);
    // Drops one script bundle by key or file name ("lua_logic" and "lua_logic.qab" are the same) and
    // unloads it with everything loaded from it.
    void RemoveLuaBundle(std::string_view bundleName, std::string_view manifestName = kMainManifest);
    // The script's text, or nothing when no bundle, single text or file supplies it (or the name is unsafe).
    std::optional<std::string> ReadFile(std::string_view name);
    // Where ReadFile looks for the script, in order, as one text for messages: the files of each search
    // folder in file mode; the bundle, the downloaded bundle file and the single text in bundle mode.
    std::string PlacesTried(std::string_view name) const;

    // Appends (or, with `front`, prepends) a file-mode search folder, normalised to "/" separators with a
    // trailing "/". False when that folder is listed already.
    bool AddSearchPath(std::string_view directory, bool front = false);
    // Stores the bundle under the key, replacing an earlier entry (which is not unloaded).
    void AddSearchBundle(std::string key, platform::Handle<platform::bundle::AssetBundle> bundle);
    // Whether a live bundle is stored under the key. With `reload` a stored bundle is removed first and the
    // answer is false.
    bool IsBundleLoaded(const std::string& key, std::string_view manifestName, bool reload);
    // Serves `name` (an asset name such as "Game.lua.bytes") when no loaded bundle supplies the script;
    // replaces an earlier text of that name.
    void AddSingleText(std::string name, const platform::bundle::TextAsset& text);
    // Unloads every stored bundle with its assets and forgets the single texts.
    void UnloadAll();

private:
    std::optional<std::string> ReadFromBundles(std::string_view name);
    std::optional<std::string> ReadFromFiles(std::string_view name) const;
    // File mode: every file ReadFromFiles tries, in order.
    std::vector<std::string> FileCandidates(std::string_view name) const;

    bool beZip;
    std::vector<std::string> searchPaths;
    std::map<std::string, platform::Handle<platform::bundle::AssetBundle>, std::less<>> zipMap;
    std::map<std::string, std::string, std::less<>> singleBufferMap;
};

}  // namespace Corvix

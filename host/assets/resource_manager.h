#pragma once
// The asset bundle manager: loads bundles on demand with their dependencies, keeps one reference count
// per bundle file name, hands loaded assets to Lua functions or host callbacks, and unloads bundles when
// their count falls to zero.
//
// Bundles are keyed by file name alone: "ui/Login" and "UI/login.qab" are the same entry "login.qab";
// the directory only decides where the file is looked for (Util::GetFinalPath: hot-update folder, data
// folder, built-in content). Bundle and asset names come from scripts and lists: an unsafe name (see
// platform::IsSafeRelativePath) is refused with a warning, like an empty one, and no callback runs.
// Built-in bundles that are not plain files are read through a web request, which fails (a failed load)
// after AppConst::DDOWNLOAD_TIMEOUT seconds or past AppConst::DOWNLOAD_MAX_BYTES bytes.
// Main thread only; loads run as routines on this component and every callback runs on the main thread,
// in request order.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/startup/base.h"
#include "host/startup/bundle_names.h"
#include "platform/bundle/bundle.h"
#include "platform/lua/reference.h"
#include "platform/ui/resources.h"

namespace Corvix {

// One loaded bundle and its number of holders.
struct AssetBundleInfo {
    platform::Handle<platform::bundle::AssetBundle> m_AssetBundle;
    std::int32_t m_ReferencedCount = 1;
};

// Assets in the order of the names asked for; an asset that is not there is an empty handle.
using AssetList = std::vector<platform::Handle<platform::Object>>;
using AssetsCallback = std::function<void(const AssetList&)>;
using BundleCallback = std::function<void(platform::Handle<platform::bundle::AssetBundle>)>;

// One request waiting for a load under way.
struct LoadAssetRequest {
    platform::bundle::AssetType assetType = platform::bundle::AssetType::Template;
    std::vector<std::string> assetNames;
    platform::lua::Function luaFunc;
    AssetsCallback sharpFunc;
    BundleCallback sharpBundleFunc;
};

class ResourceManager : public Manager {
public:
    // The entry of a bundle that counts as loaded: it is stored and so is every recorded dependency.
    // nullptr otherwise.
    const AssetBundleInfo* GetLoadedAssetBundle(std::string_view fileName) const;

    // Reads the manifest asset of the main bundle `manifestName` once, then calls initOK (at once when the
    // manifest is known already; also when it could not be read, after the error report).
    void Initialize(std::string manifestName, std::function<void()> initOK);

    // Bundle request: `action(bundle)` and `func({})` once the bundle is loaded; does not change the
    // count. A bundle that cannot be loaded drops the waiting requests with an error line.
    void LoadAssetBundle(std::string abName, BundleCallback action, platform::lua::Function func,
                         std::string manifestName = std::string(kDefaultManifest));

    // A copy of the template under `parent` (anchored at (0, 0) when it has a UI element), with a behaviour
    // bridge for `luaTable` when one is given, then func(copy). A missing template is logged; nothing is
    // created.
    void LoadUIPrefab(std::string abName, std::string assetName, platform::SceneObject* parent,
                      platform::lua::Table luaTable, platform::lua::Function func,
                      std::string manifestName = std::string(kDefaultManifest),
                      bool resumeUpdateEnable = false);
    // func(template) (nil when it is missing).
    void LoadUIPrefab(std::string abName, std::string assetName, platform::lua::Function func,
                      std::string manifestName = std::string(kDefaultManifest));

    // Templates, delivered as a list to the callback or Lua function.
    void LoadPrefab(std::string abName, std::string assetName, AssetsCallback func,
                    std::string manifestName = std::string(kDefaultManifest));
    void LoadPrefab(std::string abName, std::vector<std::string> assetNames, AssetsCallback func,
                    std::string manifestName = std::string(kDefaultManifest));
    void LoadPrefab(std::string abName, std::vector<std::string> assetNames, platform::lua::Function func,
                    std::string manifestName = std::string(kDefaultManifest));
    void LoadSpriteAtlas(std::string abName, std::string assetName, AssetsCallback func,
                         std::string manifestName = std::string(kDefaultManifest));
    void LoadMaterial(std::string abName, std::string assetName, AssetsCallback func,
                      std::string manifestName = std::string(kDefaultManifest));
    void LoadSprites(std::string packName, std::vector<std::string> spNames, platform::lua::Function func,
                     std::string manifestName = std::string(kDefaultManifest));
    void LoadTextAssets(std::string packName, std::vector<std::string> txtNames, platform::lua::Function func,
                        std::string manifestName = std::string(kDefaultManifest));
    void LoadTextAssets(std::string packName, std::vector<std::string> txtNames, AssetsCallback func,
                        std::string manifestName = std::string(kDefaultManifest));
    // func(the asset, or nil when it is missing); func is kept by the caller, not released here.
    void LoadSprite(std::string packName, std::string spName, platform::lua::Function func,
                    std::string manifestName = std::string(kDefaultManifest));
    void LoadAudioClip(std::string packName, std::string spName, platform::lua::Function func,
                       std::string manifestName = std::string(kDefaultManifest));
    void LoadTexture(std::string packName, std::string spName, platform::lua::Function func,
                     std::string manifestName = std::string(kDefaultManifest));
    void LoadFont(std::string packName, std::string spName, platform::lua::Function func,
                  std::string manifestName = std::string(kDefaultManifest));

    // Reads an image file ("file:///" + fileName when `external`, else the address as given), optionally
    // Base64 text, into a new texture and calls func(texture). A read or decode failure is a warning line
    // and calls nothing.
    void LoadLocalSpriteSync(std::string fileName, platform::lua::Function func, bool b64_coding,
                             bool external = true);
    // Copies `file_url` to `external_url` once (nothing when the target exists), then appends each line of
    // `append_content`. An unsafe path, a missing source or a failed read writes nothing (warning line).
    void ExtractFile(std::string file_url, std::string external_url, std::vector<std::string> append_content);

    // Lowers the bundle's count by decCount; at 0 or below, with no request waiting, unloads it (with its
    // loaded objects when isThorough) and then each recorded dependency by 1.
    void UnloadAssetBundle(std::string abName, std::string manifestName, bool isThorough, int decCount);
    // Forgets every recorded dependency, then unloads the bundle whatever its count. False when it was
    // not loaded.
    bool UnloadBundle(std::string bundleName, std::string manifestName = std::string(kDefaultManifest));
    // Unloads by 1 every loaded bundle whose file name starts with "lua".
    void UnloadLuaBundle();
    // Unloads the default manifest bundle and forgets every manifest and dependency.
    void UnloadMainfest();
    // Unloads that manifest bundle and forgets that manifest.
    void UnloadMainfest(std::string manifestName);
    // Unloads every loaded bundle and forgets every load and request; manifests stay known.
    void UnloadAll(bool unloadAllLoadedObjects);
    // Scripts' log hook: does nothing.
    void Log(std::string msg) { (void)msg; }

    static void Describe(platform::reflect::ClassBuilder<ResourceManager>& c);

protected:
    // From its start the manager hears the UI's requests for atlases no loaded object supplies; it only
    // logs them ("onAtlasRequested: " + tag) and supplies none.
    void OnStart() override;
    void OnDestroy() override;

private:
    void LoadAsset(platform::bundle::AssetType type, std::string path, std::vector<std::string> names,
                   std::string manifestName, AssetsCallback sharpFunc, platform::lua::Function luaFunc,
                   bool mainBundle);
    void LoadSingle(platform::bundle::AssetType type, std::string path, std::string name,
                    platform::lua::Function func, std::string manifestName);
    AssetList LoadNamed(const platform::Handle<platform::bundle::AssetBundle>& bundle,
                        platform::bundle::AssetType type, const std::vector<std::string>& names);
    platform::Routine OnLoadAsset(BundleName name, bool mainBundle, std::string manifestName);
    platform::Routine OnLoadBundleRequest(BundleName name, std::string manifestName);
    platform::Routine OnLoadAssetBundle(std::string directory, std::string file, bool mainBundle,
                                        std::string manifestName);
    platform::Routine LoadLocalSpriteRun(std::string fileName, platform::lua::Function func, bool b64_coding,
                                         bool external);
    platform::Routine ExtractFileRun(std::string file_url, std::string external_url,
                                     std::vector<std::string> append_content);
    bool UnloadAssetBundleInternal(const std::string& file, bool isThorough, int decCount);
    void ForgetManifest(std::string file);

    std::map<std::string, platform::Handle<platform::bundle::BundleManifest>, std::less<>>
        m_AssetBundleManifests;
    std::map<std::string, std::vector<std::string>, std::less<>> m_AllManifests;
    std::map<std::string, std::vector<std::string>, std::less<>> m_Dependencies;
    std::map<std::string, AssetBundleInfo, std::less<>> m_LoadedAssetBundles;
    std::map<std::string, std::vector<LoadAssetRequest>, std::less<>> m_LoadRequests;
    std::set<std::string, std::less<>> m_assetLoadings;
    std::optional<platform::ui::SpriteAtlas::ListenerId> m_atlasRequests;
};

}  // namespace Corvix

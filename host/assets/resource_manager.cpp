/*
 * Opens asset bundles on demand, hands their assets to C++ or Lua callbacks and closes bundles by
 * reference count. LoadAsset answers at once when the bundle and its recorded dependencies are
 * open; otherwise the request waits in m_LoadRequests, and the first one for a bundle starts the
 * routine that opens it and serves the list. m_assetLoadings keeps two routines from opening one
 * bundle at the same time, and m_Dependencies records whose counts a bundle gives back when it
 * closes. Initialize must bring in a manifest before ordinary bundles can load, because their
 * dependencies are read from it.
 */
#include "host/assets/resource_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "host/diag/log_writer.h"
#include "host/script/lua_behaviour.h"
#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/bundle/template.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"
#include "platform/web/web_request.h"

namespace Corvix {

namespace {

namespace bundle = platform::bundle;
using platform::Handle;
using platform::NextFrame;
using platform::Routine;
using platform::reflect::Value;

constexpr std::string_view kLoadError = "OnLoadAsset--->>>";
constexpr std::string_view kLoadErrorEvent = "OnLoadAssetError";
// UnloadLuaBundle compares this with the start of the bundle's file name: "lua_main.qab" fits,
// "ui_lua.qab" does not.
constexpr std::string_view kScriptBundlePrefix = "lua";

// A list of assets as the one argument a Lua function receives.
Value ToScriptList(const AssetList& assets) {
    // A missing asset keeps its place as an empty value, so a script can match entries to names by
    // position: for the names a and b with only b found, the list is an empty value, then b.
    Value::List list;
    list.reserve(assets.size());
    for (const auto& asset : assets) list.emplace_back(asset ? Value(asset) : Value());
    return Value(std::move(list));
}

// Calls a one-shot Lua function with the list and lets it go.
void CallOnce(platform::lua::Function& func, const AssetList& assets) {
    if (!func) return;
    const Value arg = ToScriptList(assets);
    if (auto result = func.CallList({&arg, 1}); !result) Util::LogError(result.Failure().Text());
    func.Release();
    // Clearing the variable as well makes a second CallOnce on it stop at the first check instead
    // of calling a released function.
    func = {};
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // A temporary file renamed into place: a kill mid-write never leaves a half file that looks extracted.
    const std::string temp = path + ".tmp";
    {
        // The inner block sets the stream's lifetime: leaving it flushes and closes the file
        // before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

}  // namespace

// --- names

const AssetBundleInfo* ResourceManager::GetLoadedAssetBundle(std::string_view fileName) const {
    // An entry whose recorded dependencies are not all open is reported as not loaded: if A needs
    // B and C, and C is gone, the answer for A is null although its own entry still exists. Only
    // direct dependencies are checked, and a bundle without a record needs just its entry. The
    // pointer leads into the map, so it must not be kept past an erase.
    const auto it = m_LoadedAssetBundles.find(fileName);
    if (it == m_LoadedAssetBundles.end()) return nullptr;
    if (const auto deps = m_Dependencies.find(fileName); deps != m_Dependencies.end()) {
        for (const std::string& dep : deps->second)
            if (!dep.empty() && !m_LoadedAssetBundles.contains(dep)) return nullptr;
    }
    return &it->second;
}

// --- manifests

void ResourceManager::Initialize(std::string manifestName, std::function<void()> initOK) {
    const auto name = GetRealBundleName(manifestName, true);
    if (!name || name->file.empty()) {
        Util::LogError("no manifest bundle named \"" + manifestName + "\"");
        // The callback runs on this failure too, so a caller waiting for it goes on without a
        // manifest.
        if (initOK) initOK();
        return;
    }
    const std::string file = name->file;
    // Both maps are filled together by the callback below, so finding the name in both means an
    // earlier call has finished.
    if (m_AssetBundleManifests.contains(file) && m_AllManifests.contains(file)) {
        if (initOK) initOK();
        return;
    }
    // Runs as an ordinary LoadAsset callback. It files the manifest and its list of bundle names
    // under the bundle's file name, then calls initOK whether or not a manifest was found.
    auto delivered = [this, file, initOK = std::move(initOK)](const AssetList& assets) {
        auto manifest =
            assets.empty() ? Handle<bundle::BundleManifest>() : assets.front().Cast<bundle::BundleManifest>();
        if (manifest && !m_AssetBundleManifests.contains(file)) {
            m_AssetBundleManifests[file] = manifest;
            m_AllManifests[file] = manifest->GetAllAssetBundles();
            // The manifest asset outlives its bundle, which is not needed any more.
            if (auto it = m_LoadedAssetBundles.find(file); it != m_LoadedAssetBundles.end()) {
                if (it->second.m_AssetBundle) it->second.m_AssetBundle->Unload(false);
                m_LoadedAssetBundles.erase(it);
            }
        } else if (!manifest) {
            Util::LogError("bundle " + file + " holds no " + std::string(bundle::kManifestAsset));
        }
        if (initOK) initOK();
    };
    // The last argument marks a main bundle: its dependencies are not looked up, since the
    // manifest that would list them is the very thing being loaded.
    LoadAsset(bundle::AssetType::Manifest, manifestName, {std::string(bundle::kManifestAsset)}, manifestName,
              std::move(delivered), {}, true);
}

// --- asset requests

void ResourceManager::LoadAsset(bundle::AssetType type, std::string path, std::vector<std::string> names,
                                std::string manifestName, AssetsCallback sharpFunc,
                                platform::lua::Function luaFunc, bool mainBundle) {
    const auto name = GetRealBundleName(path, mainBundle);
    if (!name || name->file.empty()) return;
    // One refused name drops the whole request without a callback. Empty names pass, and LoadNamed
    // answers them with an empty handle.
    for (const std::string& asset : names) {
        if (!asset.empty() && !platform::IsSafeRelativePath(asset)) {
            Util::LogWarning("refused asset name \"" + asset + "\" in " + name->file);
            return;
        }
    }
    if (GetLoadedAssetBundle(name->file)) {
        // The count is raised before the callbacks run, so an unload made inside one takes back
        // this request's share and not another holder's. That unload may also erase the entry, so
        // info must not be used after the callbacks.
        AssetBundleInfo& info = m_LoadedAssetBundles.find(name->file)->second;
        ++info.m_ReferencedCount;
        const AssetList assets = LoadNamed(info.m_AssetBundle, type, names);
        if (sharpFunc) sharpFunc(assets);
        CallOnce(luaFunc, assets);
        return;
    }
    auto [it, created] = m_LoadRequests.try_emplace(name->file);
    // Queued before the routine starts, because the routine takes its work from this list. Only
    // the request that created the list starts a routine: three requests in a row for one closed
    // bundle make one routine with three entries to serve.
    it->second.push_back({type, std::move(names), std::move(luaFunc), std::move(sharpFunc), nullptr});
    if (created) StartRoutine(OnLoadAsset(*name, mainBundle, std::move(manifestName)));
}

AssetList ResourceManager::LoadNamed(const Handle<bundle::AssetBundle>& bundle, bundle::AssetType type,
                                     const std::vector<std::string>& names) {
    // The result has one entry per name, in the same order, with an empty handle for an empty name
    // or a bundle that is not open. Callers rely on that to pair assets with names.
    AssetList assets;
    assets.reserve(names.size());
    for (const std::string& asset : names)
        assets.push_back(bundle && !asset.empty() ? bundle->LoadAsset(asset, type)
                                                  : Handle<platform::Object>());
    return assets;
}

Routine ResourceManager::OnLoadAsset(BundleName name, bool mainBundle, std::string manifestName) {
    // Has to be read before the wait, because OnLoadAssetBundle puts the name into m_assetLoadings
    // itself. It tells whether this routine does the opening or only waits for another one, which
    // decides the count correction below.
    const bool openedByOther = m_assetLoadings.contains(name.file);
    co_await OnLoadAssetBundle(name.directory, name.file, mainBundle, manifestName);
    // Also taken when the bundle opened but one of its dependencies did not. The waiting requests
    // end without a callback, and as their list is erased before the event goes out, a request
    // made by its handler starts a fresh load.
    if (!GetLoadedAssetBundle(name.file)) {
        m_LoadRequests.erase(name.file);
        const std::string where = name.file + " at " + name.directory;
        Util::LogError(std::string(kLoadError) + where);
        OnMessage(kLoadErrorEvent, where);
        co_return;
    }
    // Opening the bundle added a count of 1, and each request adds its own in the loop, so the
    // opener's 1 is taken back: two waiting requests give 1 - 1 + 2 = 2. If another routine opened
    // it as a dependency, that 1 belongs to the bundle depending on it and stays, giving 1 + 2 =
    // 3.
    if (!openedByOther) --m_LoadedAssetBundles.find(name.file)->second.m_ReferencedCount;
    // The list is looked up again for every request: a callback may add to it or drop the bundle.
    for (std::size_t i = 0;; ++i) {
        auto list = m_LoadRequests.find(name.file);
        if (list == m_LoadRequests.end() || i >= list->second.size()) break;
        // Moved out before any callback runs, because a callback may grow the vector or erase the
        // list, and a reference into it would dangle. The blank left behind keeps the indexes of
        // later requests in place.
        LoadAssetRequest request = std::move(list->second[i]);
        list->second[i] = {};
        Handle<bundle::AssetBundle> loaded;
        if (auto info = m_LoadedAssetBundles.find(name.file); info != m_LoadedAssetBundles.end()) {
            // The same share that LoadAsset takes for a request it answers at once;
            // UnloadAssetBundle gives it back.
            ++info->second.m_ReferencedCount;
            loaded = info->second.m_AssetBundle;
        }
        // If an earlier callback dropped the bundle, loaded is empty, and the request still gets
        // its callback, with an empty handle for each name.
        const AssetList assets = LoadNamed(loaded, request.assetType, request.assetNames);
        if (request.sharpFunc) request.sharpFunc(assets);
        CallOnce(request.luaFunc, assets);
    }
    // The list stays until the last request is served, because UnloadAssetBundleInternal leaves a
    // bundle open while a list for it exists. Once it is gone, the next request that has to wait
    // starts a new routine.
    m_LoadRequests.erase(name.file);
}

// Opens one bundle after its dependencies and reports through shared state only: success is an
// entry in m_LoadedAssetBundles with 1 added to its count, failure is a log line. Callers
// therefore ask GetLoadedAssetBundle after waiting. A call that finds the name in m_assetLoadings
// waits frame by frame for the other routine and adds no count.
Routine ResourceManager::OnLoadAssetBundle(std::string directory, std::string file, bool mainBundle,
                                           std::string manifestName) {
    if (m_assetLoadings.contains(file)) {
        while (m_assetLoadings.contains(file)) co_await NextFrame{};
        co_return;
    }
    // Entered before this routine first waits, so a second one for the same file sees it. Each
    // exit below must take the name out again, or routines waiting for it would keep looping.
    m_assetLoadings.insert(file);
    // GetFinalPath sets this, and it decides below between opening a file and sending a web
    // request.
    bool local = false;
    const std::string url = Util::GetFinalPath(directory + file, true, local);
    if (!mainBundle) {
        const auto manifest = m_AssetBundleManifests.find(manifestName);
        // Without the manifest the dependencies are unknown, so the load stops here. Initialize
        // must have delivered this manifest first.
        if (manifest == m_AssetBundleManifests.end() || !manifest->second) {
            Util::LogError("manifest " + manifestName + " is not initialised; cannot load " + file);
            m_assetLoadings.erase(file);
            co_return;
        }
        const std::vector<std::string> deps = manifest->second->GetAllDependencies(file);
        if (!deps.empty()) {
            // Recorded before the dependencies are opened, so GetLoadedAssetBundle treats this
            // bundle as not loaded until each of them is in. UnloadAssetBundle later walks the
            // same list to give their counts back.
            m_Dependencies[file] = deps;
            for (const std::string& dep : deps) {
                if (dep.empty()) continue;
                while (m_assetLoadings.contains(dep)) co_await NextFrame{};
                // Either way the dependency gains one count on behalf of this bundle. If A and B
                // both need C, loading A leaves C at 1 and loading B makes it 2, so unloading A
                // alone keeps C open.
                if (auto it = m_LoadedAssetBundles.find(dep); it != m_LoadedAssetBundles.end())
                    ++it->second.m_ReferencedCount;
                else
                    co_await OnLoadAssetBundle(directory, dep, false, manifestName);
            }
        }
    }
    if (auto it = m_LoadedAssetBundles.find(file);
        it != m_LoadedAssetBundles.end() && it->second.m_AssetBundle) {
        // Still open from an earlier load whose dependencies went away: opening it twice would leave the
        // first copy without an owner. The earlier holders keep their counts; this load adds its own 1.
        ++it->second.m_ReferencedCount;
        m_assetLoadings.erase(file);
        co_return;
    }
    // Stays empty on each failure below, and then no entry is made.
    Handle<bundle::AssetBundle> opened;
    if (url.empty()) {
        Util::LogError("no readable path for bundle " + directory + file);
    } else if (local) {
        opened = bundle::AssetBundle::OpenFromFile(url);
    } else {
        // The timeout is rounded up and kept at 1 or more: a setting of 0.3 gives 1 instead of 0,
        // and 2.5 gives 3.
        auto request = platform::web::WebRequest::Get(url);
        // A server that stalls, trickles or sends without end would otherwise keep the name in
        // m_assetLoadings for good, and every later request for it would wait behind it.
        request->SetTimeout(std::max(1, int(std::ceil(AppConst::DDOWNLOAD_TIMEOUT))));
        // Held at 0 or more before the cast to unsigned, where -1 would turn into
        // 18446744073709551615, in effect no limit at all.
        request->SetMaxBodyBytes(std::uint64_t(std::max(AppConst::DOWNLOAD_MAX_BYTES, 0)));
        request->Send();
        co_await *request;
        if (const auto error = request->Error(); !error.empty())
            Util::LogError(file + ":error:" + std::string(error));
        else
            opened = bundle::AssetBundle::OpenFromRequest(*request);
    }
    // The first count belongs to whoever asked for the opening: OnLoadAsset takes it back,
    // OnLoadBundleRequest leaves it standing, and for a dependency it is the share of the bundle
    // that needs it.
    if (opened) m_LoadedAssetBundles[file] = AssetBundleInfo{opened, 1};
    m_assetLoadings.erase(file);
}

// --- bundle requests

void ResourceManager::LoadAssetBundle(std::string abName, BundleCallback action, platform::lua::Function func,
                                      std::string manifestName) {
    const auto name = GetRealBundleName(abName, false);
    if (!name || name->file.empty()) return;
    auto [it, created] = m_LoadRequests.try_emplace(name->file);
    // The asset type has no effect, as no names go with the request. Unlike LoadAsset, this path
    // queues even when the bundle is open already; the routine then skips the opening.
    it->second.push_back({bundle::AssetType::Template, {}, std::move(func), nullptr, std::move(action)});
    if (created) StartRoutine(OnLoadBundleRequest(*name, std::move(manifestName)));
}

// Counting differs from OnLoadAsset: requests served here add nothing. A bundle opened by this
// routine keeps the opener's 1 however many callers were waiting, and one that was open before
// keeps the count it had.
Routine ResourceManager::OnLoadBundleRequest(BundleName name, std::string manifestName) {
    if (!GetLoadedAssetBundle(name.file)) {
        co_await OnLoadAssetBundle(name.directory, name.file, false, manifestName);
        if (!GetLoadedAssetBundle(name.file)) {
            m_LoadRequests.erase(name.file);
            Util::LogError(std::string(kLoadError) + name.file);
            co_return;
        }
    }
    for (std::size_t i = 0;; ++i) {
        auto list = m_LoadRequests.find(name.file);
        if (list == m_LoadRequests.end() || i >= list->second.size()) break;
        LoadAssetRequest request = std::move(list->second[i]);
        list->second[i] = {};
        Handle<bundle::AssetBundle> loaded;
        if (auto info = m_LoadedAssetBundles.find(name.file); info != m_LoadedAssetBundles.end())
            loaded = info->second.m_AssetBundle;
        if (request.sharpBundleFunc) request.sharpBundleFunc(loaded);
        // The Lua function gets an empty list; only the C++ callback is handed the bundle.
        CallOnce(request.luaFunc, {});
    }
    m_LoadRequests.erase(name.file);
}

// --- convenience loaders

void ResourceManager::LoadUIPrefab(std::string abName, std::string assetName, platform::SceneObject* parent,
                                   platform::lua::Table luaTable, platform::lua::Function func,
                                   std::string manifestName, bool resumeUpdateEnable) {
    // The load may finish many frames later, so the parent is held by a handle, not a raw pointer.
    // hasParent is kept beside it because an empty handle could mean either that no parent was
    // given or that it was destroyed in the meantime. Both names are copied, since the originals
    // are moved into LoadAsset below.
    auto place = [abName, assetName, parentHandle = Handle<platform::SceneObject>(parent),
                  hasParent = bool(parent), luaTable = std::move(luaTable), func = std::move(func),
                  resumeUpdateEnable](const AssetList& assets) {
        const auto prefab =
            assets.empty() ? Handle<bundle::Template>() : assets.front().Cast<bundle::Template>();
        if (!prefab) {
            Util::LogError("LoadUIPrefab: no template " + assetName + " in " + abName);
            return;
        }
        if (hasParent && !parentHandle) {
            Util::LogError("LoadUIPrefab: the parent of " + assetName + " was destroyed");
            return;
        }
        platform::SceneObject* copy = bundle::Instantiate(*prefab, parentHandle.Get());
        if (!copy) return;
        // Overrides the position that came with the template, so the copy sits at its anchor.
        if (auto* rect = copy->GetComponent<platform::ui::UiElement>()) rect->SetAnchoredPosition({0, 0});
        // Bound before func is called, so the script receives an object whose behaviour is already
        // attached. Unlike CallOnce, this callback does not release func.
        if (luaTable) AttachBehaviour(*copy, luaTable, resumeUpdateEnable);
        if (func) {
            if (auto result = func.Call(Handle<platform::Object>(copy)); !result)
                Util::LogError(result.Failure().Text());
        }
    };
    LoadAsset(bundle::AssetType::Template, std::move(abName), {std::move(assetName)}, std::move(manifestName),
              std::move(place), {}, false);
}

void ResourceManager::LoadUIPrefab(std::string abName, std::string assetName, platform::lua::Function func,
                                   std::string manifestName) {
    // Makes no copy, unlike the longer overload: the function gets the template itself, and
    // instantiating it is left to the caller.
    LoadSingle(bundle::AssetType::Template, std::move(abName), std::move(assetName), std::move(func),
               std::move(manifestName));
}

void ResourceManager::LoadPrefab(std::string abName, std::string assetName, AssetsCallback func,
                                 std::string manifestName) {
    // A single name travels as a list of one, so the callback still receives an AssetList and has
    // to take its first entry.
    LoadAsset(bundle::AssetType::Template, std::move(abName), {std::move(assetName)}, std::move(manifestName),
              std::move(func), {}, false);
}

void ResourceManager::LoadPrefab(std::string abName, std::vector<std::string> assetNames, AssetsCallback func,
                                 std::string manifestName) {
    LoadAsset(bundle::AssetType::Template, std::move(abName), std::move(assetNames), std::move(manifestName),
              std::move(func), {}, false);
}

void ResourceManager::LoadPrefab(std::string abName, std::vector<std::string> assetNames,
                                 platform::lua::Function func, std::string manifestName) {
    // Passed in the Lua slot, so CallOnce hands the function one list and releases it afterwards.
    LoadAsset(bundle::AssetType::Template, std::move(abName), std::move(assetNames), std::move(manifestName),
              {}, std::move(func), false);
}

void ResourceManager::LoadSpriteAtlas(std::string abName, std::string assetName, AssetsCallback func,
                                      std::string manifestName) {
    LoadAsset(bundle::AssetType::SpriteAtlas, std::move(abName), {std::move(assetName)},
              std::move(manifestName), std::move(func), {}, false);
}

void ResourceManager::LoadMaterial(std::string abName, std::string assetName, AssetsCallback func,
                                   std::string manifestName) {
    LoadAsset(bundle::AssetType::Material, std::move(abName), {std::move(assetName)}, std::move(manifestName),
              std::move(func), {}, false);
}

void ResourceManager::LoadSprites(std::string packName, std::vector<std::string> spNames,
                                  platform::lua::Function func, std::string manifestName) {
    // The function is called once with a list in the order of spNames and then released, whereas
    // LoadSprite passes the bare sprite and leaves its function alone.
    LoadAsset(bundle::AssetType::Sprite, std::move(packName), std::move(spNames), std::move(manifestName), {},
              std::move(func), false);
}

void ResourceManager::LoadTextAssets(std::string packName, std::vector<std::string> txtNames,
                                     platform::lua::Function func, std::string manifestName) {
    LoadAsset(bundle::AssetType::TextAsset, std::move(packName), std::move(txtNames), std::move(manifestName),
              {}, std::move(func), false);
}

void ResourceManager::LoadTextAssets(std::string packName, std::vector<std::string> txtNames,
                                     AssetsCallback func, std::string manifestName) {
    LoadAsset(bundle::AssetType::TextAsset, std::move(packName), std::move(txtNames), std::move(manifestName),
              std::move(func), {}, false);
}

// Wraps the Lua function in a C++ callback, so it receives the asset itself instead of a list of
// one, and an empty value when the asset is missing. Using the C++ slot also bypasses CallOnce,
// which would release the function.
void ResourceManager::LoadSingle(bundle::AssetType type, std::string path, std::string name,
                                 platform::lua::Function func, std::string manifestName) {
    // The function belongs to the caller: it is called, never released here.
    auto deliver = [func = std::move(func)](const AssetList& assets) {
        if (!func) return;
        const Value first = assets.empty() || !assets.front() ? Value() : Value(assets.front());
        if (auto result = func.CallList({&first, 1}); !result) Util::LogError(result.Failure().Text());
    };
    LoadAsset(type, std::move(path), {std::move(name)}, std::move(manifestName), std::move(deliver), {},
              false);
}

void ResourceManager::LoadSprite(std::string packName, std::string spName, platform::lua::Function func,
                                 std::string manifestName) {
    LoadSingle(bundle::AssetType::Sprite, std::move(packName), std::move(spName), std::move(func),
               std::move(manifestName));
}

void ResourceManager::LoadAudioClip(std::string packName, std::string spName, platform::lua::Function func,
                                    std::string manifestName) {
    LoadSingle(bundle::AssetType::AudioClip, std::move(packName), std::move(spName), std::move(func),
               std::move(manifestName));
}

void ResourceManager::LoadTexture(std::string packName, std::string spName, platform::lua::Function func,
                                  std::string manifestName) {
    LoadSingle(bundle::AssetType::Texture, std::move(packName), std::move(spName), std::move(func),
               std::move(manifestName));
}

void ResourceManager::LoadFont(std::string packName, std::string spName, platform::lua::Function func,
                               std::string manifestName) {
    LoadSingle(bundle::AssetType::Font, std::move(packName), std::move(spName), std::move(func),
               std::move(manifestName));
}

// --- files

void ResourceManager::LoadLocalSpriteSync(std::string fileName, platform::lua::Function func, bool b64_coding,
                                          bool external) {
    // Despite the name, the work is done in a routine that waits for a request, so callers must
    // not expect func to have run when this returns.
    StartRoutine(LoadLocalSpriteRun(std::move(fileName), std::move(func), b64_coding, external));
}

Routine ResourceManager::LoadLocalSpriteRun(std::string fileName, platform::lua::Function func,
                                            bool b64_coding, bool external) {
    const std::string url = external ? "file:///" + fileName : fileName;
    // A script names the file: it reads only where scripts may read.
    if (const auto local = platform::web::LocalPathOf(url);
        local && !Util::ScriptMayRead(*local, "ResourceManager.LoadLocalSpriteSync"))
        co_return;
    auto request = platform::web::WebRequest::Get(url);
    request->Send();
    co_await *request;
    // A failed load is only logged and func is not called, so a script gets no answer in that
    // case.
    if (const auto error = request->Error(); !error.empty()) {
        Util::LogWarning(std::string(error) + " loading " + fileName);
        co_return;
    }
    // The texture is named after the last part of the path, "a.png" for "pics/a.png". With
    // b64_coding the body is base64 text that is turned into image bytes before decoding;
    // otherwise the body is the image itself.
    const std::string textureName = std::filesystem::path(fileName).filename().string();
    const auto texture = b64_coding ? bundle::DecodeTexture(Util::base64_decode(request->Text()), textureName)
                                    : bundle::DecodeTexture(request->Bytes(), textureName);
    if (!texture) {
        Util::LogWarning("not an image loading " + fileName);
        co_return;
    }
    if (!func) co_return;
    if (auto result = func.Call(Handle<platform::Object>(texture)); !result)
        Util::LogError(result.Failure().Text());
    func.Release();
}

void ResourceManager::ExtractFile(std::string file_url, std::string external_url,
                                  std::vector<std::string> append_content) {
    // Both paths come from scripts.
    if (!platform::IsSafeFullPath(external_url) || !platform::IsSafeFullPath(file_url)) {
        Util::LogWarning("ExtractFile: refused path " + file_url + " -> " + external_url);
        return;
    }
    // An existing target ends the call before anything is written, so repeated calls neither
    // overwrite the file nor append the extra lines a second time.
    if (Util::FileExists(external_url)) return;
    StartRoutine(ExtractFileRun(std::move(file_url), std::move(external_url), std::move(append_content)));
}

Routine ResourceManager::ExtractFileRun(std::string file_url, std::string external_url,
                                        std::vector<std::string> append_content) {
    const std::filesystem::path target(external_url);
    std::error_code ec;
    // A failure here is not logged by itself; without the folder, the write or copy below fails
    // and logs.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    const std::string& platformName = platform::Application::Platform();
    // Packaged files on these platforms are usually not plain files on disk, so the source is
    // fetched as a URL. Elsewhere it is copied as a file.
    if (platformName == "Android" || platformName == "WebGL") {
        auto request = platform::web::WebRequest::Get(file_url);
        request->Send();
        co_await *request;
        // An error body written in place would pass for the extracted file from then on.
        if (const auto error = request->Error(); !error.empty()) {
            Util::LogWarning("ExtractFile: " + std::string(error));
            co_return;
        }
        if (!WriteBytes(external_url, request->Bytes())) {
            Util::LogWarning("ExtractFile: cannot write " + external_url);
            co_return;
        }
    } else {
        // A missing source ends the routine quietly, and append_content alone does not create the
        // target.
        if (!Util::FileExists(file_url)) co_return;
        std::filesystem::copy_file(file_url, target, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            Util::LogWarning("ExtractFile: cannot copy " + file_url + ": " + ec.message());
            co_return;
        }
    }
    if (append_content.empty()) co_return;
    // Binary mode keeps each line end a single "\n" on every platform: the lines "a" and "b" add
    // exactly 4 bytes.
    std::ofstream out(external_url, std::ios::binary | std::ios::app);
    for (const std::string& line : append_content) out << line << '\n';
    if (!out) Util::LogWarning("ExtractFile: cannot append to " + external_url);
}

// --- unloading

bool ResourceManager::UnloadAssetBundleInternal(const std::string& file, bool isThorough, int decCount) {
    // True is returned only when the bundle was closed by this call, which is the caller's sign to
    // give back the counts on its dependencies.
    if (!GetLoadedAssetBundle(file)) return false;
    const auto it = m_LoadedAssetBundles.find(file);
    it->second.m_ReferencedCount -= decCount;
    // With a count of 3, a decCount of 2 leaves the bundle open at 1, and a further 1 closes it.
    // Even at 0 it stays open while requests are listed for it, since their routine still has to
    // read from it.
    if (it->second.m_ReferencedCount > 0 || m_LoadRequests.contains(file)) return false;
    if (it->second.m_AssetBundle) it->second.m_AssetBundle->Unload(isThorough);
    m_LoadedAssetBundles.erase(it);
    return true;
}

void ResourceManager::UnloadAssetBundle(std::string abName, std::string manifestName, bool isThorough,
                                        int decCount) {
    // A bundle name equal to the manifest name is resolved as a main bundle.
    const auto name = GetRealBundleName(abName, abName == manifestName);
    if (!name || name->file.empty()) return;
    if (!UnloadAssetBundleInternal(name->file, isThorough, decCount)) return;
    const auto deps = m_Dependencies.find(name->file);
    if (deps == m_Dependencies.end()) return;
    // Taken out of the map before the recursion, which erases from m_Dependencies itself. Each
    // dependency gives back 1 whatever decCount was, matching the one count it gained when this
    // bundle loaded, and the recursion goes deeper only through bundles that closed.
    const std::vector<std::string> recorded = std::move(deps->second);
    m_Dependencies.erase(deps);
    for (const std::string& dep : recorded) UnloadAssetBundle(dep, manifestName, isThorough, 1);
}

bool ResourceManager::UnloadBundle(std::string bundleName, std::string manifestName) {
    m_Dependencies.clear();
    const auto name = GetRealBundleName(bundleName, false);
    if (!name || name->file.empty()) return false;
    const auto it = m_LoadedAssetBundles.find(name->file);
    if (it == m_LoadedAssetBundles.end()) return false;
    // Discards the shares of all other holders: the unload below takes the count to -1, so the
    // bundle closes unless requests are still listed for it. The result true means the bundle was
    // found.
    it->second.m_ReferencedCount = 0;
    UnloadAssetBundle(std::move(bundleName), std::move(manifestName), false, 1);
    return true;
}

void ResourceManager::UnloadLuaBundle() {
    // The names are collected first because UnloadAssetBundle erases entries, its dependencies'
    // included, from the map this loop walks.
    std::vector<std::string> names;
    for (const auto& [file, info] : m_LoadedAssetBundles)
        if (file.starts_with(kScriptBundlePrefix)) names.push_back(file);
    for (const std::string& file : names) UnloadAssetBundle(file, std::string(kDefaultManifest), false, 1);
}

// The name has to be a copy: UnloadMainfest passes the key of the very entry erased here, and the
// name is needed once more for m_AllManifests.
void ResourceManager::ForgetManifest(std::string file) {
    // The manifest asset is this manager's alone once its bundle is unloaded.
    if (auto it = m_AssetBundleManifests.find(file); it != m_AssetBundleManifests.end()) {
        bundle::Asset::Destroy(it->second);
        m_AssetBundleManifests.erase(it);
    }
    m_AllManifests.erase(file);
}

void ResourceManager::UnloadMainfest() {
    const std::string manifest(kDefaultManifest);
    // Initialize normally closed this bundle once the manifest was read; this covers one that is
    // still open.
    UnloadAssetBundle(manifest, manifest, false, 1);
    m_Dependencies.clear();
    while (!m_AssetBundleManifests.empty()) ForgetManifest(m_AssetBundleManifests.begin()->first);
    m_AllManifests.clear();
}

void ResourceManager::UnloadMainfest(std::string manifestName) {
    UnloadAssetBundle(manifestName, manifestName, false, 1);
    // Bundles that are open stay open, but loading a closed one under this manifest needs another
    // Initialize first.
    if (const auto name = GetRealBundleName(manifestName, true)) ForgetManifest(name->file);
}

void ResourceManager::UnloadAll(bool unloadAllLoadedObjects) {
    // Closes the bundles whatever their counts. Requests still waiting are dropped without a
    // callback, and a routine in the middle of serving its list stops when it finds the list gone.
    for (auto& [file, info] : m_LoadedAssetBundles)
        if (info.m_AssetBundle) info.m_AssetBundle->Unload(unloadAllLoadedObjects);
    m_Dependencies.clear();
    m_LoadRequests.clear();
    m_assetLoadings.clear();
    m_LoadedAssetBundles.clear();
}

// --- script surface

void ResourceManager::OnStart() {
    // The kept registration guards against a second listener if OnStart runs again, and OnDestroy
    // needs it to remove the listener. The listener only logs the requested tag; it supplies no
    // atlas.
    if (!m_atlasRequests)
        m_atlasRequests = platform::ui::SpriteAtlas::AddRequestListener(
            [](const std::string& tag, const platform::ui::SpriteAtlas::Supply&) {
                LogWriter::LuaPrint("onAtlasRequested: " + tag);
            });
}

void ResourceManager::OnDestroy() {
    if (m_atlasRequests) platform::ui::SpriteAtlas::RemoveRequestListener(*m_atlasRequests);
    m_atlasRequests.reset();
}

void ResourceManager::Describe(platform::reflect::ClassBuilder<ResourceManager>& c) {
    using platform::reflect::Defaults;
    using platform::reflect::Select;
    using Self = ResourceManager;
    using Fn = platform::lua::Function;
    using Names = std::vector<std::string>;
    // Used as the default for a trailing manifest name, so a script may call LoadSprite with pack,
    // sprite and function only. Select picks one overload by its signature where a name has
    // several.
    const std::string manifest(kDefaultManifest);
    c.Name("Corvix.ResourceManager")
        .Base<Manager>()
        .Method("Initialize", &Self::Initialize)
        .Method("UnloadMainfest", Select<void()>(&Self::UnloadMainfest))
        .Method("UnloadMainfest", Select<void(std::string)>(&Self::UnloadMainfest))
        .Method("UnloadLuaBundle", &Self::UnloadLuaBundle)
        .Method("UnloadBundle", &Self::UnloadBundle, Defaults(manifest))
        .Method("ExtractFile", &Self::ExtractFile)
        .Method("LoadUIPrefab",
                Select<void(std::string, std::string, platform::SceneObject*, platform::lua::Table, Fn,
                            std::string, bool)>(&Self::LoadUIPrefab),
                Defaults(manifest, false))
        .Method("LoadUIPrefab", Select<void(std::string, std::string, Fn, std::string)>(&Self::LoadUIPrefab),
                Defaults(manifest))
        .Method("LoadSpriteAtlas", &Self::LoadSpriteAtlas, Defaults(manifest))
        .Method("LoadMaterial", &Self::LoadMaterial, Defaults(manifest))
        // Lua-function forms first: on an even fit the first registered overload wins.
        .Method("LoadPrefab", Select<void(std::string, Names, Fn, std::string)>(&Self::LoadPrefab),
                Defaults(manifest))
        .Method("LoadPrefab",
                Select<void(std::string, std::string, AssetsCallback, std::string)>(&Self::LoadPrefab),
                Defaults(manifest))
        .Method("LoadPrefab",
                Select<void(std::string, Names, AssetsCallback, std::string)>(&Self::LoadPrefab),
                Defaults(manifest))
        .Method("LoadSprites", &Self::LoadSprites, Defaults(manifest))
        .Method("LoadTextAssets", Select<void(std::string, Names, Fn, std::string)>(&Self::LoadTextAssets),
                Defaults(manifest))
        .Method("LoadTextAssets",
                Select<void(std::string, Names, AssetsCallback, std::string)>(&Self::LoadTextAssets),
                Defaults(manifest))
        .Method("LoadSprite", &Self::LoadSprite, Defaults(manifest))
        .Method("LoadLocalSpriteSync", &Self::LoadLocalSpriteSync, Defaults(true))
        .Method("LoadAudioClip", &Self::LoadAudioClip, Defaults(manifest))
        .Method("LoadTexture", &Self::LoadTexture, Defaults(manifest))
        .Method("LoadFont", &Self::LoadFont, Defaults(manifest))
        .Method("LoadAssetBundle", &Self::LoadAssetBundle, Defaults(manifest))
        .Method("UnloadAssetBundle", &Self::UnloadAssetBundle)
        .Method("UnloadAll", &Self::UnloadAll)
        .Method("Log", &Self::Log);
}

}  // namespace Corvix

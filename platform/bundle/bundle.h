#pragma once
// Asset bundles (".qab"): zip archives holding an index of named, typed assets and their payloads.
//
// Bundles and the assets loaded from them are engine objects owned by this library's store and reached
// through handles. Everything here runs on the main thread.
//
// Archive layout: the entry "corvix-index.json" ({"format": "corvix-bundle", "version": 1, "assets":
// [{"name", "type", "entry"}...]}) and one payload entry per asset. Payloads: images (PNG, JPEG) for
// textures, sounds (WAV, OGG) for audio clips, font files, raw bytes for text, shader source, and JSON
// documents for skeleton data, sprites, atlases, materials, templates and the manifest.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/assets.h"
#include "platform/bundle/manifest.h"

namespace platform::web {
class WebRequest;
}

namespace platform::bundle {

inline constexpr std::string_view kIndexEntry = "corvix-index.json";
inline constexpr int kIndexVersion = 1;
// The main bundle's manifest asset.
inline constexpr std::string_view kManifestAsset = "AssetBundleManifest";

// Checks a shader's program text: nothing when it builds, else the compiler's reason.
using ShaderCheck = std::function<std::optional<std::string>(std::string_view source)>;
// Sets the check every shader a bundle loads must pass; an empty one (the default) takes every program
// text as it is. The renderer sets it while it runs, since only a GL context can compile.
void SetShaderCheck(ShaderCheck check);

class AssetBundle final : public Object {
public:
    ~AssetBundle() override;

    // Opens a bundle file. Empty handle, one error line and the reason in *error when the file is
    // missing, is not a zip archive or carries no valid index.
    static Handle<AssetBundle> OpenFromFile(const std::filesystem::path& path, std::string* error = nullptr);
    // Same, from the bytes of a bundle (kept by the bundle while it is open).
    static Handle<AssetBundle> OpenFromBytes(std::vector<std::uint8_t> bytes, std::string name = "memory",
                                             std::string* error = nullptr);
    // Same, from the body of a finished web request. Empty handle and an error line when the request is not
    // done or failed (its error text is part of the reason).
    static Handle<AssetBundle> OpenFromRequest(const web::WebRequest& request, std::string* error = nullptr);

    // The open bundle whose file name (last part of its path, name or URL, query left out) is `fileName`;
    // empty when none is open.
    static Handle<AssetBundle> FindOpen(std::string_view fileName);
    // This bundle's file name: "common.qab" for "/content/common.qab" or "http://host/common.qab?v=2".
    std::string FileName() const;

    // Names of the assets in the index, in index order.
    std::vector<std::string> GetAllAssetNames() const;
    // Whether the index lists the asset (sprites inside atlases are not listed).
    bool Contains(std::string_view name, AssetType type) const;

    // The named asset of that type, loaded once and kept (the same object on every call); its class is
    // the one assets.h names for the type. A sprite that the index does not list is looked for in the
    // bundle's atlases, in index order. A shader is registered for Shader::Find as it loads (every shader
    // of a bundle loads as the bundle opens); one whose property declarations are malformed or whose
    // program fails the shader check does not load and is not registered. A material loads the shader it
    // names from this bundle first, then finds it by name. Empty handle when the bundle has no such asset;
    // empty handle and an error line (naming the bundle, the type and the asset) when its payload does not
    // decode.
    Handle<Object> LoadAsset(std::string_view name, AssetType type);
    template <class T>
    Handle<T> Load(std::string_view name, AssetType type) {
        return LoadAsset(name, type).Cast<T>();
    }
    // Every asset of that type, in index order; those that do not decode are left out (and logged).
    std::vector<Handle<Object>> LoadAllAssets(AssetType type);

    // Closes the bundle and destroys it; with unloadAllLoadedObjects every asset loaded from it is destroyed
    // too, otherwise they stay usable. Every handle to the bundle reads empty afterwards.
    void Unload(bool unloadAllLoadedObjects);
    // Unloads every open bundle.
    static void UnloadAllAssetBundles(bool unloadAllLoadedObjects);

    struct Impl;

private:
    explicit AssetBundle(std::unique_ptr<Impl> impl);
    // Reads the index of an archive that opened (or reports impl->failure) and hands the bundle to the store.
    static Handle<AssetBundle> Open(std::unique_ptr<Impl> impl, std::string* error);
    Handle<Object> LoadSpriteFromAtlases(std::string_view name);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::bundle

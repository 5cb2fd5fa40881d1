#pragma once
// The asset objects that bundles hand out. Textures, sprites, atlases, shaders, materials and fonts are the
// UI library's types, skeleton data the skeleton runtime's and audio clips the audio library's; text
// assets, templates and the manifest are this library's own kinds (Asset below). Every asset is owned by the
// asset store of this library; callers keep Handle<T>. Assets loaded from a bundle are destroyed with it when
// the bundle is unloaded with its objects, and survive it otherwise (until Destroy).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/object.h"
#include "platform/skeleton/skeleton.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace platform::bundle {

// The classes of the graphics and sound asset types, as bundles and the decode operations hand them out.
using audio::AudioClip;
using skeleton::SkeletonData;
using ui::Font;
using ui::Material;
using ui::Shader;
using ui::Sprite;
using ui::SpriteAtlas;
using ui::Texture;

enum class AssetType : std::uint8_t {
    Template,
    Sprite,
    SpriteAtlas,
    Texture,
    Material,
    Shader,
    TextAsset,
    AudioClip,
    Font,
    SkeletonData,
    Manifest,
};

// The index name of a type: "template", "sprite", "sprite_atlas", "texture", "material", "shader", "text",
// "audio_clip", "font", "skeleton_data", "manifest".
std::string_view ToString(AssetType type);
// The type of an index name, or nothing for an unknown one.
std::optional<AssetType> ParseAssetType(std::string_view text);

class Asset : public Object {
public:
    AssetType Type() const { return type_; }
    // Destroys an asset of this library's store (any type: loaded from a bundle or decoded) at once;
    // every handle to it reads empty afterwards. Empty handles and other objects are ignored.
    static void Destroy(Handle<Object> asset);

protected:
    Asset(AssetType type, std::string name) : Object(std::move(name)), type_(type) {}

private:
    AssetType type_;
};

// Raw bytes with a text view, for scripts, configuration and other text files.
class TextAsset final : public Asset {
public:
    TextAsset(std::string name, std::vector<std::uint8_t> bytes)
        : Asset(AssetType::TextAsset, std::move(name)), bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::string_view Text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Decodes a PNG or JPEG image into a new RGBA32 texture of that name, uploaded, kept in the store but
// owned by no bundle (Asset::Destroy frees it). Empty handle and an error line when the bytes are not a
// supported image.
Handle<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string name);
// Decodes a WAV or OGG sound into a new audio clip of that name (not owned by any bundle). Empty handle and
// an error line when the bytes are not a supported sound.
Handle<AudioClip> DecodeAudioClip(std::span<const std::uint8_t> bytes, std::string name);

}  // namespace platform::bundle

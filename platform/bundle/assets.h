#pragma once
// The asset objects that bundles hand out. Every asset is an engine object owned by the asset store of
// this library; callers keep Handle<T>. Assets loaded from a bundle are destroyed with it when the bundle
// is unloaded with its objects, and survive it otherwise (until Destroy).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"

namespace platform::bundle {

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

// True for a usable relative name: not empty, no NUL, not absolute (no leading "/" or "\", no drive
// letter) and no ".." path component. Asset, bundle and entry names from outside must pass it.
bool IsSafeName(std::string_view name);

class Asset : public Object {
public:
    AssetType Type() const { return type_; }
    // Destroys the asset at once; every handle to it reads empty afterwards. An empty handle is ignored.
    static void Destroy(Handle<Asset> asset);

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

enum class TextureFormat : std::uint8_t { RGBA32 };

// Decoded pixels, 4 bytes per pixel (red, green, blue, alpha), rows from the top.
class Texture final : public Asset {
public:
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> pixels)
        : Asset(AssetType::Texture, std::move(name)),
          width_(width),
          height_(height),
          pixels_(std::move(pixels)) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureFormat Format() const { return TextureFormat::RGBA32; }
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// Decoded sound: interleaved float samples in -1..1.
class AudioClip final : public Asset {
public:
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
        : Asset(AssetType::AudioClip, std::move(name)),
          channels_(channels),
          frequency_(frequency),
          samples_(std::move(samples)) {}
    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    // Sample frames (one sample per channel each).
    std::int64_t SampleFrames() const { return std::int64_t(samples_.size()) / channels_; }
    // Length in seconds.
    float Length() const { return float(double(SampleFrames()) / frequency_); }
    const std::vector<float>& Samples() const { return samples_; }

private:
    int channels_;
    int frequency_;
    std::vector<float> samples_;
};

// A font file kept as bytes; the text generator reads it with FreeType.
class Font final : public Asset {
public:
    Font(std::string name, std::vector<std::uint8_t> bytes)
        : Asset(AssetType::Font, std::move(name)), bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Shader source, found by its asset name.
class Shader final : public Asset {
public:
    Shader(std::string name, std::string source)
        : Asset(AssetType::Shader, std::move(name)), source_(std::move(source)) {}
    const std::string& Source() const { return source_; }

private:
    std::string source_;
};

// Skeleton data for the skeletal animation runtime, kept as bytes.
class SkeletonData final : public Asset {
public:
    SkeletonData(std::string name, std::vector<std::uint8_t> bytes)
        : Asset(AssetType::SkeletonData, std::move(name)), bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

struct SpriteRect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const SpriteRect&, const SpriteRect&) = default;
};

// A rectangle of a texture, in pixels from the texture's bottom-left corner.
class Sprite final : public Asset {
public:
    Sprite(std::string name, Handle<Texture> texture, SpriteRect rect, std::array<float, 2> pivot,
           std::array<float, 4> border)
        : Asset(AssetType::Sprite, std::move(name)),
          texture_(texture),
          rect_(rect),
          pivot_(pivot),
          border_(border) {}
    Handle<Texture> GetTexture() const { return texture_; }
    SpriteRect Rect() const { return rect_; }
    // Pivot as a fraction of the rectangle (0.5, 0.5 is the centre).
    std::array<float, 2> Pivot() const { return pivot_; }
    // Slicing border in pixels: left, bottom, right, top.
    std::array<float, 4> Border() const { return border_; }

private:
    Handle<Texture> texture_;
    SpriteRect rect_;
    std::array<float, 2> pivot_;
    std::array<float, 4> border_;
};

// Named sprites sharing one texture.
class SpriteAtlas final : public Asset {
public:
    SpriteAtlas(std::string name, std::vector<Handle<Sprite>> sprites)
        : Asset(AssetType::SpriteAtlas, std::move(name)), sprites_(std::move(sprites)) {}
    const std::vector<Handle<Sprite>>& Sprites() const { return sprites_; }
    // The sprite of that name, or an empty handle.
    Handle<Sprite> GetSprite(std::string_view name) const;

private:
    std::vector<Handle<Sprite>> sprites_;
};

// A shader name and named properties; texture properties refer to textures of the same bundle.
class Material final : public Asset {
public:
    struct Properties {
        std::unordered_map<std::string, float> floats;
        std::unordered_map<std::string, int> ints;
        std::unordered_map<std::string, std::array<float, 4>> colors;
        std::unordered_map<std::string, std::array<float, 4>> vectors;
        std::unordered_map<std::string, Handle<Texture>> textures;
    };
    Material(std::string name, std::string shaderName, Properties properties)
        : Asset(AssetType::Material, std::move(name)),
          shaderName_(std::move(shaderName)),
          properties_(std::move(properties)) {}
    const std::string& ShaderName() const { return shaderName_; }
    const Properties& GetProperties() const { return properties_; }

private:
    std::string shaderName_;
    Properties properties_;
};

// Decodes a PNG or JPEG image into a new texture of that name (not owned by any bundle). Empty handle and
// an error line when the bytes are not a supported image.
Handle<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string name);
// Decodes a WAV or OGG sound into a new audio clip of that name (not owned by any bundle). Empty handle and
// an error line when the bytes are not a supported sound.
Handle<AudioClip> DecodeAudioClip(std::span<const std::uint8_t> bytes, std::string name);

}  // namespace platform::bundle

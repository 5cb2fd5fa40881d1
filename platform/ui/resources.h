#pragma once
// Textures, sprites, sprite atlases, shaders, materials and the per-renderer material instance.
//
// These are engine objects owned by whoever created them (a bundle, a component, a script); graphics and
// materials refer to them by Handle and read a destroyed one as none.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

enum class TextureFormat { RGBA32, ARGB32, RGBA4444 };

// Pixels kept readable on the host; Apply() uploads them, and drawing uses the last upload.
class Texture final : public Object {
public:
    // A texture of that size (negative sizes read as 0), every pixel transparent black, not yet uploaded.
    Texture(int width, int height, TextureFormat format = TextureFormat::RGBA32, std::string name = {});
    // Decoded RGBA bytes (rows from the top, 4 bytes a pixel), uploaded at once; a byte count that does
    // not match the size leaves the texture transparent with an error line.
    Texture(std::string name, int width, int height, std::span<const std::uint8_t> rgba);
    Texture() : Texture(0, 0) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureFormat Format() const { return format_; }
    // A texture with the same size, format, name and pixels (host and uploaded).
    std::unique_ptr<Texture> Copy() const;

    // Pixel (x, y) counted from the bottom-left; coordinates outside the texture clamp to the edge (a
    // texture without pixels reads transparent black).
    Color GetPixel(int x, int y) const;
    // Stores the colour as the format holds it (RGBA4444 keeps round(c * 15) / 15 per channel); writes
    // outside the texture are ignored.
    void SetPixel(int x, int y, Color c);
    // Every pixel, rows from the bottom.
    std::vector<Color> GetPixels() const;
    // Replaces every pixel; ignored with an error line when the count does not match.
    void SetPixels(std::span<const Color> pixels);
    // Takes the current pixels as the drawn ones.
    void Apply();
    // The pixels drawing uses, rows from the bottom (empty before the first Apply).
    const std::vector<Color32>& UploadedPixels() const { return uploaded_; }
    // Counts uploads (0 before the first): a drawer holding a copy uploads again when it changes.
    std::uint64_t UploadRevision() const { return uploadRevision_; }
    // Resizes to (width, height) and clears every pixel.
    void Reinitialize(int width, int height);
    // Decodes a PNG or JPEG image; the texture takes the image's size and pixels (RGBA32) and uploads
    // them. False, with an error line and the texture unchanged, when the bytes are not such an image,
    // or when the image declares more than 4096 x 4096 pixels or more than its bytes can encode (both
    // checked before decoding).
    bool LoadImage(std::span<const std::uint8_t> bytes);

    static void Describe(reflect::ClassBuilder<Texture>& c);

private:
    int width_ = 0;
    int height_ = 0;
    TextureFormat format_ = TextureFormat::RGBA32;
    std::vector<Color32> pixels_;  // rows from the bottom
    std::vector<Color32> uploaded_;
    std::uint64_t uploadRevision_ = 0;
};

// A rectangle of a texture with a slicing border.
class Sprite final : public Object {
public:
    Sprite() = default;
    // `rect` in texture pixels from the bottom-left; `pivot` a fraction of the rectangle; `border` in
    // pixels (left, bottom, right, top).
    Sprite(std::string name, Handle<Texture> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
           Vector4 border = {}, float pixelsPerUnit = 100);

    Handle<Texture> texture;
    Rect rect;
    Vector2 pivot{0.5f, 0.5f};
    Vector4 border;
    float pixelsPerUnit = 100;

    // The rectangle in texture coordinates: xMin, yMin, xMax, yMax (zero without a texture).
    Vector4 OuterUv() const;
    // The rectangle inside the border, in texture coordinates.
    Vector4 InnerUv() const;

    static void Describe(reflect::ClassBuilder<Sprite>& c);
};

class SpriteAtlas final : public Object {
public:
    SpriteAtlas() = default;
    SpriteAtlas(std::string name, std::vector<Handle<Sprite>> sprites)
        : Object(std::move(name)), sprites(std::move(sprites)) {}

    std::vector<Handle<Sprite>> sprites;
    // The first live sprite of that name; none when missing.
    Handle<Sprite> GetSprite(std::string_view name) const;
    int SpriteCount() const { return int(sprites.size()); }

    // Requests for an atlas that no loaded object supplies, by its tag: every listener hears the tag and
    // may hand an atlas to `supply`, now or later. A request nobody answers leaves the sprites that wait
    // for the atlas empty.
    using Supply = std::function<void(Handle<SpriteAtlas>)>;
    using RequestListener = std::function<void(const std::string& tag, const Supply& supply)>;
    using ListenerId = std::uint64_t;
    static ListenerId AddRequestListener(RequestListener listener);
    static void RemoveRequestListener(ListenerId id);
    static void RequestAtlas(const std::string& tag, const Supply& supply);

    static void Describe(reflect::ClassBuilder<SpriteAtlas>& c);
};

// A material property that a shader declares, with the value a material reads while it sets none of that
// name. Float and int values are in value.x; a vector has 2 to 4 components (the rest read as zero).
struct ShaderProperty {
    enum class Kind : std::uint8_t { Float, Int, Vector, VectorArray, Texture };
    // What an unset texture property samples.
    enum class Fill : std::uint8_t { White, Black, Clear };

    std::string name;
    Kind kind = Kind::Float;
    Vector4 value;
    int count = 1;            // elements of a vector array
    Fill fill = Fill::White;  // textures
};

// The properties a program text declares: every line of the form
//     uniform [lowp|mediump|highp] <float|int|vec2|vec3|vec4|sampler2D> <name>[[N]]; [// default <value>]
// except u_mvp. A default is numbers for float, int and vector properties (as many as the type has) and
// "white", "black" or "clear" for textures; without one, numbers default to zero and textures to white.
// A name declared again (in the other stage) keeps its first declaration. On a malformed default,
// nothing, with the line and the reason in `error`.
std::optional<std::vector<ShaderProperty>> ParseShaderProperties(std::string_view source, std::string& error);

class Shader final : public Object {
public:
    Shader() = default;
    // A shader with the properties its program text declares (none when a default is malformed: the
    // loaders check ParseShaderProperties first and refuse such a text).
    Shader(std::string name, std::string source);
    const std::string& Source() const { return source_; }
    const std::vector<ShaderProperty>& Properties() const { return properties_; }
    // The declared property of that name; nullptr when none.
    const ShaderProperty* FindProperty(std::string_view name) const;

    // The shader of that name: the last registered live one, else a built-in one ("UI/Default",
    // "UI/Default Font"). None, with a warning line, when neither has it.
    static Handle<Shader> Find(std::string_view name);
    // Makes a shader findable by its name (bundles call this as they load shaders); it stops being found
    // once destroyed.
    static void Register(Handle<Shader> shader);
    // Adds a shader that the process keeps and Find answers when no registered shader has its name, as it
    // does "UI/Default". False, keeping the earlier one, when a built-in shader has that name already.
    static bool AddBuiltIn(std::unique_ptr<Shader> shader);

    static void Describe(reflect::ClassBuilder<Shader>& c);

private:
    std::string source_;
    std::vector<ShaderProperty> properties_;
};

// A shader and named properties. Materials compare by identity; a property the shader does not use is
// still stored and read back.
class Material final : public Object {
public:
    Material() = default;
    explicit Material(Handle<Shader> shader, std::string name = {});

    // A new material with this one's name, shader and every property.
    std::unique_ptr<Material> Copy() const;

    Handle<Shader> GetShader() const { return shader_; }
    // Keeps the current shader, with a warning line, when `shader` is none.
    void SetShader(Handle<Shader> shader);
    // Same as SetShader(Shader::Find(name)).
    void SetShaderByName(std::string_view name) { SetShader(Shader::Find(name)); }

    void SetFloat(const std::string& name, float v) { floats_[name] = v; }
    void SetInt(const std::string& name, int v) { ints_[name] = v; }
    void SetColor(const std::string& name, Color v) { colors_[name] = v; }
    void SetVector(const std::string& name, Vector4 v) { vectors_[name] = v; }
    void SetVectorArray(const std::string& name, std::vector<Vector4> v) {
        vectorArrays_[name] = std::move(v);
    }
    void SetTexture(const std::string& name, Handle<Texture> t) { textures_[name] = t; }
    // A property the material does not set reads as its shader declares it (ShaderProperty), else as 0,
    // transparent black, zero, empty and none.
    float GetFloat(const std::string& name) const;
    int GetInt(const std::string& name) const;
    Color GetColor(const std::string& name) const;
    Vector4 GetVector(const std::string& name) const;
    std::vector<Vector4> GetVectorArray(const std::string& name) const;
    Handle<Texture> GetTexture(const std::string& name) const;
    // Whether a property of that name was set, of any kind.
    bool HasProperty(const std::string& name) const;

    static void Describe(reflect::ClassBuilder<Material>& c);

private:
    // The shader's declaration of a property this material leaves unset, when it is of kind a or b.
    const ShaderProperty* Declared(const std::string& name, ShaderProperty::Kind a,
                                   ShaderProperty::Kind b) const;

    Handle<Shader> shader_;
    std::unordered_map<std::string, float> floats_;
    std::unordered_map<std::string, int> ints_;
    std::unordered_map<std::string, Color> colors_;
    std::unordered_map<std::string, Vector4> vectors_;
    std::unordered_map<std::string, std::vector<Vector4>> vectorArrays_;
    std::unordered_map<std::string, Handle<Texture>> textures_;
};

// A non-UI renderer (meshes, particles): a shared material and a sorting order. Its own material
// instance is a copy of the shared one, made on first access and owned by the renderer.
class Renderer : public Component {
public:
    Handle<Material> sharedMaterial;
    int sortingOrder = 0;

    // The renderer's own instance (made from the shared material on first call; none when there is no
    // shared material).
    Material* GetMaterial() const;
    // Uses `material` as the instance from now on (the renderer no longer owns one).
    void SetMaterial(Handle<Material> material);

    static void Describe(reflect::ClassBuilder<Renderer>& c);

private:
    mutable std::unique_ptr<Material> instance_;
    Handle<Material> assigned_;
};

}  // namespace platform::ui

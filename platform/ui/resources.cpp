/*
 * Implements the textures, sprites, atlases, shaders and materials that the UI draws with. A
 * texture has working pixels and an uploaded copy, and edits reach the copy only through Apply.
 * Shaders are found by name in two process-wide lists, one owning the built-in shaders and one
 * holding handles to registered ones. Materials keep their values in one map per type and can fall
 * back on the values their shader declares, while a renderer makes its own copy of a shared
 * material on first access.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/core/log.h"
#include "platform/reflect/registry.h"
#include "platform/ui/resources.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// The decoder refuses a longer side than this. The pixel cap below limits the area as well, so
// 16384 x 1024 still passes both. These macros take effect only when defined ahead of the include.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

namespace platform::ui {
namespace {
// The comparison is false for NaN, which therefore becomes 0 and never reaches lround.
std::uint8_t Quantise4(float c) {
    // Four bits a channel: round(c * 15) / 15, stored as the byte with the same value (k * 17 / 255).
    const float clamped = c > 0 ? Clamp01(c) : 0.0f;
    // 0.5 gives 7.5, which lround takes away from zero to 8, stored as 8 * 17 = 136; 15 * 17 = 255
    // keeps full intensity exact.
    return std::uint8_t(std::lround(clamped * 15.0f) * 17);
}

// Each format is held as 8-bit Color32 in memory. RGBA4444 differs in that its precision is lost
// on writing, so reading a pixel back shows the reduced colour.
Color32 Store(TextureFormat format, Color c) {
    if (format != TextureFormat::RGBA4444) return Color32(c);
    return {Quantise4(c.r), Quantise4(c.g), Quantise4(c.b), Quantise4(c.a)};
}

// Built on first use. The shaders are held by pointer so that their addresses stay put when
// AddBuiltIn grows the vector, and handles given out earlier remain good.
std::vector<std::unique_ptr<Shader>>& BuiltInShaders() {
    static std::vector<std::unique_ptr<Shader>> shaders = [] {
        std::vector<std::unique_ptr<Shader>> s;
        s.push_back(std::make_unique<Shader>("UI/Default", std::string()));
        s.push_back(std::make_unique<Shader>("UI/Default Font", std::string()));
        return s;
    }();
    return shaders;
}

// Holds handles without owning the shaders, so entries can go dead; Find clears those out.
std::vector<Handle<Shader>>& RegisteredShaders() {
    static std::vector<Handle<Shader>> shaders;
    return shaders;
}

// Images larger than this are refused before they are decoded (4096 x 4096: 64 MiB a copy).
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(4096) * 4096;
// Deflate packs at most 258 bytes into 2 bits: no PNG is smaller than its raw rows over this.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// Decoded RGBA rows from the top as pixels rows from the bottom.
std::vector<Color32> RowsFromBottom(std::span<const std::uint8_t> rgba, int width, int height) {
    std::vector<Color32> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // `rgba` must hold width * height * 4 bytes. In a 2 x 3 image, pixel (1, 0) comes from
            // the last source row: (2 * 2 + 1) * 4 = byte 20. Widening each factor first keeps the
            // products out of int range trouble.
            const std::uint8_t* p =
                &rgba[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = {p[0], p[1], p[2], p[3]};
        }
    return pixels;
}

// The fewest bytes an image of that size can be encoded in: a PNG's rows (one bit a pixel at the least,
// plus a filter byte each) at deflate's best ratio, a JPEG's 8 x 8 blocks at one bit each at the least.
// A header that declares more than its data can hold would otherwise decode into a huge blank image.
std::uint64_t FewestEncodedBytes(std::span<const std::uint8_t> bytes, int width, int height) {
    const auto w = std::uint64_t(width), h = std::uint64_t(height);
    // FF D8 opens a JPEG; anything else is reckoned as PNG, the only other decoder compiled in. A
    // 1024 x 1024 JPEG needs at least 128 * 128 / 8 = 2048 bytes.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return ((w + 7) / 8) * ((h + 7) / 8) / 8;
    // A 4096 x 4096 PNG needs at least 4096 * 513 / 1032 = 2036 bytes. The division rounds down,
    // so the bound errs towards accepting.
    return h * (1 + (w + 7) / 8) / kDeflateMaxRatio;
}

// A missing name gives the type's empty value, such as 0 or an empty handle, and adds nothing to
// the map.
template <class Map>
auto Lookup(const Map& map, const std::string& name) -> typename Map::mapped_type {
    const auto it = map.find(name);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
}
}  // namespace

// Negative sizes become 0, so the buffer has exactly width_ * height_ pixels. Its size is computed
// from the two members, which must therefore be declared ahead of pixels_.
Texture::Texture(int width, int height, TextureFormat format, std::string name)
    : Object(std::move(name)),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      format_(format),
      pixels_(std::size_t(width_) * std::size_t(height_)) {}

Texture::Texture(std::string name, int width, int height, std::span<const std::uint8_t> rgba)
    : Texture(width, height, TextureFormat::RGBA32, std::move(name)) {
    // On a mismatch the texture keeps its requested size with default pixels, and nothing is
    // uploaded.
    if (rgba.size() != pixels_.size() * 4) {
        LogError("Texture '" + Name() + "': pixel data does not match its size");
        return;
    }
    pixels_ = RowsFromBottom(rgba, width_, height_);
    Apply();
}

// The uploaded pixels and revision are copied too, so edits still waiting for Apply are waiting in
// the copy as well.
std::unique_ptr<Texture> Texture::Copy() const {
    auto copy = std::make_unique<Texture>(width_, height_, format_, Name());
    copy->pixels_ = pixels_;
    copy->uploaded_ = uploaded_;
    copy->uploadRevision_ = uploadRevision_;
    return copy;
}

Color Texture::GetPixel(int x, int y) const {
    // Has to come before the clamps: with a width of 0 the upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    if (pixels_.empty()) return Color::Clear();
    // Coordinates outside read the nearest edge pixel, so x = -5 reads column 0. SetPixel ignores
    // such coordinates instead.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = Store(format_, c);
}

std::vector<Color> Texture::GetPixels() const {
    return {pixels_.begin(), pixels_.end()};
}

void Texture::SetPixels(std::span<const Color> pixels) {
    // The count must match exactly; otherwise no pixel is changed.
    if (pixels.size() != pixels_.size()) {
        LogError("Texture '" + Name() + "': SetPixels with the wrong pixel count");
        return;
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels_[i] = Store(format_, pixels[i]);
}

// The revision goes up on each call, even when the pixels are the same as before.
void Texture::Apply() {
    uploaded_ = pixels_;
    ++uploadRevision_;
}

// Discards the pixels and keeps the format. The uploaded copy still has the old content, and
// perhaps another size, until Apply is called.
void Texture::Reinitialize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(std::size_t(width_) * std::size_t(height_), Color32());
}

bool Texture::LoadImage(std::span<const std::uint8_t> bytes) {
    // The decoder takes the length as an int, so a longer buffer could not be passed on whole.
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) {
        LogError("Texture '" + Name() + "': no image data");
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The declared size is checked against the cap and the data before anything that size is allocated.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels)) {
        LogError("Texture '" + Name() + "': cannot decode image: " + stbi_failure_reason());
        return false;
    }
    const std::string size = std::to_string(w) + " x " + std::to_string(h);
    // Multiplied in 64 bits, so the product cannot overflow before it is compared.
    if (std::uint64_t(w) * std::uint64_t(h) > kMaxImagePixels) {
        LogError("Texture '" + Name() + "': image of " + size + " exceeds the limit of " +
                 std::to_string(kMaxImagePixels) + " pixels");
        return false;
    }
    if (bytes.size() < FewestEncodedBytes(bytes, w, h)) {
        LogError("Texture '" + Name() + "': image declares " + size + ", more than its " +
                 std::to_string(bytes.size()) + " bytes can hold");
        return false;
    }
    // The final 4 asks for four channels whatever the file contains, which RowsFromBottom depends
    // on; `channels` receives the file's own count.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!data) {
        LogError("Texture '" + Name() + "': cannot decode image: " + stbi_failure_reason());
        return false;
    }
    // The decoder's buffer belongs to this function, so the rows are copied out before it is
    // freed.
    std::vector<Color32> decoded = RowsFromBottom({data, std::size_t(w) * std::size_t(h) * 4}, w, h);
    stbi_image_free(data);
    // The members change only after the last check that can return false, so a rejected image
    // leaves the texture as it was. The format becomes RGBA32 even if it was RGBA4444.
    width_ = w;
    height_ = h;
    format_ = TextureFormat::RGBA32;
    pixels_ = std::move(decoded);
    Apply();
    return true;
}

Sprite::Sprite(std::string name, Handle<Texture> texture_, Rect rect_, Vector2 pivot_, Vector4 border_,
               float pixelsPerUnit_)
    : Object(std::move(name)),
      texture(texture_),
      rect(rect_),
      pivot(pivot_),
      border(border_),
      pixelsPerUnit(pixelsPerUnit_) {}

// Gives left, bottom, right and top as fractions of the texture. A rect from x = 32 to 96 on a
// texture 128 wide runs from 0.25 to 0.75. A missing or zero-sized texture gives a default vector
// and avoids dividing by 0.
Vector4 Sprite::OuterUv() const {
    const Texture* t = texture.Get();
    if (!t || t->Width() == 0 || t->Height() == 0) return {};
    const float w = float(t->Width()), h = float(t->Height());
    return {rect.XMin() / w, rect.YMin() / h, rect.XMax() / w, rect.YMax() / h};
}

// The border moves each edge inwards: x from the left, y from the bottom, z from the right, w from
// the top. With 16 on the left and right, the same rect runs from 48 / 128 = 0.375 to 80 / 128 =
// 0.625.
Vector4 Sprite::InnerUv() const {
    const Texture* t = texture.Get();
    if (!t || t->Width() == 0 || t->Height() == 0) return {};
    const float w = float(t->Width()), h = float(t->Height());
    return {(rect.XMin() + border.x) / w, (rect.YMin() + border.y) / h, (rect.XMax() - border.z) / w,
            (rect.YMax() - border.w) / h};
}

// Dead handles are skipped, and the first sprite in list order wins when names repeat.
Handle<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    for (const Handle<Sprite>& s : sprites)
        if (s && s->Name() == name) return s;
    return {};
}

namespace {
std::vector<std::pair<SpriteAtlas::ListenerId, SpriteAtlas::RequestListener>>& AtlasRequestListeners() {
    static std::vector<std::pair<SpriteAtlas::ListenerId, SpriteAtlas::RequestListener>> listeners;
    return listeners;
}
}  // namespace

// Ids count up from 1 and are not handed out again after a removal, so an old id cannot remove a
// newer listener.
SpriteAtlas::ListenerId SpriteAtlas::AddRequestListener(RequestListener listener) {
    static ListenerId next = 0;
    AtlasRequestListeners().emplace_back(++next, std::move(listener));
    return next;
}

// An unknown id removes nothing.
void SpriteAtlas::RemoveRequestListener(ListenerId id) {
    std::erase_if(AtlasRequestListeners(), [id](const auto& entry) { return entry.first == id; });
}

// Since the round runs over a copy, a listener removed during it is still called, and one added
// during it waits for the next request.
void SpriteAtlas::RequestAtlas(const std::string& tag, const Supply& supply) {
    const auto listeners = AtlasRequestListeners();  // a listener may add or remove listeners
    for (const auto& [id, listener] : listeners) listener(tag, supply);
}

// Registered shaders are searched before built-in ones and from the newest back, so a later
// registration hides an earlier one or a built-in of the same name. Dead handles are erased first
// because the search reads each entry's name.
Handle<Shader> Shader::Find(std::string_view name) {
    auto& registered = RegisteredShaders();
    std::erase_if(registered, [](const Handle<Shader>& s) { return !s; });
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        if ((*it)->Name() == name) return *it;
    for (const auto& s : BuiltInShaders())
        if (s->Name() == name) return Handle<Shader>(s.get());
    LogWarning("Shader.Find: no shader named '" + std::string(name) + "'");
    return {};
}

// Keeps a handle only, so the shader stays findable just as long as its owner keeps it alive.
void Shader::Register(Handle<Shader> shader) {
    if (shader) RegisteredShaders().push_back(shader);
}

// Takes ownership. If a built-in already has the name, the list is unchanged and the shader passed
// in is destroyed; registered shaders are not compared.
bool Shader::AddBuiltIn(std::unique_ptr<Shader> shader) {
    if (!shader) return false;
    auto& builtIn = BuiltInShaders();
    for (const auto& s : builtIn)
        if (s->Name() == shader->Name()) return false;
    builtIn.push_back(std::move(shader));
    return true;
}

Material::Material(Handle<Shader> shader, std::string name) : Object(std::move(name)), shader_(shader) {}

// The values become independent of the original, while the shader and textures are handles and
// stay shared.
std::unique_ptr<Material> Material::Copy() const {
    auto copy = std::make_unique<Material>(shader_, Name());
    copy->floats_ = floats_;
    copy->ints_ = ints_;
    copy->colors_ = colors_;
    copy->vectors_ = vectors_;
    copy->vectorArrays_ = vectorArrays_;
    copy->textures_ = textures_;
    return copy;
}

void Material::SetShader(Handle<Shader> shader) {
    if (!shader) {
        LogWarning("Material '" + Name() + "': no shader given, the current one stays");
        return;
    }
    shader_ = shader;
}

// Finds the shader's declared value for a name the material does not hold, provided its kind is
// one of the two given. A name held under another type also rules the declaration out: if it is
// only in ints_, GetFloat reads 0 from floats_.
const ShaderProperty* Material::Declared(const std::string& name, ShaderProperty::Kind a,
                                         ShaderProperty::Kind b) const {
    if (HasProperty(name) || !shader_) return nullptr;
    const ShaderProperty* p = shader_->FindProperty(name);
    return p && (p->kind == a || p->kind == b) ? p : nullptr;
}

float Material::GetFloat(const std::string& name) const {
    using Kind = ShaderProperty::Kind;
    if (const ShaderProperty* p = Declared(name, Kind::Float, Kind::Int)) return p->value.x;
    return Lookup(floats_, name);
}
int Material::GetInt(const std::string& name) const {
    using Kind = ShaderProperty::Kind;
    // Converting to int cuts off the fraction, so a declared 2.7 reads as 2.
    if (const ShaderProperty* p = Declared(name, Kind::Int, Kind::Float)) return int(p->value.x);
    return Lookup(ints_, name);
}
Color Material::GetColor(const std::string& name) const {
    using Kind = ShaderProperty::Kind;
    // Colours are declared as vectors, with x, y, z and w read as r, g, b and a. The kind is
    // passed twice because just one is accepted.
    if (const ShaderProperty* p = Declared(name, Kind::Vector, Kind::Vector))
        return {p->value.x, p->value.y, p->value.z, p->value.w};
    return Lookup(colors_, name);
}
Vector4 Material::GetVector(const std::string& name) const {
    using Kind = ShaderProperty::Kind;
    if (const ShaderProperty* p = Declared(name, Kind::Vector, Kind::Vector)) return p->value;
    return Lookup(vectors_, name);
}
std::vector<Vector4> Material::GetVectorArray(const std::string& name) const {
    return Lookup(vectorArrays_, name);
}
Handle<Texture> Material::GetTexture(const std::string& name) const {
    return Lookup(textures_, name);
}

// Looks at the material's own values, so a property that the shader merely declares does not
// count.
bool Material::HasProperty(const std::string& name) const {
    return floats_.contains(name) || ints_.contains(name) || colors_.contains(name) ||
           vectors_.contains(name) || vectorArrays_.contains(name) || textures_.contains(name);
}

// An assigned material wins while it is alive. Otherwise the first call copies the shared
// material, so changes made through the result do not reach other users of it. The copy is kept,
// and a later change of sharedMaterial does not replace it. The result is null when there is
// neither.
Material* Renderer::GetMaterial() const {
    if (assigned_) return assigned_.Get();
    if (!instance_ && sharedMaterial) {
        instance_ = sharedMaterial->Copy();
        instance_->SetName(sharedMaterial->Name() + " (Instance)");
    }
    return instance_.get();
}

// Destroys the private copy, so pointers to it from GetMaterial must not be used afterwards. An
// empty handle makes the next GetMaterial copy sharedMaterial afresh.
void Renderer::SetMaterial(Handle<Material> material) {
    assigned_ = material;
    instance_.reset();
}

// LoadImage is wrapped in a lambda that takes a vector, which owns the bytes for the length of the
// call while the method sees them as a span.
void Texture::Describe(reflect::ClassBuilder<Texture>& c) {
    c.Name("UI.Texture")
        .Enum<TextureFormat>("Format", {{"RGBA32", TextureFormat::RGBA32},
                                        {"ARGB32", TextureFormat::ARGB32},
                                        {"RGBA4444", TextureFormat::RGBA4444}})
        .Constructor<int, int, TextureFormat, std::string>(
            reflect::Defaults(TextureFormat::RGBA32, std::string()))
        .Property("width", &Texture::Width)
        .Property("height", &Texture::Height)
        .Property("format", &Texture::Format)
        .Method("GetPixel", &Texture::GetPixel)
        .Method("SetPixel", &Texture::SetPixel)
        .Method("Apply", &Texture::Apply)
        .Method("Reinitialize", &Texture::Reinitialize)
        .Method("LoadImage", [](Texture& t, std::vector<std::uint8_t> bytes) { return t.LoadImage(bytes); });
}

void Sprite::Describe(reflect::ClassBuilder<Sprite>& c) {
    c.Name("UI.Sprite")
        .Field("texture", &Sprite::texture)
        .Field("rect", &Sprite::rect)
        .Field("pivot", &Sprite::pivot)
        .Field("border", &Sprite::border)
        .Field("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .Property("outerUV", &Sprite::OuterUv);
}

// The wrapper owns the name as a string because GetSprite takes just a view of it.
void SpriteAtlas::Describe(reflect::ClassBuilder<SpriteAtlas>& c) {
    c.Name("UI.SpriteAtlas")
        .Property("spriteCount", &SpriteAtlas::SpriteCount)
        .Method("GetSprite", [](const SpriteAtlas& a, std::string name) { return a.GetSprite(name); });
}

void Shader::Describe(reflect::ClassBuilder<Shader>& c) {
    c.Name("UI.Shader")
        .Property("name", [](const Shader& s) { return s.Name(); })
        .StaticMethod("Find", [](std::string name) { return Shader::Find(name); });
}

void Material::Describe(reflect::ClassBuilder<Material>& c) {
    c.Name("UI.Material")
        .Constructor<Handle<Shader>, std::string>(reflect::Defaults(std::string()))
        .Property("name", [](const Material& m) { return m.Name(); })
        .Property("shader", &Material::GetShader, &Material::SetShader)
        .Method("SetFloat", &Material::SetFloat)
        .Method("GetFloat", &Material::GetFloat)
        .Method("SetInt", &Material::SetInt)
        .Method("GetInt", &Material::GetInt)
        .Method("SetColor", &Material::SetColor)
        .Method("GetColor", &Material::GetColor)
        .Method("SetVector", &Material::SetVector)
        .Method("GetVector", &Material::GetVector)
        .Method("SetVectorArray", &Material::SetVectorArray)
        .Method("SetTexture", &Material::SetTexture)
        .Method("GetTexture", &Material::GetTexture)
        .Method("HasProperty", &Material::HasProperty);
}

// Reading `material` goes through GetMaterial and so may create the private copy; reading
// `sharedMaterial` does not.
void Renderer::Describe(reflect::ClassBuilder<Renderer>& c) {
    c.Name("UI.Renderer")
        .Field("sharedMaterial", &Renderer::sharedMaterial)
        .Field("sortingOrder", &Renderer::sortingOrder)
        .Property("material", &Renderer::GetMaterial, &Renderer::SetMaterial);
}

}  // namespace platform::ui

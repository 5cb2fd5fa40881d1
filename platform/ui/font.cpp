/*
 * Renders glyphs with FreeType on demand and packs them into one fixed-size atlas texture.
 * GetGlyph answers from a cache, or else loads the face, sets the pixel size, renders the
 * character and has Pack copy it into the atlas. GetMetrics shares that face, so each sets its own
 * size before reading from it. New pixels wait until UploadAtlas, which belongs after a batch of
 * GetGlyph calls and before drawing with the texture.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "platform/core/log.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"

namespace platform::ui {
namespace {
constexpr int kAtlasSize = 1024;
constexpr int kPadding = 1;  // also keeps texel (0, 0) transparent

// Bits 0-20 hold the character, enough for Unicode's highest, 0x10FFFF; 21-36 the size, 37 bold,
// 38 italic. 'A' at size 16 gives 65 + 16 * 2^21 = 33554497. Sizes must stay below 65536 to remain
// distinct.
std::uint64_t GlyphKey(char32_t c, int size, bool bold, bool italic) {
    return std::uint64_t(c) | (std::uint64_t(std::uint16_t(size)) << 21) | (std::uint64_t(bold) << 37) |
           (std::uint64_t(italic) << 38);
}
}  // namespace

struct Font::Impl {
    // FreeType reads the face from this buffer without copying it, so it must stay unchanged for
    // as long as the face exists.
    std::vector<std::uint8_t> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Tells a failed load from one not yet tried, so a bad font is neither parsed nor logged again
    // for each glyph.
    bool tried = false;
    Texture atlas{kAtlasSize, kAtlasSize, TextureFormat::RGBA32, "Font Atlas"};
    bool atlasChanged = false;
    int penX = kPadding, penY = kPadding, rowHeight = 0;  // shelf packing, rows from the bottom
    bool atlasFullLogged = false;
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    std::unordered_map<int, Metrics> metrics;  // by pixel size: changing the face size is costly

    ~Impl() {
        // The face goes first: closing the library also frees its faces.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Loads the face on first use; false (logged once) when the bytes are not a font.
    bool Load(const std::string& name) {
        if (tried) return face != nullptr;
        tried = true;
        if (FT_Init_FreeType(&library) != 0) {
            LogError("Font '" + name + "': FreeType failed to start");
            return false;
        }
        if (bytes.empty() ||
            FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) {
            face = nullptr;
            LogError("Font '" + name + "': not a font file");
            return false;
        }
        return true;
    }

    bool SetSize(int pixelSize) { return FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(pixelSize, 1))) == 0; }

    // Copies the rendered bitmap of the glyph slot into the atlas; the glyph's uv stays zero when full.
    void Pack(const FT_Bitmap& bitmap, Glyph& glyph) {
        const int w = int(bitmap.width), h = int(bitmap.rows);
        // A space has no pixels; it takes no atlas room but keeps its advance.
        if (w == 0 || h == 0) return;
        // With penX at 1010, a width of 20 needs 1031 texels, so a new row starts. If the old one
        // began at 1 and was 18 high, penY becomes 20.
        if (penX + w + kPadding > kAtlasSize) {
            penX = kPadding;
            penY += rowHeight + kPadding;
            rowHeight = 0;
        }
        if (penY + h + kPadding > kAtlasSize) {
            if (!atlasFullLogged) LogWarning("Font atlas is full; further glyphs draw without texture");
            atlasFullLogged = true;
            return;
        }
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                // Rows are pitch bytes apart, which may exceed the width. Each byte is coverage:
                // 128 becomes alpha 0.502 on white.
                const std::uint8_t a = bitmap.buffer[row * bitmap.pitch + col];
                // Bitmap rows run from the top; atlas rows from the bottom.
                atlas.SetPixel(penX + col, penY + (h - 1 - row), Color(1, 1, 1, float(a) / 255.0f));
            }
        // Covers the glyph without its padding: 20 by 18 texels at (1, 1) span 1/1024 to 21/1024
        // across and 1/1024 to 19/1024 up.
        glyph.uv = {float(penX) / kAtlasSize, float(penY) / kAtlasSize, float(penX + w) / kAtlasSize,
                    float(penY + h) / kAtlasSize};
        penX += w + kPadding;
        rowHeight = std::max(rowHeight, h);
        atlasChanged = true;
    }
};

Font::Font() : impl_(std::make_unique<Impl>()) {}

Font::Font(std::string name, std::vector<std::uint8_t> bytes)
    : Object(std::move(name)), impl_(std::make_unique<Impl>()) {
    impl_->bytes = std::move(bytes);
}

Font::~Font() = default;

Font* Font::Default() {
    // Runs once, so a missing file leaves the default null for the rest of the process. The static
    // owns the font; callers must not delete it.
    static const std::unique_ptr<Font> font = []() -> std::unique_ptr<Font> {
        const std::filesystem::path path(kDefaultFontPath);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            LogError("Default font missing: " + path.string() + " (install the fonts-dejavu-core package)");
            return nullptr;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        return std::make_unique<Font>("DejaVuSans", std::move(bytes));
    }();
    return font.get();
}

bool Font::IsValid() const {
    return impl_->Load(Name());
}

Texture* Font::AtlasTexture() const {
    return &impl_->atlas;
}

Font::Glyph Font::GetGlyph(char32_t character, int pixelSize, bool bold, bool italic) {
    const std::uint64_t key = GlyphKey(character, pixelSize, bold, italic);
    if (auto it = impl_->glyphs.find(key); it != impl_->glyphs.end()) return it->second;
    Glyph glyph;
    if (impl_->Load(Name()) && impl_->SetSize(pixelSize)) {
        FT_Face face = impl_->face;
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(character));
        // Index 0 means the font lacks the character; the glyph then stays at its defaults.
        if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
            // Both styles reshape the outline, so they must come before rendering, and the advance
            // is read after them.
            if (bold) FT_GlyphSlot_Embolden(face->glyph);
            if (italic) FT_GlyphSlot_Oblique(face->glyph);
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_GlyphSlot slot = face->glyph;
                glyph.present = true;
                // FreeType counts in 1/64 pixel: 640 is 10 pixels.
                glyph.advance = float(slot->advance.x) / 64.0f;
                // bitmap_top is measured from the baseline up to the top row: a top of 12 with 15
                // rows puts the bottom at -3.
                glyph.box = Rect(float(slot->bitmap_left), float(slot->bitmap_top) - float(slot->bitmap.rows),
                                 float(slot->bitmap.width), float(slot->bitmap.rows));
                impl_->Pack(slot->bitmap, glyph);
            }
        }
    }
    // Failures are cached too, so a missing character is looked up once per size and style.
    impl_->glyphs.emplace(key, glyph);
    return glyph;
}

Font::Metrics Font::GetMetrics(int pixelSize) {
    if (auto it = impl_->metrics.find(pixelSize); it != impl_->metrics.end()) return it->second;
    Metrics m{float(pixelSize) * 0.8f, float(pixelSize) * 0.2f, float(pixelSize)};
    if (impl_->Load(Name()) && impl_->SetSize(pixelSize)) {
        const FT_Size_Metrics& sm = impl_->face->size->metrics;
        // FreeType's descender is negative below the baseline, so it is negated: 1216, -320 and
        // 1536 become 19, 5 and 24.
        m = {float(sm.ascender) / 64.0f, -float(sm.descender) / 64.0f, float(sm.height) / 64.0f};
    }
    impl_->metrics.emplace(pixelSize, m);
    return m;
}

void Font::UploadAtlas() {
    if (!impl_->atlasChanged) return;
    impl_->atlas.Apply();
    impl_->atlasChanged = false;
}

void Font::Describe(reflect::ClassBuilder<Font>& c) {
    c.Name("UI.Font")
        .Property("name", [](const Font& f) { return f.Name(); })
        .Property("isValid", &Font::IsValid)
        .StaticProperty("default", &Font::Default);
}

}  // namespace platform::ui

/*
 * Tests the objects that graphics draw with: textures, materials, shaders, renderers and sprites.
 * A texture keeps its editable pixels apart from the uploaded ones used for drawing; Apply or
 * loading an image brings the two together. PNG and JPEG input is made in memory with
 * stb_image_write, and helpers can then rewrite the size in the header to get files that claim
 * more than they hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Color;
using platform::Color32;
using platform::Handle;
using platform::Rect;
using platform::Vector2;
using platform::Vector4;
using namespace platform::ui;

TEST(Texture, FormatsStoreWhatTheyCanHold) {
    // Halves round up: 0.5 * 15 = 7.5 is stored as 8 of 15, and 0.5 * 255 = 127.5 as 128 of 255,
    // while 0.03 * 15 = 0.45 drops to 0.
    const struct {
        const char* name;
        TextureFormat format;
        Color in;
        Color expected;
    } cases[] = {
        // Four bits a channel: round(c * 15) / 15.
        {"4444 rounds down", TextureFormat::RGBA4444, {0.5f, 0.03f, 0.2f, 1}, {8 / 15.f, 0, 3 / 15.f, 1}},
        {"4444 rounds up",
         TextureFormat::RGBA4444,
         {0.97f, 0.04f, 0.68f, 0.35f},
         {1, 1 / 15.f, 10 / 15.f, 5 / 15.f}},
        {"4444 clamps", TextureFormat::RGBA4444, {-1, 2, 0, 0}, {0, 1, 0, 0}},
        {"32-bit keeps bytes", TextureFormat::RGBA32, {0.5f, 0.25f, 1, 0}, {128 / 255.f, 64 / 255.f, 1, 0}},
        {"ARGB keeps bytes",
         TextureFormat::ARGB32,
         {0.1f, 0.2f, 0.3f, 0.4f},
         {26 / 255.f, 51 / 255.f, 77 / 255.f, 102 / 255.f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture t(4, 2, c.format);
        t.SetPixel(3, 1, c.in);
        const Color got = t.GetPixel(3, 1);
        EXPECT_NEAR(got.r, c.expected.r, 1e-6f);
        EXPECT_NEAR(got.g, c.expected.g, 1e-6f);
        EXPECT_NEAR(got.b, c.expected.b, 1e-6f);
        EXPECT_NEAR(got.a, c.expected.a, 1e-6f);
        EXPECT_EQ(t.GetPixel(0, 0), Color::Clear());
    }
}

TEST(Texture, UploadCopyAndBundleData) {
    Texture t(2, 2, TextureFormat::RGBA4444, "surface");
    t.SetPixel(0, 0, Color::White());
    EXPECT_TRUE(t.UploadedPixels().empty());  // nothing drawn before the first upload
    t.Apply();
    t.SetPixel(1, 1, Color::White());
    // Index 3 is pixel (1, 1): 1 * 2 + 1 in a width of 2. It was set after Apply, so the upload
    // still has it clear.
    EXPECT_EQ(t.UploadedPixels()[3], Color32(0, 0, 0, 0));  // drawing uses the last upload
    auto copy = t.Copy();
    EXPECT_EQ(copy->Name(), "surface");
    EXPECT_EQ(copy->Format(), TextureFormat::RGBA4444);
    // The copy takes the edited pixels, including the one not uploaded yet.
    EXPECT_EQ(copy->GetPixel(1, 1), Color::White());
    copy->SetPixel(0, 0, Color::Clear());
    EXPECT_EQ(t.GetPixel(0, 0), Color::White());  // the copy owns its pixels
    t.SetPixel(-1, 0, Color::Red());              // outside: ignored

    // Bundle textures arrive as RGBA rows from the top.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255};  // 1 x 2: red above green
    Texture decoded("d", 1, 2, rgba);
    // Texture y counts from the bottom while the rows start at the top, so the first row, red,
    // lands at y = 1.
    EXPECT_EQ(decoded.GetPixel(0, 1), Color::Red());
    EXPECT_EQ(decoded.GetPixel(0, 0), Color::Green());
    EXPECT_EQ(decoded.UploadedPixels().size(), 2u);
}

TEST(Texture, LoadImageResizesToTheImage) {
    const unsigned char pixels[3 * 2 * 4] = {
        255, 0, 0, 255, 0,   255, 0,   255, 0, 0, 255, 255,  // top row
        0,   0, 0, 0,   255, 255, 255, 255, 9, 9, 9,   9,    // bottom row
    };
    std::vector<std::uint8_t> png;
    // The writer may call back more than once, so the callback appends each piece to the vector
    // passed as ctx.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
            out->insert(out->end(), static_cast<std::uint8_t*>(data),
                        static_cast<std::uint8_t*>(data) + size);
        },
        &png, 3, 2, 4, pixels, 3 * 4);
    Texture t(1, 1, TextureFormat::RGBA4444);
    ASSERT_TRUE(t.LoadImage(png));
    EXPECT_EQ(t.Width(), 3);
    EXPECT_EQ(t.Height(), 2);
    // Loading replaces size and format: a 1 x 1 texture with four bits a channel becomes 3 x 2 in
    // RGBA32, and its 6 pixels are uploaded without Apply.
    EXPECT_EQ(t.Format(), TextureFormat::RGBA32);
    EXPECT_EQ(t.GetPixel(0, 1), Color::Red());
    EXPECT_EQ(t.GetPixel(1, 0), Color::White());
    EXPECT_EQ(t.UploadedPixels().size(), 6u);

    Corvix::test::LogCapture log;
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    EXPECT_FALSE(t.LoadImage(junk));
    EXPECT_EQ(t.Width(), 3);  // unchanged
    EXPECT_EQ(log.Count(platform::LogType::Error, "cannot decode"), 1);
}

std::vector<std::uint8_t> Encode(int width, int height, bool jpeg) {
    // One flat grey compresses very well, so the 1024 x 1024 PNG is tiny next to its 4 MB of
    // pixels and still has to load.
    const std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4, 128);
    std::vector<std::uint8_t> out;
    const auto sink = [](void* ctx, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(ctx);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data),
                      static_cast<std::uint8_t*>(data) + size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, width, height, 4, pixels.data(), 90);
    else
        stbi_write_png_to_func(sink, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// Writes the low 16 bits of v, high byte first, and drops the rest: 16000, which is 0x3E80,
// becomes 3E 80. The vector must already hold at least at + 2 bytes.
void PutBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    bytes[at] = std::uint8_t(v >> 8);
    bytes[at + 1] = std::uint8_t(v);
}

// An image whose header claims another size: PNG's IHDR width and height, JPEG's frame header.
std::vector<std::uint8_t> Claiming(std::vector<std::uint8_t> image, std::uint32_t width,
                                   std::uint32_t height) {
    if (image[0] == 0x89) {  // PNG
        // Width and height are 32-bit fields at offsets 16 and 20, after the 8-byte signature, the
        // chunk length and the chunk type; two 16-bit writes fill one field. The chunk checksum
        // keeps its old value.
        PutBigEndian16(image, 16, width >> 16), PutBigEndian16(image, 18, width);
        PutBigEndian16(image, 20, height >> 16), PutBigEndian16(image, 22, height);
        return image;
    }
    // Looks for the baseline frame marker FF C0. Height comes before width, 5 and 7 bytes from the
    // marker, after the length and precision. The bound keeps the last write, at i + 8, inside the
    // data.
    for (std::size_t i = 2; i + 9 < image.size(); ++i)
        if (image[i] == 0xFF && image[i + 1] == 0xC0) {
            PutBigEndian16(image, i + 5, height);
            PutBigEndian16(image, i + 7, width);
            break;
        }
    return image;
}

// A tiny file once decoded into gigabytes: the declared size is checked against a cap and against what
// the data can hold before anything of that size is allocated.
TEST(Texture, ImageHeadersClaimingMoreThanTheyHoldAreRefused) {
    // 16000 x 16000 is stopped by the cap; 4000 x 4000 passes the cap but is too much for the data
    // of an 8 x 8 image. 4096 x 1 claims few enough pixels to load.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;  // nullptr: loads
    } cases[] = {
        {"PNG claiming 16000 x 16000", Claiming(Encode(8, 8, false), 16000, 16000), "exceeds the limit"},
        {"JPEG claiming 16000 x 16000", Claiming(Encode(8, 8, true), 16000, 16000), "exceeds the limit"},
        {"PNG claiming 4000 x 4000", Claiming(Encode(8, 8, false), 4000, 4000), "more than its"},
        {"JPEG claiming 4000 x 4000", Claiming(Encode(8, 8, true), 4000, 4000), "more than its"},
        {"JPEG claiming 4096 x 1", Claiming(Encode(8, 8, true), 4096, 1), nullptr},
        {"a plain image that packs well", Encode(1024, 1024, false), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvix::test::LogCapture log;
        Texture t(2, 2);
        EXPECT_EQ(t.LoadImage(c.bytes), c.reason == nullptr);
        if (c.reason) {
            EXPECT_EQ(log.Count(platform::LogType::Error, c.reason), 1);
            EXPECT_EQ(t.Width(), 2) << "unchanged";
        }
    }
}

TEST(Material, CopyKeepsEverythingButIdentity) {
    Material m(Shader::Find("UI/Default"), "glow");
    Texture tex(1, 1);
    m.SetFloat("_Range", 0.5f);
    m.SetInt("_Stencil", 3);
    m.SetColor("_Tint", Color::Red());
    m.SetVector("_Center", {1, 2, 3, 4});
    m.SetVectorArray("_Points", {{1, 0, 0, 0}, {0, 1, 0, 0}});
    m.SetTexture("_MaskTex", &tex);
    auto copy = m.Copy();
    EXPECT_NE(copy.get(), &m);
    EXPECT_NE(copy->Id(), m.Id());
    EXPECT_EQ(copy->Name(), "glow");
    EXPECT_EQ(copy->GetShader(), m.GetShader());
    EXPECT_EQ(copy->GetFloat("_Range"), 0.5f);
    EXPECT_EQ(copy->GetInt("_Stencil"), 3);
    EXPECT_EQ(copy->GetColor("_Tint"), Color::Red());
    EXPECT_EQ(copy->GetVector("_Center"), Vector4(1, 2, 3, 4));
    EXPECT_EQ(copy->GetVectorArray("_Points").size(), 2u);
    // The texture is shared with the source, while plain values such as _Range are separate in the
    // copy.
    EXPECT_EQ(copy->GetTexture("_MaskTex").Get(), &tex);
    copy->SetFloat("_Range", 1);
    EXPECT_EQ(m.GetFloat("_Range"), 0.5f);
    EXPECT_FALSE(m.HasProperty("_Missing"));
    EXPECT_EQ(m.GetFloat("_Missing"), 0);
}

TEST(Material, ShaderLookupKeepsTheOldShaderOnFailure) {
    Shader custom("UI/stencil_mask", "source");
    Shader::Register(&custom);
    Material m(Shader::Find("UI/Default"));
    m.SetShaderByName("UI/stencil_mask");
    EXPECT_EQ(m.GetShader().Get(), &custom);
    Corvix::test::LogCapture log;
    m.SetShaderByName("UI/nope");
    EXPECT_EQ(m.GetShader().Get(), &custom);
    EXPECT_GE(log.Count(platform::LogType::Warning, "UI/nope"), 1);
    {
        Shader newer("UI/stencil_mask", "newer");
        Shader::Register(&newer);
        EXPECT_EQ(Shader::Find("UI/stencil_mask").Get(), &newer);  // the latest registration wins
    }
    // Leaving the block destroyed newer, and the lookup falls back to the earlier registration of
    // that name.
    EXPECT_EQ(Shader::Find("UI/stencil_mask").Get(), &custom);  // a destroyed shader is no longer found
}

class RendererTest : public Corvix::test::EngineTest {};

TEST_F(RendererTest, InstanceIsMadeOnFirstAccess) {
    Material shared(Shader::Find("UI/Default"), "fx");
    shared.SetFloat("_A", 1);
    Renderer* r = platform::SceneObject::Create("r")->AddComponent<Renderer>();
    r->sharedMaterial = &shared;
    // The first call makes a separate copy of the shared material and the next returns the same
    // one, so the edit below leaves shared at 1.
    Material* instance = r->GetMaterial();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, &shared);
    EXPECT_EQ(r->GetMaterial(), instance);
    instance->SetFloat("_A", 2);
    EXPECT_EQ(shared.GetFloat("_A"), 1);
}

TEST(Sprite, UvAndAtlasLookup) {
    Texture page(200, 100);
    Sprite s("star", &page, Rect(50, 20, 100, 50), {0.5f, 0.5f}, {10, 5, 10, 5});
    // The order is left, bottom, right, top: 50 / 200, 20 / 100, 150 / 200, 70 / 100. The inner
    // rect moves in by the borders, so its left is 60 / 200 = 0.3.
    EXPECT_EQ(s.OuterUv(), Vector4(0.25f, 0.2f, 0.75f, 0.7f));
    EXPECT_EQ(s.InnerUv(), Vector4(0.3f, 0.25f, 0.7f, 0.65f));
    SpriteAtlas atlas("icons", {Handle<Sprite>(&s)});
    EXPECT_EQ(atlas.GetSprite("star").Get(), &s);
    EXPECT_FALSE(atlas.GetSprite("moon"));
}

}  // namespace

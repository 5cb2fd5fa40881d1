/*
 * Sets up a renderer of a chosen screen size for each test, builds small UI scenes and compares
 * drawn pictures with stored PNG files. A test makes elements with the helpers, calls `Frame` to
 * run the engine once and read the pixels back, then passes the picture to the golden comparison.
 * Textures, sprites and materials live in `owned_` until `TearDown`, so the raw pointers the
 * helpers return must not be used after it.
 */
#include "tests/support/render/render_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/application.h"

namespace rendertest {
namespace fs = std::filesystem;
using platform::render::Image;

Color32 PixelAt(const Image& image, int x, int y) {
    // Pixels lie row after row, four bytes each: at width 128, pixel (3, 2) starts at (2 * 128 +
    // 3) * 4 = 1036. Nothing checks the range, so x and y must lie inside the picture.
    const std::size_t i = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

void ExpectGoldenAt(const fs::path& goldens, const fs::path& output, const Image& actual,
                    std::string_view name) {
    const fs::path golden = goldens / (std::string(name) + ".png");
    const char* update = std::getenv("CORVIX_UPDATE_GOLDENS");
    // Only the exact value "1" rewrites references; any other value still compares.
    if (update && std::string_view(update) == "1") {
        fs::create_directories(golden.parent_path());
        ASSERT_TRUE(platform::render::WritePng(golden, actual));
        std::printf("updated %s\n", golden.string().c_str());
        return;
    }
    const auto expected = platform::render::ReadPng(golden);
    // A failed ASSERT returns from this function, so `expected` is not dereferenced when the file
    // could not be read. It does not stop the calling test body by itself.
    ASSERT_TRUE(expected.has_value()) << golden << " is missing; CORVIX_UPDATE_GOLDENS=1 writes it";
    ASSERT_EQ(actual.width, expected->width);
    ASSERT_EQ(actual.height, expected->height);

    const auto difference = platform::render::CompareImages(actual, *expected, kChannelTolerance);
    // The size of `rgba` divided by 4 is the pixel count. A 128 by 128 picture has 16384 pixels,
    // so 163 differing ones pass (0.995%) and 164 fail (1.001%).
    const double share = double(difference.differing) / double(actual.rgba.size() / 4);
    if (share <= kDifferingShare) return;
    const fs::path& out = output;
    fs::create_directories(out);
    platform::render::WritePng(out / (std::string(name) + ".actual.png"), actual);
    platform::render::WritePng(out / (std::string(name) + ".diff.png"), difference.diff);
    ADD_FAILURE() << name << ": " << difference.differing << " pixels (" << share * 100
                  << "%) differ by more than " << kChannelTolerance << " (worst " << difference.worst
                  << "); see " << (out / name).string() << ".actual.png and .diff.png";
}

RenderTest::RenderTest(int width, int height) : width_(width), height_(height) {}

void RenderTest::SetUp() {
    platform::DeviceProfile profile;
    profile.screenWidth = width_;
    profile.screenHeight = height_;
    platform::Application::ApplyProfile(profile);
    auto made = platform::render::Renderer::Create();
    ASSERT_TRUE(made.renderer) << made.error;
    renderer = std::move(made.renderer);
    // Only a raw pointer is handed over; the fixture's `renderer` member keeps ownership.
    platform::SetFrameRenderer(renderer.get());
}

void RenderTest::TearDown() {
    // The engine shuts down first, while the renderer and the objects in `owned_` that scene
    // components may point to still exist.
    engine.Shutdown();
    renderer.reset();
    owned_.clear();
    platform::Application::Reset();
}

Image RenderTest::Frame() {
    engine.Frames(1);
    return renderer->ReadFrame();
}

SceneObject* RenderTest::MakeCanvas(std::string name) {
    SceneObject* o = SceneObject::Create(std::move(name));
    o->AddComponent<platform::ui::Canvas>();
    platform::ui::EnsureElement(o);
    return o;
}

SceneObject* RenderTest::MakeElement(SceneObject* parent, std::string name, Vector2 centre, Vector2 size) {
    // `MakeImage` and `MakeText` build on this, so position and size are set in one place for
    // both.
    SceneObject* o = SceneObject::Create(std::move(name), parent);
    platform::ui::UiElement* e = platform::ui::EnsureElement(o);
    e->SetSizeDelta(size);
    e->SetAnchoredPosition(centre);
    return o;
}

platform::ui::Image* RenderTest::MakeImage(SceneObject* parent, std::string name, Vector2 centre,
                                           Vector2 size, platform::ui::Sprite* sprite, Color color) {
    auto* image = MakeElement(parent, std::move(name), centre, size)->AddComponent<platform::ui::Image>();
    image->SetSprite(sprite);
    image->SetColor(color);
    return image;
}

platform::ui::Text* RenderTest::MakeText(SceneObject* parent, std::string name, Vector2 centre, Vector2 size,
                                         std::string text, int fontSize, Color color) {
    auto* t = MakeElement(parent, std::move(name), centre, size)->AddComponent<platform::ui::Text>();
    t->SetFont(platform::ui::Font::Default());
    t->SetFontSize(fontSize);
    t->SetAlignment(platform::ui::TextAnchor::MiddleCenter);
    t->SetColor(color);
    t->SetText(std::move(text));
    return t;
}

platform::ui::Texture* RenderTest::MakeTexture(int width, int height,
                                               const std::function<Color(int, int)>& paint,
                                               platform::ui::TextureFormat format) {
    auto texture = std::make_unique<platform::ui::Texture>(width, height, format);
    // `paint` runs once per pixel, left to right within a row and starting at row 0, so a callable
    // that keeps state can rely on that order.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) texture->SetPixel(x, y, paint(x, y));
    texture->Apply();
    // The pointer is taken before the move, which leaves `texture` null.
    auto* raw = texture.get();
    owned_.push_back(std::move(texture));
    return raw;
}

platform::ui::Sprite* RenderTest::MakeSprite(platform::ui::Texture* texture, Vector4 border) {
    auto sprite = std::make_unique<platform::ui::Sprite>(
        "sprite", texture, Rect(0, 0, float(texture->Width()), float(texture->Height())), Vector2(0.5f, 0.5f),
        border);
    auto* raw = sprite.get();
    owned_.push_back(std::move(sprite));
    return raw;
}

platform::ui::Material* RenderTest::MakeMaterial(platform::ui::Shader* shader) {
    auto material = std::make_unique<platform::ui::Material>(
        shader ? platform::Handle<platform::ui::Shader>(shader) : platform::ui::Shader::Find("UI/Default"));
    auto* raw = material.get();
    owned_.push_back(std::move(material));
    return raw;
}

}  // namespace rendertest

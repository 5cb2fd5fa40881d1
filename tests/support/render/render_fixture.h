#pragma once
// A headless renderer over a manual-clock engine with a small screen, scene-building helpers for UI
// elements, procedural textures, and comparison with a test program's reference pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace rendertest {

using platform::Color;
using platform::Color32;
using platform::Rect;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using platform::Vector4;

// A pixel of a picture differs when one channel differs by more than this much...
inline constexpr int kChannelTolerance = 16;
// ...and a picture matches its reference while at most this share of its pixels differ.
inline constexpr double kDifferingShare = 0.01;

// Compares `actual` with <goldens>/<name>.png. On a mismatch it writes the picture and a difference image
// (differing pixels red) into `output` and fails, naming both. With CORVIX_UPDATE_GOLDENS=1 in the
// environment it writes the reference instead.
void ExpectGoldenAt(const std::filesystem::path& goldens, const std::filesystem::path& output,
                    const platform::render::Image& actual, std::string_view name);
#ifdef CORVIX_GOLDEN_DIR
// The same with the test program's own folders, which its CMakeLists defines (corvix_golden_dirs).
inline void ExpectGolden(const platform::render::Image& actual, std::string_view name) {
    ExpectGoldenAt(CORVIX_GOLDEN_DIR, CORVIX_RENDER_OUTPUT_DIR, actual, name);
}
#endif

// The RGBA bytes of pixel (x, y), counted from the top-left.
Color32 PixelAt(const platform::render::Image& image, int x, int y);

class RenderTest : public Corvix::test::EngineTest {
protected:
    explicit RenderTest(int width = 128, int height = 128);
    void SetUp() override;
    void TearDown() override;

    // Runs one frame (UI rebuild, then drawing) and answers what it drew.
    platform::render::Image Frame();

    // An overlay canvas covering the screen.
    SceneObject* MakeCanvas(std::string name = "Canvas");
    // A child element centred on `centre` (pixels from the parent's centre) of `size`.
    SceneObject* MakeElement(SceneObject* parent, std::string name, Vector2 centre, Vector2 size);
    platform::ui::Image* MakeImage(SceneObject* parent, std::string name, Vector2 centre, Vector2 size,
                                   platform::ui::Sprite* sprite = nullptr, Color color = Color::White());
    platform::ui::Text* MakeText(SceneObject* parent, std::string name, Vector2 centre, Vector2 size,
                                 std::string text, int fontSize, Color color = Color::White());

    // A texture owned by the test whose pixel (x, y) (from the bottom-left) is paint(x, y).
    platform::ui::Texture* MakeTexture(
        int width, int height, const std::function<Color(int, int)>& paint,
        platform::ui::TextureFormat format = platform::ui::TextureFormat::RGBA32);
    // A sprite over the whole texture with a slicing border (left, bottom, right, top).
    platform::ui::Sprite* MakeSprite(platform::ui::Texture* texture, Vector4 border = {});
    // A material owned by the test, with the default UI shader unless another is given.
    platform::ui::Material* MakeMaterial(platform::ui::Shader* shader = nullptr);

    const int width_;
    const int height_;
    std::unique_ptr<platform::render::Renderer> renderer;

private:
    std::vector<std::unique_ptr<platform::Object>> owned_;
};

}  // namespace rendertest

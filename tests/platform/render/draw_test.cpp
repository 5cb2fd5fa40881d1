// What gets drawn, where and in which order, and how many draw calls it takes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/render/render_fixture.h"
#include "tests/support/temp_dir.h"

namespace rendertest {
namespace {

using platform::ui::Camera;
using platform::ui::Canvas;
using platform::ui::Material;
using platform::ui::RenderMode;
using platform::ui::Sprite;

// Channels of exactly 0 or 1 become 0 or 255 without rounding, so the tests can compare pixels for
// equality.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

// Adds helpers for scenes whose result can be read from one pixel: opaque covers fill the frame,
// so the middle shows whichever was drawn last.
class DrawTest : public RenderTest {
protected:
    // A full-screen image of one colour under `parent`.
    platform::ui::Image* Cover(SceneObject* parent, std::string name, Color color) {
        // The empty position is the middle of the parent, and without a sprite the image is a
        // plain colour.
        return MakeImage(parent, std::move(name), {}, {128, 128}, nullptr, color);
    }
    // A canvas seen through a new camera of that depth that maps one world unit to one pixel.
    SceneObject* CameraCanvas(std::string name, float depth) {
        // The name is read here and moved from below, so the camera has to be made first.
        // WorldCanvasIsSeenThroughItsCamera finds its camera by this name.
        auto* camera = SceneObject::Create(name + " camera")->AddComponent<Camera>();
        // Half the visible height: 64 shows 128 units over the 128 pixels of the frame.
        camera->orthographicSize = 64;
        camera->depth = depth;
        SceneObject* canvas = MakeCanvas(std::move(name));
        auto* c = canvas->GetComponent<Canvas>();
        c->renderMode = RenderMode::ScreenSpaceCamera;
        c->worldCamera = camera;
        return canvas;
    }
    Color32 Centre() {
        const auto frame = Frame();
        return PixelAt(frame, 64, 64);
    }
};

TEST_F(DrawTest, ImageLandsWhereItsElementIs) {
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "red", {-32, 32}, {32, 32}, nullptr, kRed);
    const auto frame = Frame();
    ASSERT_EQ(frame.width, 128);
    ASSERT_EQ(frame.height, 128);
    // Centred 32 px left of and above the middle: x 16..48, y (from the top) 16..48.
    EXPECT_EQ(PixelAt(frame, 32, 32), Color32(255, 0, 0, 255));
    // 10 is left of the image's first column, 16, and in the next check 60 is below its last row,
    // so both hit the black background.
    EXPECT_EQ(PixelAt(frame, 10, 32), Color32(0, 0, 0, 255));
    EXPECT_EQ(PixelAt(frame, 32, 60), Color32(0, 0, 0, 255));
    // One plain image is one quad: a single call with four corners.
    EXPECT_EQ(renderer->LastFrameStats().drawCalls, 1);
    EXPECT_EQ(renderer->LastFrameStats().graphics, 1);
    EXPECT_EQ(renderer->LastFrameStats().vertices, 4);
}

TEST_F(DrawTest, DrawOrder) {
    // Each case builds its scene so that the rule under test decides the colour. The build
    // functions run one at a time in the loop below, as scenes alive together would cover each
    // other.
    const struct {
        const char* name;
        std::function<void()> build;
        Color32 top;  // what the middle of the screen shows
    } cases[] = {
        {"siblings in hierarchy order",
         [this] {
             SceneObject* c = MakeCanvas();
             Cover(c, "first", kRed);
             Cover(c, "second", kGreen);
         },
         Color32(0, 255, 0)},
        {"a child after its parent",
         [this] {
             // Owner gives the object that carries the parent image, so the red cover becomes its
             // child and not its sibling.
             SceneObject* c = MakeCanvas();
             Cover(Cover(c, "parent", kGreen)->Owner(), "child", kRed);
         },
         Color32(255, 0, 0)},
        {"root canvases by sorting order",
         [this] {
             // Made first but sorted last: by creation order alone, green would end on top.
             SceneObject* high = MakeCanvas("high");
             high->GetComponent<Canvas>()->sortingOrder = 5;
             Cover(high, "red", kRed);
             Cover(MakeCanvas("low"), "green", kGreen);
         },
         Color32(255, 0, 0)},
        {"a nested canvas that overrides sorting",
         [this] {
             // The nested canvas is the earlier sibling, so only its overridden order can put red
             // over green.
             SceneObject* c = MakeCanvas();
             SceneObject* nested = MakeElement(c, "nested", {}, {128, 128});
             auto* n = nested->AddComponent<Canvas>();
             n->overrideSorting = true;
             n->sortingOrder = 10;
             Cover(nested, "red", kRed);
             Cover(c, "green", kGreen);
         },
         Color32(255, 0, 0)},
        {"a nested canvas without override keeps hierarchy order",
         [this] {
             SceneObject* c = MakeCanvas();
             SceneObject* nested = MakeElement(c, "nested", {}, {128, 128});
             // Same scene as the case before, but overrideSorting stays unset. The order of 10
             // must then have no effect, and the later sibling wins.
             nested->AddComponent<Canvas>()->sortingOrder = 10;
             Cover(nested, "red", kRed);
             Cover(c, "green", kGreen);
         },
         Color32(0, 255, 0)},
        {"cameras by depth",
         [this] {
             // The camera with the greater depth is made first, so creation order would give
             // green.
             Cover(CameraCanvas("front", 1), "red", kRed);
             Cover(CameraCanvas("back", 0), "green", kGreen);
         },
         Color32(255, 0, 0)},
        {"overlay over every camera",
         [this] {
             SceneObject* overlay = MakeCanvas("overlay");
             // The sorting orders, -100 here and 100 below, pull against the expected result: an
             // overlay has to win even with the lower number.
             overlay->GetComponent<Canvas>()->sortingOrder = -100;
             Cover(overlay, "green", kGreen);
             SceneObject* seen = CameraCanvas("seen", 5);
             seen->GetComponent<Canvas>()->sortingOrder = 100;
             Cover(seen, "red", kRed);
         },
         Color32(0, 255, 0)},
        {"inactive objects and disabled graphics draw nothing",
         [this] {
             SceneObject* c = MakeCanvas();
             // Blue comes first, so either of the two later covers would hide it if it were still
             // drawn.
             Cover(c, "blue", kBlue);
             Cover(c, "hidden", kRed)->Owner()->SetActive(false);
             Cover(c, "off", kGreen)->SetEnabled(false);
         },
         Color32(0, 0, 255)},
        {"graphics outside a canvas draw nothing",
         [this] {
             Cover(MakeCanvas(), "blue", kBlue);
             // 500 units around (64, 64) reach from -186 to 314 on both axes, so the image would
             // cover the sampled pixel if it were drawn at all.
             MakeImage(nullptr, "loose", {64, 64}, {500, 500}, nullptr, kRed);
         },
         Color32(0, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.build();
        EXPECT_EQ(Centre(), c.top);
        // Clears the scene and lets the engine run a frame before the next case, since a leftover
        // canvas would take part in the next drawing order.
        for (SceneObject* root : SceneObject::Roots()) platform::Destroy(root);
        engine.Frames(1);
    }
}

TEST_F(DrawTest, WorldCanvasIsSeenThroughItsCamera) {
    SceneObject* canvas = CameraCanvas("world", 0);
    // In world space the canvas keeps its place when the camera moves, which is what makes the
    // shift below visible.
    canvas->GetComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    MakeImage(canvas, "red", {0, 0}, {16, 16}, nullptr, kRed);
    // Moving the camera 32 units right moves what it sees 32 pixels left, as raycasts see it.
    SceneObject::Find("world camera")->GetComponent<Camera>()->position.x = 32;
    const auto frame = Frame();
    // The image's centre moves from 64 to 32, and its 16 pixels cover x 24..40. The old place at
    // 64 is background again.
    EXPECT_EQ(PixelAt(frame, 32, 64), Color32(255, 0, 0, 255));
    EXPECT_EQ(PixelAt(frame, 64, 64), Color32(0, 0, 0, 255));
}

// Draws each scene with batching on and off and counts the calls. Graphics may share a call if
// they agree in texture and material and if gathering them moves none across another that it
// overlaps. With batching off, the count is the number of graphics.
TEST_F(DrawTest, Batching) {
    // Each sprite gets a texture of its own, so a and b can never go into the same call.
    Sprite* a = MakeSprite(MakeTexture(4, 4, [](int, int) { return Color::White(); }));
    Sprite* b = MakeSprite(MakeTexture(4, 4, [](int, int) { return Color(1, 1, 0, 1); }));
    // Ten 8 x 8 images in a row, `step` apart (8 or more: none overlaps the next).
    const auto row = [&](SceneObject* c, float step, const std::function<Sprite*(int)>& sprite) {
        std::vector<platform::ui::Image*> images;
        // With a step of 10 the centres run from -50 to 40 with gaps of 2 pixels. With a step of 6
        // each image covers 2 pixels of the one before.
        for (int i = 0; i < 10; ++i)
            images.push_back(MakeImage(c, "i", {float(i) * step - 50, 0}, {8, 8}, sprite(i)));
        return images;
    };
    // Two pages set apart fall into one call per page. Overlapping, each image has to stay above
    // its neighbour from the other page, so nothing can be gathered and all 10 calls remain.
    const struct {
        const char* name;
        std::function<void(SceneObject*)> build;
        int batched, unbatched;
    } cases[] = {
        {"one sprite page", [&](SceneObject* c) { row(c, 10, [&](int) { return a; }); }, 1, 10},
        {"two pages apart", [&](SceneObject* c) { row(c, 10, [&](int i) { return i % 2 ? a : b; }); }, 2, 10},
        {"two pages overlapping", [&](SceneObject* c) { row(c, 6, [&](int i) { return i % 2 ? a : b; }); },
         10, 10},
        {"another material between overlapping graphics",
         [&](SceneObject* c) {
             // Only the fifth image gets this material. It overlaps both neighbours, so the row
             // splits into images 0..3, image 4 and images 5..9: three calls.
             Material* masked = MakeMaterial();
             masked->SetFloat("_StencilComp", 3);
             row(c, 6, [&](int) { return a; })[4]->SetMaterial(masked);
         },
         3, 10},
        {"another material beside the others",
         [&](SceneObject* c) {
             Material* masked = MakeMaterial();
             masked->SetFloat("_StencilComp", 3);
             // With gaps between the images, those after the fifth can join those before it, which
             // leaves one call per material.
             row(c, 10, [&](int) { return a; })[4]->SetMaterial(masked);
         },
         2, 10},
        {"texts over images",
         [&](SceneObject* c) {
             // The three images make one call and the two texts another. The last image spans x
             // 30..50 and the nearest text ends at 10, so drawing it early changes no pixel.
             MakeImage(c, "i", {-40, 0}, {20, 20}, a);
             MakeImage(c, "i", {0, 0}, {20, 20}, a);
             MakeText(c, "t", {-40, 0}, {20, 20}, "ab", 12);
             MakeText(c, "t", {0, 0}, {20, 20}, "cd", 12);
             MakeImage(c, "i", {40, 0}, {20, 20}, a);  // beside the texts: joins the first run
         },
         2, 5},
        {"an image over a text over an image",
         [&](SceneObject* c) {
             // Both images use the same sprite, but the text lies over the first and under the
             // second. Joining them would put the text on the wrong side of one.
             MakeImage(c, "i", {0, 0}, {40, 40}, a);
             MakeText(c, "t", {0, 0}, {40, 40}, "ab", 16);
             MakeImage(c, "i", {0, 0}, {10, 10}, a);
         },
         3, 3},
        {"cameras never share a call",
         [&](SceneObject* c) {
             // Same sprite and no overlap, yet the two canvases are seen through different views,
             // so each needs its own call.
             MakeImage(c, "i", {-40, 0}, {8, 8}, a);
             MakeImage(CameraCanvas("seen", 0), "i", {40, 0}, {8, 8}, a);
         },
         2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built once and then drawn in both modes, so the two counts belong to the same scene.
        c.build(MakeCanvas());
        for (const bool batching : {true, false}) {
            renderer->SetBatching(batching);
            Frame();
            EXPECT_EQ(renderer->LastFrameStats().drawCalls, batching ? c.batched : c.unbatched);
        }
        for (SceneObject* root : SceneObject::Roots()) platform::Destroy(root);
        // The inner loop ends with batching off; this turns it on again before the frame that
        // follows and the next scene.
        renderer->SetBatching(true);
        engine.Frames(1);
    }
}

// Batches gather graphics across others that cover none of their pixels; the picture, stencil masks
// included, is exactly the one of one call per graphic.
TEST_F(DrawTest, BatchedAndSeparateDrawsLookTheSame) {
    // Alpha varies from texel to texel and the other art is translucent too, so swapping two
    // overlapping graphics would change the blended colours.
    Sprite* soft = MakeSprite(MakeTexture(16, 16, [](int x, int y) {
        return Color(float(x) / 15, float(y) / 15, 0.5f, (x + y) % 3 ? 1.0f : 0.4f);
    }));
    Sprite* plain =
        MakeSprite(MakeTexture(4, 4, [](int x, int) { return Color(0.2f, 0.4f, float(x) / 3, 0.8f); }));
    Material* mask = MakeMaterial();
    mask->SetFloat("_Stencil", 1);
    mask->SetFloat("_StencilComp", 8);
    mask->SetFloat("_StencilOp", 2);
    mask->SetFloat("_ColorMask", 0);
    Material* masked = MakeMaterial();
    masked->SetFloat("_Stencil", 1);
    masked->SetFloat("_StencilComp", 3);
    SceneObject* canvas = MakeCanvas();
    // Made first, so in hierarchy order it marks the stencil before any of the masked images tests
    // it.
    MakeImage(canvas, "mask", {-20, 20}, {60, 50})->SetMaterial(mask);
    // A fixed scatter of sprites, texts and masked images, some overlapping, most not.
    unsigned seed = 7;
    // A small generator with a fixed seed, so every run gets the same scatter. Unsigned overflow
    // wraps by definition, and the shift takes the upper bits because the low ones repeat quickly.
    // next(120) yields -60..59: the first call gets 52332, whose remainder 12 becomes -48.
    const auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return float(int((seed >> 16) % unsigned(range)) - range / 2);
    };
    for (int i = 0; i < 40; ++i) {
        const Vector2 at(next(120), next(120));
        // Cycles through four kinds, ten of each. Neighbours in the hierarchy therefore always
        // differ in kind, and calls can only be saved by gathering across them.
        switch (i % 4) {
            case 0:
                MakeImage(canvas, "soft", at, {18, 14}, soft, Color(1, 1, 1, 0.7f));
                break;
            case 1:
                MakeImage(canvas, "plain", at, {12, 20}, plain);
                break;
            case 2:
                MakeText(canvas, "text", at, {30, 16}, "ab", 11, Color(1, 0.9f, 0.2f, 1));
                break;
            default:
                MakeImage(canvas, "masked", at, {16, 16}, soft)->SetMaterial(masked);
                break;
        }
    }
    const auto batched = Frame();
    // Has to be read before the next Frame, which replaces the statistics.
    const int batchedCalls = renderer->LastFrameStats().drawCalls;
    renderer->SetBatching(false);
    const auto separate = Frame();
    // The mask and the 40 scattered graphics, one call each.
    EXPECT_EQ(renderer->LastFrameStats().drawCalls, 41);
    EXPECT_LT(batchedCalls, 20);  // 41 graphics in 9 calls as written
    // Compares every byte without tolerance: batching may change the cost of a frame but not one
    // pixel.
    EXPECT_EQ(batched.rgba, separate.rgba);
}

TEST_F(DrawTest, TextureFormatsAndUploads) {
    const Color c(0.5f, 0.25f, 0.75f, 1);
    // With four bits a channel has 16 steps, each worth 17 of 255. 0.5 becomes step 8 and draws as
    // 136, 0.25 becomes step 4 and 68, and 0.75 becomes step 11 and 187.
    const struct {
        const char* name;
        platform::ui::TextureFormat format;
        Color32 drawn;
    } cases[] = {
        {"RGBA32", platform::ui::TextureFormat::RGBA32, Color32(c)},
        {"ARGB32", platform::ui::TextureFormat::ARGB32, Color32(c)},
        {"RGBA4444 keeps four bits a channel", platform::ui::TextureFormat::RGBA4444,
         Color32(136, 68, 187, 255)},
    };
    SceneObject* canvas = MakeCanvas();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        platform::ui::Texture* texture = MakeTexture(
            2, 2, [&](int, int) { return c; }, k.format);
        auto* image = MakeImage(canvas, k.name, {}, {128, 128}, MakeSprite(texture));
        const Color32 got = PixelAt(Frame(), 64, 64);
        // A difference of one is allowed because 0.5 of 255 is 127.5, which may round either way.
        EXPECT_NEAR(got.r, k.drawn.r, 1);
        EXPECT_NEAR(got.g, k.drawn.g, 1);
        EXPECT_NEAR(got.b, k.drawn.b, 1);

        // Pixels change what is drawn only once applied.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) texture->SetPixel(x, y, Color(1, 1, 1, 1));
        // The texture has been written but not applied, so the frame must still match the earlier
        // one exactly.
        EXPECT_EQ(PixelAt(Frame(), 64, 64), got);
        texture->Apply();
        EXPECT_EQ(PixelAt(Frame(), 64, 64), Color32(255, 255, 255, 255));
        // Removes only this image; the canvas serves all the formats.
        platform::Destroy(image->Owner());
    }
}

TEST_F(DrawTest, RawImageShowsItsUvRect) {
    platform::ui::Texture* halves = MakeTexture(8, 1, [](int x, int) { return x < 4 ? kRed : kGreen; });
    auto* raw = MakeElement(MakeCanvas(), "raw", {}, {128, 128})->AddComponent<platform::ui::RawImage>();
    raw->SetTexture(halves);
    raw->SetUvRect(Rect(0.5f, 0, 0.5f, 1));  // the right half only
    const auto frame = Frame();
    // Pixel 32 is a quarter of the way across, which would be red if the whole texture were shown.
    // Within the right half it reads at 0.5 + 0.25 * 0.5, about 0.63, well inside the green.
    EXPECT_EQ(PixelAt(frame, 32, 64), Color32(0, 255, 0, 255));
    EXPECT_EQ(PixelAt(frame, 118, 64), Color32(0, 255, 0, 255));
}

TEST_F(DrawTest, SnapshotIsTheFrameAsDrawn) {
    Corvix::test::TempDir dir;
    MakeImage(MakeCanvas(), "red", {-32, 32}, {32, 32}, nullptr, kRed);
    // The request comes before the frame it is meant for; the file is written while that frame is
    // drawn.
    renderer->RequestSnapshot(dir.Path() / "frame.png");
    const auto frame = Frame();
    const auto written = platform::render::ReadPng(dir.Path() / "frame.png");
    // Stops here if no picture could be read, as the next lines dereference it.
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->width, 128);
    EXPECT_EQ(written->rgba, frame.rgba);

    // Only the frame it was asked for; a folder that is not there is an error line.
    std::filesystem::remove(dir.Path() / "frame.png");
    // With the file deleted, a request that stayed active would create it again during this frame.
    Frame();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "frame.png"));
    // The missing folder must not stop the frame; the failure shows up as exactly one logged
    // error.
    renderer->RequestSnapshot(dir.Path() / "missing" / "frame.png");
    Frame();
    EXPECT_EQ(log.Count(platform::LogType::Error, "cannot write"), 1);
}

}  // namespace
}  // namespace rendertest

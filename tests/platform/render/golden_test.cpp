// Reference pictures of typical screens, compared within the tolerance stated in render_fixture.h.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/quaternion.h"
#include "tests/support/render/render_fixture.h"

namespace rendertest {
namespace {

using platform::Quaternion;
using platform::ui::FillMethod;
using platform::ui::ImageType;
using platform::ui::Material;
using platform::ui::Sprite;
using platform::ui::Texture;

// Makes its art in code, so apart from the reference pictures the tests need no image files. Each
// test builds one scene, draws a single frame and hands it to ExpectGolden with the name of its
// picture.
class GoldenTest : public RenderTest {
protected:
    explicit GoldenTest(int width = 128, int height = 128) : RenderTest(width, height) {}

    // 32 x 32 panel art with an 8 pixel border: a dark outline, a light band, a pale centre and a yellow
    // mark in each corner, so stretched corners or a lost centre show at once.
    Sprite* Frame9() {
        Texture* t = MakeTexture(32, 32, [](int x, int y) {
            // Distance to the nearest side: 0 on the rim and 15 in the middle. The first matching
            // line below wins, so the corner marks must be tested before the band that surrounds
            // them. (4, 4) has edge 4 in a corner and turns yellow, (16, 4) has the same edge but
            // is band, and (16, 16) is centre.
            const int edge = std::min({x, y, 31 - x, 31 - y});
            const bool corner = (x < 8 || x > 23) && (y < 8 || y > 23);
            if (edge < 2) return Color(0.1f, 0.1f, 0.3f, 1);
            if (corner && edge >= 3 && edge <= 5) return Color(1, 0.85f, 0.1f, 1);
            if (edge < 8) return Color(0.45f, 0.65f, 0.95f, 1);
            return Color(0.85f, 0.9f, 1, 1);
        });
        // The border has to match the 8 pixels used above, or the yellow marks would reach into
        // the stretched parts.
        return MakeSprite(t, {8, 8, 8, 8});
    }
    // A white disc with a soft edge on transparent ground.
    Sprite* Disc() {
        Texture* t = MakeTexture(64, 64, [](int x, int y) {
            // 31.5 is the middle of texels 0..63, which keeps the disc symmetric.
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f);
            // Solid up to a distance of 29 and gone at 30; 29.5 gives half alpha. The radius stays
            // short of the texture's edge, so the soft rim is never cut off.
            return Color(1, 1, 1, std::clamp(30.0f - d, 0.0f, 1.0f));
        });
        return MakeSprite(t);
    }
    // A 16 x 16 texture of 4 pixel squares in two colours.
    Sprite* Checker(Color a, Color b, int cell = 4, int size = 16) {
        // Whole cells are counted along both axes, and an odd sum picks a. With cells of 4, (5, 0)
        // gives 1 + 0 and so a, while (0, 0) gives b.
        return MakeSprite(
            MakeTexture(size, size, [=](int x, int y) { return ((x / cell + y / cell) % 2) ? a : b; }));
    }
};

// TEST_F creates its fixture without arguments, so a different frame size needs a class of its
// own.
class PanelGolden : public GoldenTest {
protected:
    PanelGolden() : GoldenTest(256, 256) {}
};

TEST_F(PanelGolden, PanelWithImagesAndText) {
    SceneObject* canvas = MakeCanvas();
    auto* background = MakeImage(canvas, "Background", {}, {}, nullptr, Color(0.08f, 0.1f, 0.2f, 1));
    // Anchors in opposite corners with no extra size stretch the background over the whole canvas,
    // whatever its size; the size passed above is empty.
    background->Element()->SetAnchorMin({0, 0});
    background->Element()->SetAnchorMax({1, 1});
    background->Element()->SetSizeDelta({0, 0});
    auto* panel = MakeImage(canvas, "Panel", {0, 0}, {208, 176}, Frame9());
    panel->SetType(ImageType::Sliced);
    // Everything below is a child of the panel, so positions count from its middle. The title at
    // 60 with a height of 36 spans 42..78, inside the panel's half height of 88.
    SceneObject* p = panel->Owner();
    MakeText(p, "Title", {0, 60}, {180, 36}, "Lobby", 26, Color(0.1f, 0.1f, 0.3f, 1));
    // One white disc serves both icons: the image colour multiplies the texture, so white takes on
    // any tint.
    Sprite* disc = Disc();
    MakeImage(p, "RoomsIcon", {-64, 14}, {28, 28}, disc, Color(0.9f, 0.2f, 0.2f, 1));
    MakeText(p, "Rooms", {14, 14}, {120, 24}, "Rooms 12", 16, Color(0.15f, 0.15f, 0.15f, 1));
    MakeImage(p, "CoinsIcon", {-64, -22}, {28, 28}, disc, Color(0.95f, 0.75f, 0.1f, 1));
    MakeText(p, "Coins", {14, -22}, {120, 24}, "Coins 340", 16, Color(0.15f, 0.15f, 0.15f, 1));
    auto* play = MakeImage(p, "Play", {0, -62}, {110, 34}, Frame9(), Color(0.5f, 1, 0.5f, 1));
    play->SetType(ImageType::Sliced);
    // A child of the button, so it is centred on the button and, coming later, drawn over its art.
    MakeText(play->Owner(), "Label", {0, 0}, {110, 34}, "<b>Play</b>", 18, Color(0.05f, 0.25f, 0.05f, 1));
    ExpectGolden(Frame(), "panel");
}

TEST_F(GoldenTest, SlicedImage) {
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "Ground", {}, {128, 128}, nullptr, Color(0.3f, 0.3f, 0.3f, 1));
    Sprite* frame = Frame9();
    // The same sprite at three proportions: if the corners were stretched along with the sides,
    // their marks would differ from shape to shape.
    auto* wide = MakeImage(canvas, "Wide", {0, 36}, {112, 40}, frame);
    wide->SetType(ImageType::Sliced);
    auto* tall = MakeImage(canvas, "Tall", {-34, -26}, {40, 70}, frame);
    tall->SetType(ImageType::Sliced);
    auto* hollow = MakeImage(canvas, "Hollow", {26, -26}, {56, 56}, frame);
    hollow->SetType(ImageType::Sliced);
    // Leaves out the middle part, so the grey ground has to show through the frame.
    hollow->fillCenter = false;
    ExpectGolden(Frame(), "sliced");
}

TEST_F(GoldenTest, FilledProgressImage) {
    SceneObject* canvas = MakeCanvas();
    Sprite* bar = MakeSprite(MakeTexture(64, 8, [](int x, int) {
        // Red rises from left to right, so the picture tells a bar that is cut off from one that
        // is squeezed into the filled part.
        const float t = float(x) / 63.0f;
        return Color(t, 0.8f, 0.2f, 1);
    }));
    const struct {
        const char* name;
        Vector2 centre, size;
        FillMethod method;
        // 0 starts at the left or the bottom and 1 at the right or the top, depending on the
        // method. The first bar spans x -60..40, so a quarter from the left ends at -35.
        int origin;
        float amount;
    } bars[] = {
        {"quarter from the left", {-10, 44}, {100, 14}, FillMethod::Horizontal, 0, 0.25f},
        {"most from the right", {-10, 20}, {100, 14}, FillMethod::Horizontal, 1, 0.6f},
        {"half from the bottom", {-30, -34}, {16, 70}, FillMethod::Vertical, 0, 0.5f},
        {"most from the top", {10, -34}, {16, 70}, FillMethod::Vertical, 1, 0.8f},
        {"empty", {50, -34}, {16, 70}, FillMethod::Vertical, 0, 0.0f},
    };
    for (const auto& b : bars) {
        // The track is made before its fill and lies under it. For the empty bar it is all that
        // may be seen.
        MakeImage(canvas, std::string(b.name) + " track", b.centre, b.size, nullptr,
                  Color(0.15f, 0.15f, 0.2f, 1));
        auto* fill = MakeImage(canvas, b.name, b.centre, b.size, bar);
        fill->SetType(ImageType::Filled);
        fill->SetFillMethod(b.method);
        fill->SetFillOrigin(b.origin);
        fill->SetFillAmount(b.amount);
    }
    ExpectGolden(Frame(), "filled");
}

TEST_F(GoldenTest, CanvasGroupFading) {
    SceneObject* canvas = MakeCanvas();
    // 32 texels over 128 pixels make each 8 texel square 32 pixels wide. Black and white behind
    // the graphics make every level of fading visible.
    MakeImage(canvas, "Checker", {}, {128, 128}, Checker(Color::White(), Color::Black(), 8, 32));
    SceneObject* half = MakeElement(canvas, "Half", {}, {128, 128});
    half->AddComponent<platform::ui::CanvasGroup>()->alpha = 0.5f;
    MakeImage(half, "Red", {-28, 28}, {56, 56}, nullptr, Color(1, 0, 0, 1));
    MakeText(half, "Label", {-28, 28}, {56, 56}, "50%", 16, Color(1, 1, 0, 1));
    SceneObject* quarter = MakeElement(half, "Quarter", {28, 28}, {56, 56});
    // Group alphas multiply down the hierarchy, so the blue image ends at 0.5 * 0.5 = 0.25.
    quarter->AddComponent<platform::ui::CanvasGroup>()->alpha = 0.5f;
    MakeImage(quarter, "Blue", {}, {56, 56}, nullptr, Color(0, 0.3f, 1, 1));
    SceneObject* own = MakeElement(half, "Own", {-28, -28}, {56, 56});
    auto* ignoring = own->AddComponent<platform::ui::CanvasGroup>();
    // Cuts this group off from Half, so the green image is not faded by the 0.5 above it.
    ignoring->ignoreParentGroups = true;
    MakeImage(own, "Green", {}, {56, 56}, nullptr, Color(0, 0.8f, 0, 1));
    // A vertex colour's own alpha multiplies with the group's.
    MakeImage(half, "Faint", {28, -28}, {56, 56}, nullptr, Color(1, 0.5f, 0, 0.5f));
    ExpectGolden(Frame(), "group_fade");
}

// Masks as the stencil mask widgets set them up: each nesting level writes its own bit where its shape
// is drawn (alpha clip gives the disc its shape), its content draws where every level's bit is set, and
// an unmask graphic after the masked subtree zeroes the stencil under the mask's shape again.
TEST_F(GoldenTest, NestedStencilMasks) {
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "Ground", {}, {128, 128}, nullptr, Color(0.25f, 0.25f, 0.25f, 1));
    // ref holds the bits of this level and all those around it, while writeMask holds only the
    // level's own bit. The inner mask uses 3 and 2, so it adds bit 2 and leaves the outer bit as
    // it is. Where the inner square sticks out of the disc only bit 2 is set, and content that
    // asks for 3 stays away.
    const auto mask = [&](int ref, int writeMask) {
        Material* m = MakeMaterial();
        m->SetFloat("_Stencil", float(ref));
        m->SetFloat("_StencilComp", 3);
        m->SetFloat("_StencilOp", 0);
        m->SetFloat("_StencilOpFail", 2);
        m->SetFloat("_StencilWriteMask", float(writeMask));
        m->SetFloat("_StencilReadMask", float(ref));
        m->SetFloat("_UseUIAlphaClip", 1);
        return m;
    };
    const auto masked = [&](int ref) {
        Material* m = MakeMaterial();
        m->SetFloat("_Stencil", float(ref));
        m->SetFloat("_StencilComp", 3);
        m->SetFloat("_StencilOp", 0);
        // Content only tests the stencil. With nothing writable it cannot disturb the bits that
        // later siblings depend on.
        m->SetFloat("_StencilWriteMask", 0);
        m->SetFloat("_StencilReadMask", float(ref));
        return m;
    };
    Material* unmask = MakeMaterial();
    unmask->SetFloat("_Stencil", 0);
    unmask->SetFloat("_StencilComp", 8);
    unmask->SetFloat("_StencilOp", 1);
    unmask->SetFloat("_ColorMask", 0);

    Sprite* disc = Disc();
    auto* outer = MakeImage(canvas, "Outer", {-10, 8}, {92, 92}, disc);
    outer->SetMaterial(mask(1, 1));
    // Larger than the 92 pixel disc on purpose, so the visible outline can come only from the
    // mask.
    auto* outerContent = MakeImage(outer->Owner(), "OuterContent", {}, {128, 128},
                                   Checker(Color(0.9f, 0.3f, 0.2f, 1), Color(0.6f, 0.1f, 0.1f, 1)));
    outerContent->SetMaterial(masked(1));
    auto* inner = MakeImage(outer->Owner(), "Inner", {30, -26}, {60, 60});
    inner->SetMaterial(mask(3, 2));
    auto* innerContent =
        MakeImage(inner->Owner(), "InnerContent", {}, {128, 128}, nullptr, Color(0.2f, 0.9f, 0.3f, 1));
    innerContent->SetMaterial(masked(3));
    // Repeats the position and size of Inner, since it must clear the same pixels. As a later
    // sibling it runs after the inner content, which still needs the bits.
    MakeImage(outer->Owner(), "InnerUnmask", {30, -26}, {60, 60})->SetMaterial(unmask);
    // Comes after the whole Outer subtree and uses the same disc, so it covers the shape that
    // Outer marked.
    MakeImage(canvas, "OuterUnmask", {-10, 8}, {92, 92}, disc)->SetMaterial(unmask);
    // Drawn after both unmasks with the outer level's test: nothing is left to pass it.
    auto* after = MakeImage(canvas, "AfterUnmask", {0, 0}, {128, 12}, nullptr, Color(1, 1, 0, 1));
    after->SetMaterial(masked(1));
    // An unmasked bar over everything: the colour writes of the masks and unmasks left nothing behind.
    MakeImage(canvas, "Free", {0, -54}, {128, 10}, nullptr, Color(0.3f, 0.5f, 1, 1));
    ExpectGolden(Frame(), "stencil_masks");
}

TEST_F(GoldenTest, RotatedElement) {
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "Ground", {}, {128, 128}, nullptr, Color(0.2f, 0.22f, 0.25f, 1));
    auto* card = MakeImage(canvas, "Card", {-6, 10}, {80, 48}, Frame9());
    card->SetType(ImageType::Sliced);
    // Turns the sliced card by 30 degrees around the axis facing the viewer; the label is its
    // child and must turn with it.
    card->Element()->SetLocalRotation(Quaternion::Euler(0, 0, 30));
    MakeText(card->Owner(), "Label", {}, {80, 48}, "Spin", 18, Color(0.1f, 0.1f, 0.3f, 1));
    auto* diamond = MakeImage(canvas, "Diamond", {38, -40}, {24, 24}, nullptr, Color(1, 0.4f, 0.1f, 1));
    // A 24 pixel square on its corner reaches about 17 pixels from its centre, so at (38, -40) it
    // still fits within the frame's 64.
    diamond->Element()->SetLocalRotation(Quaternion::Euler(0, 0, 45));
    auto* squashed = MakeImage(canvas, "Squashed", {-38, -40}, {30, 30},
                               Checker(Color(0.9f, 0.9f, 0.9f, 1), Color(0.2f, 0.6f, 0.9f, 1)));
    squashed->Element()->SetLocalRotation(Quaternion::Euler(0, 0, -20));
    // Stretches the 30 pixel square to 42 by 18 along its own axes, so it must appear as a tilted
    // rectangle with square corners, not a skewed one.
    squashed->Element()->SetLocalScale({1.4f, 0.6f, 1});
    ExpectGolden(Frame(), "rotated");
}

}  // namespace
}  // namespace rendertest

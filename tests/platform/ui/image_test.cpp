/*
 * Checks the meshes, native sizes and reflection data of images. The fixture holds one 200 x 100
 * texture and one sprite cut from it, and the expected sprite uvs follow from those numbers. Mesh
 * tests set up an image, then call Rebuild directly or run an engine frame. In a plain quad,
 * vertex 3 is the bottom-left corner and vertex 1 the top-right. The last test goes through the
 * class registry and the cloner instead.
 */
#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/reflect/cloner.h"
#include "platform/reflect/registry.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Color;
using platform::Color32;
using platform::Rect;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using namespace platform::ui;

class ImageTest : public Corvix::test::EngineTest {
protected:
    Image* MakeImage(Vector2 size) {
        Image* img = SceneObject::Create("img")->AddComponent<Image>();
        img->Element()->SetSizeDelta(size);
        img->SetSprite(&sprite);
        return img;
    }
    // Declared before the sprite that points at it, so it is constructed earlier and destroyed
    // later.
    Texture page{200, 100};
    // 100 x 50 pixels at (50, 20), borders 10 left and right, 5 bottom and top.
    Sprite sprite{"panel", &page, Rect(50, 20, 100, 50), {0.5f, 0.5f}, {10, 5, 10, 5}};
};

TEST_F(ImageTest, MeshByImageType) {
    // Four vertices a quad: slicing cuts the image into 3 x 3 quads, so 36 vertices, or 32 when
    // the centre quad is left out.
    const struct {
        const char* name;
        ImageType type;
        bool fillCenter;
        int vertices;
    } cases[] = {
        {"simple", ImageType::Simple, true, 4},
        {"sliced", ImageType::Sliced, true, 36},
        {"sliced without centre", ImageType::Sliced, false, 32},
        {"filled", ImageType::Filled, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image* img = MakeImage({80, 40});
        img->SetType(c.type);
        img->fillCenter = c.fillCenter;
        img->Rebuild();
        EXPECT_EQ(img->Mesh().VertexCount(), c.vertices);
        EXPECT_EQ(img->MainTexture(), &page);
    }
}

TEST_F(ImageTest, SlicedCornersKeepTheBorder) {
    Image* img = MakeImage({80, 40});
    img->SetType(ImageType::Sliced);
    img->Rebuild();
    // First quad: the bottom-left corner, 10 x 5 units with the border's uv.
    const MeshBuilder& m = img->Mesh();
    // The 80 x 40 image is centred, so its corner is at (-40, -20). In uv the sprite starts at 50
    // / 200 = 0.25 and 20 / 100 = 0.2, and the border ends at 60 / 200 = 0.3 and 25 / 100 = 0.25.
    EXPECT_EQ(m.Vertex(3).position, Vector3(-40, -20, 0));
    EXPECT_EQ(m.Vertex(1).position, Vector3(-30, -15, 0));
    EXPECT_EQ(Vector2(m.Vertex(3).uv0), Vector2(0.25f, 0.2f));
    EXPECT_EQ(Vector2(m.Vertex(1).uv0), Vector2(0.3f, 0.25f));
    // Too small for its borders: they shrink evenly.
    img->Element()->SetSizeDelta({10, 40});
    img->Rebuild();
    // Borders of 10 + 10 do not fit a width of 10, so they are scaled by half: the left one ends 5
    // units from the edge at -5.
    EXPECT_EQ(img->Mesh().Vertex(1).position.x, -5 + 5);
}

TEST_F(ImageTest, FillCutsPositionAndUv) {
    // Origin 0 fills from the left or bottom, 1 from the right or top, and the uvs are cut by the
    // same share. A quarter from the right keeps 20 of 80 units, from x = 20, and 0.125 of the 0.5
    // uv width, from 0.25 + 0.375 = 0.625.
    const struct {
        const char* name;
        FillMethod method;
        int origin;
        float amount;
        Rect positions;  // of the one quad
        Rect uvs;
    } cases[] = {
        {"half from the left", FillMethod::Horizontal, 0, 0.5f, Rect(-40, -20, 40, 40),
         Rect(0.25f, 0.2f, 0.25f, 0.5f)},
        {"quarter from the right", FillMethod::Horizontal, 1, 0.25f, Rect(20, -20, 20, 40),
         Rect(0.625f, 0.2f, 0.125f, 0.5f)},
        {"half from the top", FillMethod::Vertical, 1, 0.5f, Rect(-40, 0, 80, 20),
         Rect(0.25f, 0.45f, 0.5f, 0.25f)},
        {"amount clamps above 1", FillMethod::Vertical, 0, 3.0f, Rect(-40, -20, 80, 40),
         Rect(0.25f, 0.2f, 0.5f, 0.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image* img = MakeImage({80, 40});
        img->SetType(ImageType::Filled);
        img->SetFillMethod(c.method);
        img->SetFillOrigin(c.origin);
        img->SetFillAmount(c.amount);
        img->Rebuild();
        ASSERT_EQ(img->Mesh().VertexCount(), 4);
        const UiVertex bl = img->Mesh().Vertex(3), tr = img->Mesh().Vertex(1);
        EXPECT_EQ(Rect::MinMax(bl.position.x, bl.position.y, tr.position.x, tr.position.y), c.positions);
        const Rect uv = Rect::MinMax(bl.uv0.x, bl.uv0.y, tr.uv0.x, tr.uv0.y);
        EXPECT_NEAR(uv.x, c.uvs.x, 1e-5f);
        EXPECT_NEAR(uv.y, c.uvs.y, 1e-5f);
        EXPECT_NEAR(uv.width, c.uvs.width, 1e-5f);
        EXPECT_NEAR(uv.height, c.uvs.height, 1e-5f);
    }
    Image* empty = MakeImage({80, 40});
    empty->SetType(ImageType::Filled);
    empty->SetFillAmount(0);
    empty->Rebuild();
    // A zero amount yields an empty mesh, not a quad of zero width.
    EXPECT_EQ(empty->Mesh().VertexCount(), 0);
}

TEST_F(ImageTest, NativeSizeFollowsPixelsPerUnit) {
    SceneObject* root = SceneObject::Create("canvas");
    root->AddComponent<UiElement>();
    root->AddComponent<Canvas>()->referencePixelsPerUnit = 50;  // a 100-ppu sprite is 2 pixels a unit
    Image* img = SceneObject::Create("img", root)->AddComponent<Image>();
    img->SetSprite(&sprite);
    img->SetNativeSize();
    EXPECT_EQ(img->Element()->SizeDelta(), Vector2(50, 25));

    RawImage* raw = SceneObject::Create("raw")->AddComponent<RawImage>();
    raw->SetTexture(&page);
    // Selects half of the 200 x 100 texture each way, hence the native size of 100 x 50; the
    // top-right corner is at uv (1, 0.5).
    raw->SetUvRect(Rect(0.5f, 0, 0.5f, 0.5f));
    raw->SetNativeSize();
    EXPECT_EQ(raw->Element()->SizeDelta(), Vector2(100, 50));
    raw->Rebuild();
    EXPECT_EQ(Vector2(raw->Mesh().Vertex(1).uv0), Vector2(1, 0.5f));
    EXPECT_EQ(raw->MainTexture(), &page);
}

TEST_F(ImageTest, ShadowAndOutlineDrawCopiesBeneath) {
    // An enabled effect turns the quad into a 6-vertex triangle list and puts copies in front: one
    // for a shadow, 2 * 6 = 12, and four for an outline, 5 * 6 = 30. When disabled, it leaves the
    // 4 quad vertices as they are.
    const struct {
        const char* name;
        bool outline;
        bool enabled;
        int vertices;
    } cases[] = {
        {"shadow", false, true, 12},
        {"outline", true, true, 30},
        {"disabled shadow", false, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image* img = MakeImage({10, 10});
        img->SetColor(Color(1, 1, 1, 0.5f));
        Shadow* fx = c.outline ? img->Owner()->AddComponent<Outline>() : img->Owner()->AddComponent<Shadow>();
        fx->SetEffectColor(Color(0, 0, 1, 1));
        fx->SetEffectDistance({2, -3});
        fx->SetEnabled(c.enabled);
        engine.Frames(1);
        const MeshBuilder& m = img->Mesh();
        ASSERT_EQ(m.VertexCount(), c.vertices);
        if (!c.enabled) continue;
        // Copies come first, shifted and tinted, with the graphic's alpha; the original is last.
        EXPECT_EQ(m.Vertex(0).position, Vector3(-5 + 2, 5 - 3, 0));
        // The effect's own alpha of 1 is multiplied by the graphic's 0.5, and 127.5 is stored as
        // 128.
        EXPECT_EQ(m.Vertex(0).color, Color32(0, 0, 255, 128));
        EXPECT_EQ(m.Vertex(c.vertices - 6).position, Vector3(-5, 5, 0));
        EXPECT_EQ(m.Vertex(c.vertices - 6).color, Color32(255, 255, 255, 128));
    }
}

TEST_F(ImageTest, ClassesAreRegisteredForTemplatesAndScripts) {
    // Has to run before the lookups by name below.
    RegisterClasses();
    const platform::reflect::ClassInfo* info = platform::reflect::Registry::Find("UI.Image");
    ASSERT_NE(info, nullptr);
    SceneObject* o = SceneObject::Create("made");
    auto made = info->Create();
    ASSERT_NE(made, nullptr);
    // AddComponent takes ownership: release gives up the raw pointer and the new unique_ptr passes
    // it on. The cast to Image relies on what is registered as UI.Image.
    auto* img = static_cast<Image*>(o->AddComponent(
        std::unique_ptr<platform::Component>(static_cast<platform::Component*>(made.release()))));
    ASSERT_TRUE(info->Set(*img, "fillAmount", platform::reflect::Value(0.25)));
    EXPECT_FLOAT_EQ(img->GetFillAmount(), 0.25f);
    EXPECT_TRUE(info->Set(*img, "color", platform::reflect::Value(Color(1, 0, 0, 1))));
    EXPECT_EQ(img->GetColor(), Color(1, 0, 0, 1));
    for (const char* name : {"UI.UiElement", "UI.Canvas", "UI.Text", "UI.RawImage", "UI.Outline",
                             "UI.Material", "UI.Texture", "UI.CanvasGroup", "UI.Camera"})
        EXPECT_NE(platform::reflect::Registry::Find(name), nullptr) << name;

    // Clones copy the stored state of elements and graphics.
    platform::reflect::InstallComponentCloner();
    img->Element()->SetSizeDelta({33, 44});
    // A button's tints and switch are reached through properties only, and follow the clone too (a pooled
    // copy painted with the default white otherwise).
    auto* button = o->AddComponent<PushButton>();
    button->colors.normalColor = Color(0, 1, 0, 1);
    button->colors.fadeDuration = 0;
    button->SetInteractable(false);
    SceneObject* copy = platform::Clone(*o);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<UiElement>()->SizeDelta(), Vector2(33, 44));
    EXPECT_FLOAT_EQ(copy->GetComponent<Image>()->GetFillAmount(), 0.25f);
    auto* copiedButton = copy->GetComponent<PushButton>();
    ASSERT_NE(copiedButton, nullptr);
    EXPECT_EQ(copiedButton->colors.normalColor, Color(0, 1, 0, 1));
    EXPECT_FALSE(copiedButton->IsInteractable());
    // Compared with the source's current colour rather than a constant, so the check holds
    // whatever tint the button has put on the image.
    EXPECT_EQ(copy->GetComponent<Image>()->GetColor(), o->GetComponent<Image>()->GetColor())
        << "the copy shows the same tint";
}

}  // namespace

// Reference pictures of each shader-drawn effect in a typical state, drawn through the built-in shaders
// by the effect's own component (compared within the tolerance stated in render_fixture.h).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/widgets/effects/effects.h"
#include "platform/core/random.h"
#include "platform/ui/ui.h"
#include "tests/support/render/render_fixture.h"

namespace {

using platform::Color;
using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using platform::ui::Image;
using platform::ui::Material;
using platform::ui::Shader;
using platform::ui::Sprite;
using platform::ui::UiElement;

UiElement* ElementOf(SceneObject* o) {
    return o->GetComponent<UiElement>();
}

class EffectGolden : public rendertest::RenderTest {
protected:
    static void SetUpTestSuite() { widgets::effects::AddBuiltInShaders(); }

    // A material of the built-in shader of that name.
    Material* MaterialOf(const char* shaderName) {
        Shader* shader = Shader::Find(shaderName).Get();
        EXPECT_NE(shader, nullptr) << shaderName;
        EXPECT_FALSE(shader->Source().empty()) << shaderName << " is drawn by its own program";
        return MakeMaterial(shader);
    }
    // A canvas with a dark ground over the whole screen.
    SceneObject* Stage(Color ground = Color(0.16f, 0.17f, 0.22f, 1)) {
        SceneObject* canvas = MakeCanvas();
        MakeImage(canvas, "Ground", {}, {float(width_), float(height_)}, nullptr, ground);
        return canvas;
    }
    // A white disc of radius `radius` with a one-pixel soft edge, centred in a size x size texture.
    Sprite* Disc(int size = 64, float radius = 24) {
        const float c = (float(size) - 1) / 2;
        return MakeSprite(MakeTexture(size, size, [=](int x, int y) {
            return Color(1, 1, 1, std::clamp(radius - std::hypot(float(x) - c, float(y) - c), 0.0f, 1.0f));
        }));
    }
    Sprite* Checker(Color a, Color b, int cell, int size) {
        return MakeSprite(
            MakeTexture(size, size, [=](int x, int y) { return ((x / cell + y / cell) % 2) ? a : b; }));
    }
    // An object under `parent` that stays inactive while `setUp` fills in the fields its components read
    // when they are created, as a template would.
    template <class F>
    SceneObject* Prepared(SceneObject* parent, std::string name, Vector2 centre, Vector2 size, F&& setUp) {
        SceneObject* o = MakeElement(parent, std::move(name), centre, size);
        o->SetActive(false);
        setUp(o);
        o->SetActive(true);
        return o;
    }
};

// Above: one outline of "UI/ui_text_outline" (red, 2 units) around white glyphs. Below: the two lines of
// "UI/DualLine": a yellow inner line hugging the glyphs, a dark blue outer line, and its half-strength outer
// shadow one unit further.
TEST_F(EffectGolden, TextOutlines) {
    SceneObject* canvas = Stage();
    auto* single = MakeText(canvas, "Single", {0, 26}, {120, 44}, "Bingo", 30);
    single->SetMaterial(MaterialOf("UI/ui_text_outline"));
    auto* outline = single->Owner()->AddComponent<UITextureOutline>();
    outline->OutlineColor = Color(0.9f, 0.1f, 0.1f, 1);
    outline->OutlineWidth = 2;

    auto* dual = MakeText(canvas, "Dual", {0, -26}, {120, 44}, "Bingo", 30);
    dual->SetMaterial(MaterialOf("UI/DualLine"));
    auto* lines = dual->Owner()->AddComponent<UITextureLine>();
    lines->OutlineColor = Color(0.1f, 0.2f, 0.7f, 1);
    lines->InlineColor = Color(1, 0.85f, 0.1f, 1);
    lines->OutlineWidth = 3;
    lines->OutShadowWidth = 1;
    rendertest::ExpectGolden(Frame(), "text_outlines");
}

// Nested shape masks: the outer one clips alpha (the disc's shape), the inner one does not (its
// rectangle), and each one's unmask clears its bits again, so the yellow bar drawn after them with the
// outer mask's stencil test shows nowhere.
TEST_F(EffectGolden, NestedStencilMasks) {
    SceneObject* canvas = Stage();
    SceneObject* outer = Prepared(canvas, "Outer", {-8, 6}, {100, 100}, [&](SceneObject* o) {
        o->AddComponent<Image>()->SetSprite(Disc());
        o->AddComponent<UIEffectMask>()->clipAlpha = true;
    });
    MakeImage(outer, "OuterContent", {}, {128, 128},
              Checker(Color(0.9f, 0.35f, 0.2f, 1), Color(0.6f, 0.1f, 0.1f, 1), 8, 32));
    SceneObject* inner = Prepared(outer, "Inner", {28, -24}, {52, 40}, [&](SceneObject* o) {
        o->AddComponent<Image>()->SetSprite(Disc());
        o->AddComponent<UIEffectMask>();
    });
    MakeImage(inner, "InnerContent", {}, {128, 128}, nullptr, Color(0.2f, 0.85f, 0.3f, 1));
    Frame();  // the masks start and give their subtrees their stencil materials

    // The unmasks draw in a sorting group of their own above the panel's (order 3); what comes later
    // comes in a group above that.
    SceneObject* later = MakeElement(canvas, "Later", {}, {128, 128});
    auto* laterCanvas = later->AddComponent<platform::ui::Canvas>();
    laterCanvas->overrideSorting = true;
    laterCanvas->sortingOrder = 4;
    auto* after = MakeImage(later, "AfterUnmask", {0, 0}, {128, 10}, nullptr, Color(1, 1, 0, 1));
    Material* outerTest = MakeMaterial(Shader::Find("UI/stencil_mask_bottom").Get());
    outerTest->SetFloat("_Stencil", 1);
    outerTest->SetFloat("_StencilComp", 3);
    outerTest->SetFloat("_StencilReadMask", 1);
    after->SetMaterial(outerTest);
    rendertest::ExpectGolden(Frame(), "nested_stencil_masks");
}

// A grid reveal after three pieces: the picture (blue stripes) shows inside the base image's stencil
// except under the pieces, which draw their own sprite and clear the stencil there; the grid's lines lie
// over everything.
TEST_F(EffectGolden, GridReveal) {
    SceneObject* canvas = Stage();
    Sprite* piece = Checker(Color(0.95f, 0.8f, 0.3f, 1), Color(0.85f, 0.55f, 0.15f, 1), 4, 32);
    platform::ui::Texture* lineTex = MakeTexture(32, 32, [](int x, int y) {
        const bool edge = x == 0 || y == 0 || x == 31 || y == 31;
        return edge ? Color(1, 1, 1, 1) : Color(0, 0, 0, 0);
    });
    MaskStencil* grid = nullptr;
    Prepared(canvas, "Reveal", {}, {96, 96}, [&](SceneObject* o) {
        o->AddComponent<Image>()->SetColor(Color(0, 0, 0, 0));
        o->AddComponent<platform::ui::PushButton>();
        auto* base = MakeImage(o, "Base", {}, {96, 96});
        auto* pieces = platform::ui::EnsureElement(SceneObject::Create("Pieces", o));
        auto* target =
            MakeImage(o, "Target", {}, {96, 96}, MakeSprite(MakeTexture(16, 16, [](int x, int y) {
                          return ((x + y) / 4) % 2 ? Color(0.2f, 0.5f, 1, 1) : Color(0.1f, 0.2f, 0.6f, 1);
                      })));
        auto* lines = platform::ui::EnsureElement(SceneObject::Create("Lines", o));
        grid = o->AddComponent<MaskStencil>();
        grid->baseImage = base;
        grid->targetImage = target;
        grid->maskSprites = {piece};
        grid->lineTex = lineTex;
        grid->maskContent = pieces;
        grid->lineContent = lines;
        grid->mask_width = 32;
        grid->mask_height = 32;
    });
    Frame();
    grid->Init({32, 32}, 3, 3);
    for (int i = 0; i < 3; ++i) grid->AddMask(0, 0, 0);
    rendertest::ExpectGolden(Frame(), "grid_reveal");
}

// Two bars at 60 %: above, "UI/scissor_rect" cuts the 9-sliced bar at its "_Range" so the right end cap
// is cut and the left one keeps its size; below, the "UI/stencil_mask" mask grows to 60 % of the fill area
// and the bar draws only inside it.
TEST_F(EffectGolden, ProgressBars) {
    SceneObject* canvas = Stage();
    Sprite* barSprite = MakeSprite(MakeTexture(32, 12,
                                               [](int x, int y) {
                                                   const bool cap = x < 6 || x > 25;
                                                   const float shade = 0.6f + 0.4f * float(y) / 11;
                                                   return cap ? Color(0.95f, 0.95f, 1, 1)
                                                              : Color(0.2f * shade, 0.8f * shade, 0.3f, 1);
                                               }),
                                   {6, 0, 6, 0});
    const auto bar = [&](const char* name, float y, ProgressBarType type) {
        ProgressBar* progress = nullptr;
        Prepared(canvas, name, {0, y}, {110, 20}, [&](SceneObject* root) {
            MakeImage(root, "Track", {}, {110, 14}, nullptr, Color(0.05f, 0.05f, 0.08f, 1));
            SceneObject* fill = MakeElement(root, "Fill", {}, {100, 12});
            // The mask draws no colour of its own: it only holds the bar (and writes the stencil).
            auto* mask = MakeImage(fill, "Mask", {}, {100, 12}, nullptr, Color(1, 1, 1, 0));
            UiElement* m = ElementOf(mask->Owner());
            m->SetAnchorMin({0, 0.5f});
            m->SetAnchorMax({0, 0.5f});
            m->SetPivot({0, 0.5f});
            auto* image = MakeImage(mask->Owner(), "Bar", {}, {100, 12}, barSprite);
            image->SetType(platform::ui::ImageType::Sliced);
            UiElement* b = ElementOf(image->Owner());
            b->SetAnchorMin({0, 0.5f});
            b->SetAnchorMax({0, 0.5f});
            b->SetPivot({0, 0.5f});
            progress = root->AddComponent<ProgressBar>();
            progress->barType = type;
            progress->FillArea = ElementOf(fill);
            progress->Bar = image;
            progress->Mask = mask;
        });
        progress->SetValue(0.6f);
    };
    bar("UVClip", 22, ProgressBarType::UVClip);
    bar("MaskClip", -22, ProgressBarType::MaskClip);
    rendertest::ExpectGolden(Frame(), "progress_bars");
}

// A scratch card after a stroke across it and a dab near its corner: the grey cover is drawn from its
// surface texture, and where the scratches cleared it the prize beneath shows.
TEST_F(EffectGolden, ScratchCard) {
    SceneObject* canvas = Stage();
    MakeImage(canvas, "Prize", {}, {64, 64},
              Checker(Color(1, 0.8f, 0.1f, 1), Color(0.8f, 0.1f, 0.2f, 1), 8, 64));
    auto* cover =
        MakeImage(canvas, "Cover", {}, {64, 64}, MakeSprite(MakeTexture(64, 64, [](int x, int y) {
                      return ((x + y) / 6) % 2 ? Color(0.55f, 0.55f, 0.6f, 1) : Color(0.7f, 0.7f, 0.75f, 1);
                  })));
    auto* card = cover->Owner()->AddComponent<ScratchReceiver>();
    card->radius = 6;
    Frame();  // the card starts: its surface and its "UI/scratch" material
    // Screen pixels: the card covers 32 .. 96 in x and y.
    for (float x = 40; x <= 80; x += 4) card->OnScratch({x, 56 + (x - 40) * 0.4f}, nullptr);
    card->OnScratch({88, 88}, nullptr);
    rendertest::ExpectGolden(Frame(), "scratch_card");
}

// Two discs given outline materials by GraphicOutline: Raw strokes inside the shape (red), Out outside
// it, under the picture (yellow); both 4 texels wide.
TEST_F(EffectGolden, GraphicOutlines) {
    SceneObject* canvas = Stage();
    Sprite* disc = Disc(64, 22);
    const struct {
        const char* name;
        float x;
        GraphicOutlineType type;
        Color outline;
    } kinds[] = {
        {"Raw", -30, GraphicOutlineType::Raw, Color(0.9f, 0.1f, 0.1f, 1)},
        {"Out", 30, GraphicOutlineType::Out, Color(1, 0.85f, 0.1f, 1)},
    };
    for (const auto& k : kinds) {
        Image* image = nullptr;
        Prepared(canvas, k.name, {k.x, 0}, {56, 56}, [&](SceneObject* o) {
            image = o->AddComponent<Image>();
            image->SetSprite(disc);
            image->SetColor(Color(0.4f, 0.7f, 1, 1));
            o->AddComponent<GraphicOutline>()->otype = k.type;
        });
        image->GetMaterial()->SetColor("_OutlineColor", k.outline);
        image->GetMaterial()->SetFloat("_OutlineWidth", 4);
    }
    rendertest::ExpectGolden(Frame(), "graphic_outlines");
}

// A ripple over a camera's image: a checker seen through a camera whose WaterWaveEffect has one wave half
// a second old at the screen's centre, bending the squares along a ring.
TEST_F(EffectGolden, WaterWave) {
    SceneObject* eye = SceneObject::Create("Eye");
    auto* camera = eye->AddComponent<platform::ui::Camera>();
    camera->orthographicSize = float(height_) / 2;
    SceneObject* canvas = MakeCanvas();
    auto* c = canvas->GetComponent<platform::ui::Canvas>();
    c->renderMode = platform::ui::RenderMode::ScreenSpaceCamera;
    c->worldCamera = camera;
    MakeImage(canvas, "Checker", {}, {128, 128},
              Checker(Color(0.95f, 0.95f, 0.95f, 1), Color(0.15f, 0.35f, 0.6f, 1), 8, 128));
    auto* wave = eye->AddComponent<WaterWaveEffect>();
    wave->center_list[0] = {0.5f, 0.5f, 0.5f, 0};
    wave->enabledWave = true;
    rendertest::ExpectGolden(Frame(), "water_wave");
}

// A ray from the lower left to the upper right, a little past half its growth: the beam is drawn up to
// "_Progress" with a bright head, its core brighter than its edges.
TEST_F(EffectGolden, ColorRay) {
    SceneObject* canvas = Stage();
    canvas->AddComponent<ColorRayUpdater>();
    ColorRay* ray = nullptr;
    Prepared(canvas, "Ray", {}, {128, 128}, [&](SceneObject* o) {
        auto* beam = MakeImage(o, "ray", {}, {10, 64}, nullptr, Color(1, 0.5f, 0.9f, 1));
        beam->SetMaterial(MaterialOf("UI/color_ray"));
        UiElement* b = ElementOf(beam->Owner());
        b->SetPivot({0, 0.5f});
        MakeImage(o, "img_top", {}, {12, 12}, Disc(16, 7), Color(1, 0.9f, 1, 1));
        ray = o->AddComponent<ColorRay>();
    });
    platform::Random::Seed(7);  // the flicker's phase comes from the ray's random start
    ray->ResetPos({-44, -34, 0}, {44, 34, 0}, true);
    engine.Frames(10, 1.0);  // growth runs at 0.05 of its span a second
    rendertest::ExpectGolden(Frame(), "color_ray");
}

// A panel with the timed shine of "UI/ui_timer_shine" halfway across it, set by hand through
// UITimerAdditive.
TEST_F(EffectGolden, TimedShine) {
    SceneObject* canvas = Stage();
    auto* panel = MakeImage(canvas, "Panel", {}, {96, 64}, nullptr, Color(0.2f, 0.3f, 0.75f, 1));
    panel->SetMaterial(MaterialOf("UI/ui_timer_shine"));
    auto* timer = panel->Owner()->AddComponent<UITimerAdditive>();
    timer->manual = true;
    Frame();
    timer->SetTimer(1.0f);  // "_InputTimer" 0.05: the band at the middle of its sweep
    rendertest::ExpectGolden(Frame(), "timed_shine");
}

// A picture masked by a texture through "UI/mask_image": the mask's alpha is a ring with a soft rim, so
// only a ring of the checker shows.
TEST_F(EffectGolden, MaskImageTexture) {
    SceneObject* canvas = Stage();
    MaskImage* image = nullptr;
    Prepared(canvas, "Masked", {}, {96, 96}, [&](SceneObject* o) {
        image = o->AddComponent<MaskImage>();
        image->SetSprite(Checker(Color(1, 0.6f, 0.1f, 1), Color(0.3f, 0.8f, 0.4f, 1), 4, 32));
        image->SetMaterial(MaterialOf("UI/mask_image"));
    });
    image->Mask(MakeTexture(32, 32, [](int x, int y) {
        const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
        return Color(1, 1, 1, std::clamp(1 - std::abs(d - 10) / 4, 0.0f, 1.0f));
    }));
    rendertest::ExpectGolden(Frame(), "mask_image");
}

// A spotlight: a dark veil over a checker with a clear circle of radius 30 around (-20, 12).
TEST_F(EffectGolden, FocusSpotlight) {
    SceneObject* canvas = Stage();
    MakeImage(canvas, "Scene", {}, {128, 128},
              Checker(Color(0.9f, 0.9f, 0.5f, 1), Color(0.4f, 0.6f, 0.9f, 1), 8, 32));
    FocusMask* focus = nullptr;
    Prepared(canvas, "Focus", {}, {128, 128}, [&](SceneObject* o) {
        auto* veil = o->AddComponent<Image>();
        veil->SetColor(Color(0, 0, 0, 0.75f));
        veil->SetMaterial(MaterialOf("UI/focus_mask"));
        focus = o->AddComponent<FocusMask>();
    });
    focus->FocusTo({-20, 12}, 0, 30.0f / FocusMask::kSize, 0);
    rendertest::ExpectGolden(Frame(), "focus_spotlight");
}

}  // namespace

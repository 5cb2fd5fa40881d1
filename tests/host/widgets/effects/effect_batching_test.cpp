// Effect batching: shaders re-bound by name or swapped through the table, non-UI renderers ordered between
// the panel's layers, and the subtree-wide colour utilities (grey-out, group alpha, weak effects, outline
// materials).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/startup/canvas_holder.h"
#include "host/widgets/effects/effects.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/loaded_shaders.h"

namespace {

using platform::Color;
using platform::SceneObject;
using platform::ui::Graphic;
using platform::ui::Image;
using platform::ui::Material;
using platform::ui::Renderer;
using platform::ui::Shader;

// Checks what the effect components do to a subtree by building it under a fresh canvas, adding a
// component or calling a static utility, and reading back orders, shaders and colours. Batches and
// fades do their work as frames pass, so those tests advance the engine before looking, while
// grey-out, weak effects and outline materials show their result as soon as the call returns. The
// bundle's shader and the loaded one share a name but are different objects, so comparing pointers
// tells which of them is drawn with. The replacement table is static and outlives a test, which is
// why the fixture empties it.
class EffectBatchTest : public Corvix::test::EngineTest {
protected:
    EffectBatchTest() {
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<platform::ui::Canvas>();
        platform::ui::EnsureElement(canvas);
    }
    // Entries left in the static table would swap shaders in whichever test runs next in the same
    // process.
    ~EffectBatchTest() override { UIEffectBatch::s_DictReplaceShader.clear(); }

    // A renderer drawing with the bundle's material.
    Renderer* Particles(const char* name, SceneObject* parent) {
        auto* r = SceneObject::Create(name, parent)->AddComponent<Renderer>();
        // All renderers made here share this one material, so a change to the material itself can
        // be told from a change to a renderer's own copy.
        r->sharedMaterial = &bundleMaterial;
        return r;
    }
    // The image gets the shared material itself, so a batch that re-binds it changes
    // bundleMaterial for the rest of the test.
    Image* Picture(const char* name, SceneObject* parent) {
        auto* image = SceneObject::Create(name, parent)->AddComponent<Image>();
        image->SetMaterial(&bundleMaterial);
        return image;
    }

    SceneObject* canvas = nullptr;
    // The shader a bundle brought; the device's own of that name is registered by the tests.
    Shader bundleShader{"Effects/Glow", ""};
    // Declared after bundleShader, whose address it takes, so the shader is constructed first and
    // destroyed last.
    Material bundleMaterial{&bundleShader, "glow"};
};

TEST_F(EffectBatchTest, RebindsShadersAndOrdersRenderersBetweenLayers) {
    const Corvix::test::LoadedShaders device{"Effects/Glow"};
    Shader* loaded = device.Get("Effects/Glow");
    SceneObject* panel = SceneObject::Create("panel", canvas);
    // Needs a material of its own: graphics have theirs re-bound in place, and with bundleMaterial
    // here the later check that it still has the bundle's shader would fail.
    Material pictureMaterial(&bundleShader, "picture");
    auto* picture = SceneObject::Create("picture", panel)->AddComponent<Image>();
    picture->SetMaterial(&pictureMaterial);
    Renderer* particles = Particles("particles", panel);
    Renderer* held = Particles("held", panel);
    held->Owner()->AddComponent<Corvix::CanvasHolder>();
    // Differs from the 12 the batch hands out, so an overwritten order would show.
    held->sortingOrder = 5;
    // Objects with their own batch, or a stop marker, get their own renderer handled, not what is below.
    Renderer* stop = Particles("stop", panel);
    stop->Owner()->AddComponent<StopEffectBatch>();
    Renderer* belowStop = Particles("below_stop", stop->Owner());
    Renderer* nested = Particles("nested", panel);
    Renderer* belowNested = Particles("below_nested", nested->Owner());
    auto* nestedBatch = nested->Owner()->AddComponent<UIEffectBatch>();
    // offsetOrder is left alone here, and its default of 1 gives 100 + 1 = 101 to the renderer
    // below.
    nestedBatch->baseOrder = 100;
    Renderer* later = Particles("later", panel);
    // Switched off before the batch exists, so the first pass has to leave it for later.
    later->Owner()->SetActive(false);

    // Added once the children are in place; they get baseOrder + offsetOrder, 10 + 2 = 12.
    auto* batch = panel->AddComponent<UIEffectBatch>();
    batch->baseOrder = 10;
    batch->offsetOrder = 2;
    engine.Frames(1);

    const struct {
        const char* name;
        const Renderer* renderer;
        int order;
        bool rebound;
    } cases[] = {
        {"a particle system", particles, 12, true},
        {"a canvas holder keeps its order", held, 5, true},
        {"a stop marker's own renderer", stop, 12, true},
        {"below a stop marker", belowStop, 0, false},
        {"a nested batch's own renderer", nested, 12, true},
        {"below a nested batch: its own order", belowNested, 101, true},
        {"inactive", later, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.renderer->sortingOrder, c.order);
        const Material* instance = c.renderer->GetMaterial();
        EXPECT_EQ(instance->GetShader().Get() == loaded, c.rebound);
    }
    // A graphic's material itself is re-bound: every graphic sharing it draws with the loaded shader.
    EXPECT_EQ(picture->GetMaterial(), &pictureMaterial);
    EXPECT_EQ(pictureMaterial.GetShader().Get(), loaded);
    EXPECT_EQ(bundleMaterial.GetShader().Get(), &bundleShader);  // renderers re-bind their own copies

    // Switched on later: handled in the next frame.
    later->Owner()->SetActive(true);
    engine.Frames(1);
    EXPECT_EQ(later->sortingOrder, 12);
    EXPECT_EQ(later->GetMaterial()->GetShader().Get(), loaded);

    // Handled objects are not handled again until asked to start over.
    batch->SetSortingOrder(20, 1);
    // Setting new numbers touches no renderer by itself, so the order is still 10 + 2.
    EXPECT_EQ(particles->sortingOrder, 12);
    // Starts over within the call, with no frame needed: 20 + 1 = 21. The canvas holder is still
    // passed over, and what lies below the nested batch keeps that batch's 101.
    batch->ReBatchChildren();
    EXPECT_EQ(particles->sortingOrder, 21);
    EXPECT_EQ(held->sortingOrder, 5);
    EXPECT_EQ(nested->sortingOrder, 21);
    EXPECT_EQ(belowNested->sortingOrder, 101);
}

TEST_F(EffectBatchTest, ReplacementTableSwapsShadersForEveryBatch) {
    const Corvix::test::LoadedShaders device{"Effects/Glow", "Effects/GlowLite", "Effects/Other"};
    UIEffectBatch::SetReplaceShader("Effects/Glow", "Effects/Other");
    UIEffectBatch::SetReplaceShader("Effects/Glow", "Effects/GlowLite");  // replaces the earlier entry
    // The default graphic material draws with a shader of this name, so this entry reaches images
    // that were never given a material.
    UIEffectBatch::SetReplaceShader("UI/Default", "Effects/Other");
    SceneObject* panel = SceneObject::Create("panel", canvas);
    Renderer* particles = Particles("particles", panel);
    Image* picture = Picture("picture", panel);
    auto* plain = SceneObject::Create("plain", panel)->AddComponent<Image>();
    panel->AddComponent<UIEffectBatch>();
    engine.Frames(1);
    EXPECT_EQ(particles->GetMaterial()->GetShader().Get(), device.Get("Effects/GlowLite"));
    EXPECT_EQ(picture->GetMaterial()->GetShader().Get(), device.Get("Effects/GlowLite"));
    // Three calls leave two entries, because the second call for the same name overwrote the
    // first.
    EXPECT_EQ(UIEffectBatch::s_DictReplaceShader.size(), 2u);
    // A graphic with the default material gets a copy to swap; every other graphic keeps the default.
    EXPECT_EQ(plain->GetMaterial()->GetShader().Get(), device.Get("Effects/Other"));
    EXPECT_EQ(Graphic::DefaultMaterial()->GetShader()->Name(), "UI/Default");
}

TEST_F(EffectBatchTest, GreyOutRecordsColoursOnceAndRestoresThem) {
    SceneObject* panel = SceneObject::Create("panel", canvas);
    // Only red, green and blue change, and alpha is carried over, as 0.5 is for the white row. A
    // colour that is already grey comes out as it went in.
    const struct {
        const char* name;
        Color own, greyed;
    } cases[] = {
        {"white turns grey", {1, 1, 1, 0.5f}, {0.6f, 0.6f, 0.6f, 0.5f}},
        {"coloured turns dark", {1, 0, 0, 1}, {0.05f, 0.05f, 0.05f, 1}},
        {"grey stays", {0.6f, 0.6f, 0.6f, 0.8f}, {0.6f, 0.6f, 0.6f, 0.8f}},
    };
    std::vector<Graphic*> graphics;
    for (const auto& c : cases) {
        graphics.push_back(SceneObject::Create(c.name, panel)->AddComponent<Graphic>());
        graphics.back()->SetColor(c.own);
    }
    SceneObject* hidden = SceneObject::Create("hidden", panel);
    auto* hiddenGraphic = hidden->AddComponent<Graphic>();
    auto* outline = hidden->AddComponent<platform::ui::Outline>();
    // Deactivated only after its components are added; the utility must still reach the graphic
    // and the outline.
    hidden->SetActive(false);

    EnableBatch::Batch(panel, true);  // never greyed: nothing to restore, nothing added
    EXPECT_EQ(panel->GetComponent<EnableBatch>(), nullptr);
    EnableBatch::Batch(panel, false);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(graphics[i]->GetColor(), cases[i].greyed);
    }
    EXPECT_EQ(hiddenGraphic->GetColor(), EnableBatch::s_gray);  // inactive ones too
    EXPECT_FALSE(outline->IsEnabled());

    auto* added = SceneObject::Create("added", panel)->AddComponent<Graphic>();
    // Red would have turned to the dark 0.05 had it been looked at. Getting s_gray instead shows
    // that the graphic is taken for white, and white is also what it gets back.
    added->SetColor(Color::Red());
    // The graphics greyed before must not be recorded again, or their grey would replace the
    // stored colours and the restore below would give 0.6 instead of each row's own.
    EnableBatch::Batch(panel, false);  // a graphic added later counts as white
    EXPECT_EQ(added->GetColor(), EnableBatch::s_gray);
    EnableBatch::Batch(panel, true);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(graphics[i]->GetColor(), cases[i].own);
    }
    EXPECT_EQ(added->GetColor(), Color::White());
    EXPECT_TRUE(outline->IsEnabled());
}

TEST_F(EffectBatchTest, GroupAlphaFadesFromTheLastSetAlpha) {
    SceneObject* group = SceneObject::Create("group", canvas);
    auto* a = SceneObject::Create("a", group)->AddComponent<Graphic>();
    a->SetColor({1, 0, 0, 1});
    auto* b = SceneObject::Create("b", group)->AddComponent<Graphic>();
    SceneObject* hidden = SceneObject::Create("hidden", group);
    auto* c = hidden->AddComponent<Graphic>();
    hidden->SetActive(false);
    auto* alpha = group->AddComponent<UIAlphaGroup>();

    alpha->SetAlpha(0.5f);
    EXPECT_EQ(a->GetColor(), Color(1, 0, 0, 0.5f));  // keeps its own red, green and blue
    EXPECT_EQ(b->GetColor().a, 0.5f);
    EXPECT_EQ(c->GetColor().a, 1);  // only active objects
    // Runs from the 0.5 just set to 0 over one second, so after half a second the alpha is 0.25.
    alpha->Fade(0, 1);
    engine.Frames(1, 0.5);
    EXPECT_FLOAT_EQ(a->GetColor().a, 0.25f);
    // Brings the total to 1.5 seconds, past the end of the fade: the alpha stops at 0 instead of
    // going below it, and in_anim is cleared.
    engine.Frames(2, 0.5);
    EXPECT_EQ(a->GetColor().a, 0);
    EXPECT_FALSE(alpha->in_anim);

    // A second fade starts from 1 again after SetAlpha(1), not from where the first one ended.
    alpha->SetAlpha(1);
    alpha->Fade(0, 1);
    engine.Frames(2, 0.5);
    // Goes from 1 to 1, so the alpha is 1 after a tenth of the time. Starting at the 0 where the
    // previous fade ended would give 0.1.
    alpha->Fade(1, 1);
    engine.Frames(1, 0.1);
    EXPECT_EQ(b->GetColor().a, 1);

    alpha->Fade(0.2f, 0);  // no duration: the target at the next frame, even one of no time
    // Elapsed time and duration are both zero here, a case where dividing one by the other gives
    // no usable progress.
    engine.Frames(1, 0);
    EXPECT_FLOAT_EQ(b->GetColor().a, 0.2f);
}

TEST_F(EffectBatchTest, WeakEffectTurnsOffOutlinesAndShadowsUnlessPreserved) {
    for (const bool onlyDisable : {true, false}) {
        SCOPED_TRACE(onlyDisable ? "disabled" : "destroyed");
        SceneObject* root = SceneObject::Create("root", canvas);
        auto* label = root->AddComponent<Graphic>();
        auto* weak = root->AddComponent<UIEffectWeak>();
        // Preserve is on by default, as the untouched component on the kept object relies on, so
        // the root has to switch it off to be weakened.
        weak->Preserve = false;
        weak->WeakColor = {0.3f, 0.3f, 0.3f, 1};
        // Held through handles because one of the two modes destroys the components; a handle then
        // tests false, where a raw pointer would dangle.
        platform::Handle<platform::ui::Shadow> rootOutline = root->AddComponent<platform::ui::Outline>();
        platform::Handle<platform::ui::Shadow> rootShadow = root->AddComponent<platform::ui::Shadow>();
        SceneObject* kept = SceneObject::Create("kept", root);
        kept->AddComponent<Graphic>();
        kept->AddComponent<UIEffectWeak>();  // preserved
        platform::Handle<platform::ui::Shadow> keptOutline = kept->AddComponent<platform::ui::Outline>();
        // Has no UIEffectWeak of its own. Its shadow is turned off all the same, since preserving
        // covers the object that carries the component and not its children.
        SceneObject* below = SceneObject::Create("below", kept);
        below->AddComponent<Graphic>();
        platform::Handle<platform::ui::Shadow> belowShadow = below->AddComponent<platform::ui::Shadow>();

        UIEffectBatch::WeakEffect(root, onlyDisable);
        EXPECT_EQ(label->GetColor(), weak->WeakColor);
        for (const auto& turnedOff : {rootOutline, rootShadow, belowShadow})
            EXPECT_TRUE(onlyDisable ? !turnedOff->IsEnabled() : !turnedOff);
        // Must hold before the next line dereferences the handle.
        ASSERT_TRUE(keptOutline);
        EXPECT_TRUE(keptOutline->IsEnabled());
        platform::Destroy(root);
    }
}

TEST_F(EffectBatchTest, GraphicOutlineGivesTheOutlineMaterial) {
    const Corvix::test::LoadedShaders device{"UI/ui_outline_etc1", "UI/ui_outline_bottom_etc1"};
    const struct {
        GraphicOutlineType type;
        const char* shader;
    } cases[] = {{GraphicOutlineType::Raw, "UI/ui_outline_etc1"},
                 {GraphicOutlineType::Out, "UI/ui_outline_bottom_etc1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shader);
        SceneObject* o = SceneObject::Create("outlined", canvas);
        // Kept inactive until otype is set, so that the component first becomes active with the
        // type of this row. The material is in place as soon as SetActive returns.
        o->SetActive(false);
        auto* graphic = o->AddComponent<Image>();
        o->AddComponent<GraphicOutline>()->otype = c.type;
        o->SetActive(true);
        EXPECT_EQ(graphic->GetMaterial()->GetShader().Get(), device.Get(c.shader));
    }
}

}  // namespace

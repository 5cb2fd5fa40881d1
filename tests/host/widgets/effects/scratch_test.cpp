// Scratch cards: discs cleared in the surface, the cleared count and the trigger, drags turned into evenly
// spaced points, and the Lua functions the card calls.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "host/widgets/effects/effects.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"
#include "tests/support/loaded_shaders.h"
#include "tests/support/ui_stage.h"

namespace {

using platform::Color;
using platform::SceneObject;
using platform::Vector2;
using platform::reflect::Value;
using platform::ui::Texture;

class ScratchTest : public luatest::LuaTest {
protected:
    static void SetUpTestSuite() { widgets::effects::RegisterClasses(); }
    ScratchTest() {
        Run("starts = 0 triggers = 0 function onStart() starts = starts + 1 end "
            "function onTrigger(card) triggers = triggers + 1 lastCard = card end");
    }

    // An invisible receiver of `size` centred on the screen, with the recording functions set.
    ScratchReceiver* Receiver(Vector2 size, Vector2 offset = {}) {
        SceneObject* o = SceneObject::Create("card", stage.Canvas());
        platform::ui::UiElement* e = platform::ui::EnsureElement(o);
        e->SetSizeDelta(size);
        e->SetAnchoredPosition(offset);
        auto* receiver = o->AddComponent<ScratchReceiver>();
        receiver->SetStartFunc(lua.GetFunction("onStart"));
        receiver->SetTrigger(lua.GetFunction("onTrigger"));
        return receiver;
    }
    // Pixels of the surface with alpha 0, as (x, y) pairs.
    static std::set<std::pair<int, int>> Cleared(const Texture& t) {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < t.Height(); ++y)
            for (int x = 0; x < t.Width(); ++x)
                if (t.GetPixel(x, y).a == 0) out.emplace(x, y);
        return out;
    }

    Corvix::test::UiStage stage;
};

TEST_F(ScratchTest, DiscsAreClearedWhereTheyLieOnTheSurface) {
    ScratchReceiver* card = Receiver({40, 30});
    card->radius = 5;
    const struct {
        const char* name;
        Vector2 point;  // from the element's centre
        int centreX, centreY;
        int cleared;  // pixels of the disc on the surface
    } cases[] = {
        // A radius-5 disc over the square [-5, 5) around the centre pixel: 79 pixels.
        {"centre", {0, 0}, 20, 15, 79},
        {"lower-left corner", {-19.5f, -14.5f}, 0, 0, 24},
        {"upper-right corner", {19.9f, 14.9f}, 39, 29, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card->Reset();
        card->OnScratch(stage.At(c.point), nullptr);
        const Texture* surface = card->surfTex.Get();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->Format(), platform::ui::TextureFormat::RGBA4444);
        EXPECT_EQ(surface->Width(), 40);
        EXPECT_EQ(surface->Height(), 30);
        EXPECT_EQ(card->pixelCount, 1200);
        EXPECT_EQ(card->markedPixels, c.cleared);
        const auto cleared = Cleared(*surface);
        EXPECT_EQ(int(cleared.size()), c.cleared);
        for (const auto& [x, y] : cleared) {
            const int dx = x - c.centreX, dy = y - c.centreY;
            EXPECT_LE(dx * dx + dy * dy, 25) << x << ", " << y;
            EXPECT_TRUE(dx >= -5 && dx < 5 && dy >= -5 && dy < 5) << x << ", " << y;
        }
        EXPECT_EQ(surface->GetPixel(c.centreX, c.centreY), ScratchReceiver::Transp);
    }
    const Texture* surface = card->surfTex.Get();
    EXPECT_EQ(surface->GetPixel(10, 10), Color::White());  // not scratched
    EXPECT_EQ(Eval("starts"), Value(3));                   // at the first scratch after each reset

    // A point off the element scratches nothing, not even the first time.
    ScratchReceiver* other = Receiver({40, 30}, {200, 0});
    other->OnScratch(stage.At(), nullptr);
    EXPECT_FALSE(other->isInited);
    EXPECT_EQ(Eval("starts"), Value(3));
}

TEST_F(ScratchTest, TriggerFiresOnceTheClearedFractionReachesTheThreshold) {
    // A 10 x 10 surface cleared at once by a large disc; some pixels made less than half opaque before,
    // which are not counted (stored in 4 bits: 0.45 reads 7/15, 0.52 reads 8/15).
    const struct {
        const char* name;
        int faint;
        float faintAlpha;
        int counted;
        bool fires;
    } cases[] = {
        {"exactly the threshold", 20, 0.45f, 80, true},
        {"one pixel short", 21, 0.45f, 79, false},
        {"more than half opaque counts", 21, 0.52f, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run("triggers = 0 lastCard = nil");
        ScratchReceiver* card = Receiver({10, 10});
        card->radius = 20;
        card->initScratch();
        Texture* surface = card->surfTex.Get();
        for (int i = 0; i < c.faint; ++i) surface->SetPixel(i % 10, i / 10, Color(1, 1, 1, c.faintAlpha));
        EXPECT_FLOAT_EQ(surface->GetPixel(0, 0).a, c.faintAlpha < 0.5f ? 7.0f / 15 : 8.0f / 15);
        card->OnScratch(stage.At(), nullptr);
        EXPECT_EQ(card->markedPixels, c.counted);
        EXPECT_EQ(card->triggered, c.fires);
        EXPECT_EQ(Eval("triggers"), Value(c.fires ? 1 : 0));
        EXPECT_EQ(Cleared(*surface).size(), 100u);
        if (c.fires) {
            EXPECT_EQ(Eval("lastCard"), platform::reflect::ToValue(card->Owner()));
        }
        platform::Destroy(card->Owner());
    }

    // Fired once per arming: again only after SetTrigger or Reset.
    ScratchReceiver* card = Receiver({10, 10});
    card->radius = 20;
    Run("triggers = 0");
    card->OnScratch(stage.At(), nullptr);
    card->OnScratch(stage.At(), nullptr);
    EXPECT_EQ(Eval("triggers"), Value(1));
    card->SetTrigger(lua.GetFunction("onTrigger"));
    card->OnScratch(stage.At(), nullptr);
    EXPECT_EQ(Eval("triggers"), Value(2));
    card->Reset();
    EXPECT_EQ(card->markedPixels, 0);
    EXPECT_EQ(card->surfTex->GetPixel(5, 5), Color::White());
    card->OnScratch(stage.At(), nullptr);
    EXPECT_EQ(Eval("triggers"), Value(3));
}

TEST_F(ScratchTest, ClearAllUncoversWithoutTriggering) {
    ScratchReceiver* card = Receiver({10, 10});
    card->radius = 2;
    card->OnScratch(stage.At(), nullptr);
    const int marked = card->markedPixels;
    card->ClearAll();
    EXPECT_EQ(Cleared(*card->surfTex.Get()).size(), 100u);
    for (const platform::Color32 uploaded : card->surfTex->UploadedPixels()) EXPECT_EQ(uploaded.a, 0);
    EXPECT_EQ(card->markedPixels, marked);
    card->OnScratch(stage.At(), nullptr);  // nothing opaque left to count
    EXPECT_EQ(card->markedPixels, marked);
    EXPECT_FALSE(card->triggered);
    EXPECT_EQ(Eval("triggers"), Value(0));
}

TEST_F(ScratchTest, ImageCardsScratchAPrivateCopyOfTheCover) {
    const Corvix::test::LoadedShaders shaders{"UI/scratch"};
    Texture cover(20, 20);
    std::vector<Color> white(400, Color::White());
    cover.SetPixels(white);
    cover.Apply();
    platform::ui::Sprite sprite("cover", &cover, platform::Rect(0, 0, 20, 20));
    platform::ui::Material coverMaterial(platform::ui::Shader::Find("UI/Default"), "cover");
    SceneObject* o = SceneObject::Create("card", stage.Canvas());
    platform::ui::EnsureElement(o)->SetSizeDelta({20, 20});
    auto* image = o->AddComponent<platform::ui::Image>();
    image->SetSprite(&sprite);
    image->SetMaterial(&coverMaterial);
    auto* card = o->AddComponent<ScratchReceiver>();
    engine.Frames(1);

    const platform::ui::Material* mat = image->GetMaterial();
    ASSERT_NE(mat, &coverMaterial);
    EXPECT_EQ(mat->GetShader().Get(), shaders.Get("UI/scratch"));
    Texture* surface = card->surfTex.Get();
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(surface, &cover);
    EXPECT_EQ(mat->GetTexture("_SurfTex").Get(), surface);

    card->OnScratch(stage.At(), nullptr);
    EXPECT_EQ(card->pixelCount, 400);
    EXPECT_GT(card->markedPixels, 0);
    EXPECT_EQ(surface->UploadedPixels()[std::size_t(10 * 20 + 10)].a, 0);  // uploaded for drawing
    EXPECT_EQ(cover.GetPixel(10, 10), Color::White());                     // the cover itself untouched

    card->resetTexture();
    EXPECT_FALSE(card->isInited);
    EXPECT_EQ(card->markedPixels, 0);
    EXPECT_EQ(card->surfTex->GetPixel(10, 10), Color::White());
    EXPECT_EQ(mat->GetTexture("_SurfTex").Get(), card->surfTex.Get());
}

// A drag area over a long thin receiver drawn at a quarter of its size, so that points a screen pixel
// apart land four surface pixels apart. With radius 1 each point clears its column and the one before.
class ScreenScratcherTest : public ScratchTest {
protected:
    ScreenScratcherTest() {
        card = Receiver({200, 8});
        card->radius = 1;
        card->rect->SetLocalScale({0.25f, 0.25f, 1});
        SceneObject* area = stage.Box("area", {100, 100});
        scratcher = area->AddComponent<ScreenScratcher>();
        scratcher->receivers = {card, nullptr};  // empty entries are passed over
    }
    // The cleared columns of the receiver's middle row.
    std::set<int> ClearedColumns() const {
        std::set<int> out;
        for (const auto& [x, y] : Cleared(*card->surfTex.Get()))
            if (y == 4) out.insert(x);
        return out;
    }
    // Presses at x (screen units from the centre) and moves on to each of `path` in turn, a frame each.
    void Drag(float x, std::initializer_list<float> path) {
        finger.Down(stage.At({x, 0}));
        engine.Frames(1);
        for (const float to : path) {
            finger.Move(stage.At({to, 0}));
            engine.Frames(1);
        }
        finger.Up();
        engine.Frames(1);
    }

    ScratchReceiver* card = nullptr;
    ScreenScratcher* scratcher = nullptr;
    Corvix::test::ScriptedPointer finger = Corvix::test::ScriptedPointer::Finger();
};

TEST_F(ScreenScratcherTest, DragsAreScratchedAtEvenlySpacedPoints) {
    // The drag begins at -0.9 (surface column 96); a step of 3.5 with lerpStep 1 sends three points, at
    // one third (column 101), two thirds (105) and the full step (110).
    Drag(-10, {-0.9f, 2.6f});
    EXPECT_EQ(ClearedColumns(), (std::set<int>{95, 96, 100, 101, 104, 105, 109, 110}));

    // A new stroke starts from its own first point, not from where the last one ended.
    card->Reset();
    Drag(-20, {-10.9f});
    EXPECT_EQ(ClearedColumns(), (std::set<int>{55, 56}));

    // Steps shorter than lerpStep scratch at the event's position.
    card->Reset();
    scratcher->lerpStep = 5;
    Drag(-10, {-0.9f, 2.6f});
    EXPECT_EQ(ClearedColumns(), (std::set<int>{95, 96, 109, 110}));

    scratcher->isEnabled = false;
    card->Reset();
    Drag(-10, {-0.9f, 2.6f});
    EXPECT_TRUE(ClearedColumns().empty());
}

TEST_F(ScreenScratcherTest, StartFunctionTakesTheFirstDragEvent) {
    Run("scratcherStarts = 0 function onScratcherStart() scratcherStarts = scratcherStarts + 1 end");
    scratcher->SetStartFunc(lua.GetFunction("onScratcherStart"));
    // The drag starts outside the receiver: its first event only calls the start function.
    Drag(-40, {-30, -0.9f});
    EXPECT_EQ(Eval("scratcherStarts"), Value(1));
    EXPECT_EQ(ClearedColumns(), (std::set<int>{95, 96}));
    Drag(-40, {-30, -0.9f});
    EXPECT_EQ(Eval("scratcherStarts"), Value(1));
}

TEST_F(ScreenScratcherTest, DestructionLetsTheFunctionsGo) {
    Run("weak = setmetatable({}, {__mode = 'v'}) weak.a = function() end weak.b = function() end "
        "weak.c = function() end");
    card->SetStartFunc(lua.GetFunction("weak.a"));
    card->SetTrigger(lua.GetFunction("weak.b"));
    scratcher->SetStartFunc(lua.GetFunction("weak.c"));
    Run("collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval("weak.a ~= nil and weak.b ~= nil and weak.c ~= nil"), Value(true));
    platform::Destroy(card->Owner());
    platform::Destroy(scratcher->Owner());
    Run("collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval("weak.a == nil and weak.b == nil and weak.c == nil"), Value(true));
}

}  // namespace

// Hit areas: a polygon collider's area, and a Lua function asked about the sprite pixel under the pointer.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/diag/log_writer.h"
#include "host/widgets/effects/effects.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/platform/lua/lua_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::reflect::Value;
using namespace platform::ui;

// An overlay canvas covering the screen; `centre` is the screen's middle.
class HitAreaTest : public luatest::LuaTest {
protected:
    // Inherited by the fixtures below, so it runs once before the tests of each suite built on
    // them.
    static void SetUpTestSuite() { widgets::effects::RegisterClasses(); }
    HitAreaTest() {
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        EnsureElement(canvas);
        centre = {float(platform::Application::ScreenWidth()) / 2,
                  float(platform::Application::ScreenHeight()) / 2};
    }
    // Sets no position, so the graphic sits around the screen's middle and tests give points as
    // offsets from there. A graphic placed later lies above those placed earlier.
    template <class T>
    T* Place(const char* name, Vector2 size) {
        SceneObject* o = SceneObject::Create(name, canvas);
        T* graphic = o->AddComponent<T>();
        graphic->Element()->SetSizeDelta(size);
        return graphic;
    }

    SceneObject* canvas = nullptr;
    Vector2 centre;
};

TEST_F(HitAreaTest, PolygonImageIsHitInsideItsColliderAndDrawsNothing) {
    // Larger than the polygon and below it, so it catches the pointer wherever the polygon lets it
    // through.
    auto* beneath = Place<Graphic>("beneath", {400, 400});
    auto* polygon = Place<UIPolygon>("polygon", {200, 200});
    EXPECT_FALSE(polygon->IsRaycastLocationValid(centre, nullptr));  // no collider yet
    auto* collider = polygon->Owner()->AddComponent<platform::physics::PolygonCollider>();
    // A triangle pointing up, in the image's local space.
    collider->points = {{-100, -100}, {100, -100}, {0, 100}};
    // Found although the query above ran without a collider, so a failed lookup is not remembered.
    EXPECT_EQ(polygon->GetPolygon(), collider);
    engine.Frames(1);
    EXPECT_EQ(polygon->Mesh().VertexCount(), 0);

    // The triangle's half width at height y is (100 - y) / 2. At -95 that is 97.5, so x = -90 is
    // inside; at 90 it is 5, so x = -90 is outside although still within the 200 x 200 rectangle.
    const struct {
        const char* name;
        Vector2 offset;
        const Graphic* expected;
    } cases[] = {
        {"inside the triangle", {0, 0}, polygon},
        {"near the base", {-90, -95}, polygon},
        {"corner of the rectangle, outside the triangle", {-90, 90}, beneath},
        {"outside the image", {150, 0}, beneath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaycastTopmost(centre + c.offset), c.expected);
    }

    platform::Destroy(collider);  // looked up again: none
    EXPECT_EQ(RaycastTopmost(centre), beneath);
}

TEST_F(HitAreaTest, PolygonSeenThroughACamera) {
    SceneObject* o = SceneObject::Create("world");
    auto* polygon = o->AddComponent<UIPolygon>();
    o->AddComponent<platform::physics::PolygonCollider>()->points = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto* camera = SceneObject::Create("camera")->AddComponent<Camera>();
    camera->position = {0, 0, -10};  // world origin in the screen's middle, 5 world units to half the height
    EXPECT_TRUE(polygon->IsRaycastLocationValid(centre, camera));
    // centre.y pixels span 5 units, so 0.3 of them is 1.5 units, beyond the square's side at 1.
    EXPECT_FALSE(
        polygon->IsRaycastLocationValid(centre + Vector2(centre.y * 0.3f, 0), camera));  // 1.5 across
}

// Shows a 100 x 50 sprite on a 200 x 100 image, so two screen units make one sprite pixel. The Lua
// function records every question in seen and accepts the left half, x below 50.
class AlphaButtonTest : public HitAreaTest {
protected:
    AlphaButtonTest() {
        texture = std::make_unique<Texture>(100, 50);
        sprite = std::make_unique<Sprite>("button", texture.get(), platform::Rect(0, 0, 100, 50));
        button = Place<AlphaBtnImage>("button", {200, 100});
        button->SetSprite(sprite.get());
        Run("seen = {} function check(x, y) seen[#seen + 1] = {x, y} return x < 50 end");
    }
    // Declared before the sprite that points to it, so it is destroyed after the sprite.
    std::unique_ptr<Texture> texture;
    std::unique_ptr<Sprite> sprite;
    AlphaBtnImage* button = nullptr;
};

TEST_F(AlphaButtonTest, AsksLuaWithTheSpritePixelUnderThePointer) {
    EXPECT_FALSE(button->IsRaycastLocationValid(centre, nullptr));  // no check function: never hit
    button->SetCheckFunc(lua.GetFunction("check"));
    // The pixel is counted from the image's lower-left corner and rounded down. In the first row
    // (-79, -19) lies (21, 31) from that corner, and halving gives (10.5, 15.5), so pixel (10,
    // 15). With the upper-right pivot, (-190, -1) lies at (10, 99), so pixel (5, 49).
    const struct {
        const char* name;
        Vector2 pivot;
        Vector2 offset;  // from the screen's middle, where the pivot sits
        int x, y;        // the pixel Lua is asked about
        bool hit;
    } cases[] = {
        {"centred pivot, left half", {0.5f, 0.5f}, {-79, -19}, 10, 15, true},
        {"centred pivot, right half", {0.5f, 0.5f}, {21, 0}, 60, 25, false},
        {"lower-left pivot", {0, 0}, {150, 60}, 75, 30, false},
        {"upper-right pivot", {1, 1}, {-190, -1}, 5, 49, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run("seen = {}");
        button->Element()->SetPivot(c.pivot);
        EXPECT_EQ(button->IsRaycastLocationValid(centre + c.offset, nullptr), c.hit);
        // Counted before the raycast at the end of the loop, which calls the function again.
        ASSERT_EQ(Eval("#seen"), Value(1));
        EXPECT_EQ(Eval("seen[1][1]"), Value(c.x));
        EXPECT_EQ(Eval("seen[1][2]"), Value(c.y));
        // The raycast asks the same question.
        EXPECT_EQ(RaycastTopmost(centre + c.offset) == button, c.hit);
    }

    Run("seen = {}");
    button->Element()->SetPivot({0.5f, 0.5f});
    EXPECT_FALSE(button->IsRaycastLocationValid(centre + Vector2(101, 0), nullptr));  // outside: not asked
    EXPECT_EQ(Eval("#seen"), Value(0));

    Run("function check() error('no pixels here') end");
    // Fetched again because the image holds the function it was given, not the global name.
    button->SetCheckFunc(lua.GetFunction("check"));
    EXPECT_FALSE(button->IsRaycastLocationValid(centre, nullptr));
    EXPECT_EQ(log.Count(platform::LogType::Error, "no pixels here"), 1);
    Run("function check() return 1 end");  // only true counts
    button->SetCheckFunc(lua.GetFunction("check"));
    EXPECT_FALSE(button->IsRaycastLocationValid(centre, nullptr));
}

TEST_F(AlphaButtonTest, DestructionLetsTheCheckFunctionGo) {
    // The table's values are weak, so it does not keep the function alive, and weak.f turns nil
    // once nothing else holds it.
    Run("weak = setmetatable({}, {__mode = 'v'}) weak.f = function() return true end");
    button->SetCheckFunc(lua.GetFunction("weak.f"));
    Run("collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval("weak.f ~= nil"), Value(true));  // held by the image
    platform::Destroy(button->Owner());
    Run("collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval("weak.f == nil"), Value(true));
}

class AlphaDataTest : public AlphaButtonTest {
protected:
    // The profile is applied first, so the log writer starts over with the temporary folder
    // already in place. Set then makes the button a Lua global that the tests' scripts can call.
    AlphaDataTest() {
        platform::DeviceProfile profile;
        profile.persistentDataPath = folder.Path();
        platform::Application::ApplyProfile(profile);
        Corvix::LogWriter::Reset();
        Run("function Set(k, v) _G[k] = v end");
        const Value args[] = {Value("button"), Value(button)};
        lua.CallFunction("Set", args);
    }
    // Runs before the folder member is destroyed, so the writer is reset while its directory still
    // exists.
    ~AlphaDataTest() override {
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
    }
    // Reads the whole log from disk each time, earlier messages included, and gives an empty
    // string if the file cannot be opened.
    std::string LogText() const {
        std::ifstream in(Corvix::LogWriter::CurrentLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Corvix::test::TempDir folder;
};

TEST_F(AlphaDataTest, KeepsEvenListsByIntegerKey) {
    // Key 5 is dropped for its odd count and key 9 for not being a list. The string '7' becomes
    // the integer 7, 8.4 is cut to 8, and the empty list stays because zero is even.
    Run("button:SetAlphaData({[3] = {1, 2, 3, 4}, [5] = {1, 2, 3}, ['7'] = {9, 8.4}, [9] = 'x', [11] = {}})");
    EXPECT_EQ(button->CFGAlpha, (std::map<int, std::vector<int>>{{3, {1, 2, 3, 4}}, {7, {9, 8}}, {11, {}}}));
    Run("button:SetAlphaData(nil)");  // nothing to read: the data stays
    EXPECT_EQ(button->CFGAlpha.size(), 3u);
    // Skipped entries and nil are not failures, so nothing is printed for them.
    EXPECT_EQ(LogText().find("SetAlphaData went wrong:"), std::string::npos);
}

TEST_F(AlphaDataTest, FailuresStopTheFillingAndArePrinted) {
    // Each row has a reason of its own, so a message left in the log by an earlier row cannot
    // satisfy a later one.
    const struct {
        const char* table;
        const char* reason;
    } cases[] = {
        {"{x = {1, 2}}", "the key \"x\""},
        {"{[1] = {1, 'a'}}", "an element of 1"},
        {"{[1] = {1, 2}, ['1'] = {3, 4}}", "the key 1 is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Run(std::string("button:SetAlphaData(") + c.table + ")");
        const std::string text = LogText();
        EXPECT_NE(text.find(std::string("\t: SetAlphaData went wrong:") + c.reason), std::string::npos)
            << text;
    }
    // Only the count is checked, since Lua does not fix which of the keys 1 and '1' is visited
    // first.
    EXPECT_EQ(button->CFGAlpha.size(), 1u);  // the entry before the repeated key
}

}  // namespace

// The desktop window under a virtual X server: real X input events reach the scene and Lua, typed text
// reaches a focused text field, closing the window asks the run to stop. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/application.h"
#include "platform/input/input.h"
#include "platform/lua/state.h"
#include "tests/platform/render/virtual_x.h"
#include "tests/support/render/render_fixture.h"

namespace rendertest {
namespace {

using namespace std::chrono_literals;
using platform::Application;

constexpr const char* kTitle = "Corvix window test";
constexpr const char* kTrivialProgram =
    "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

class WindowTest : public RenderTest {
protected:
    void SetUp() override {
        if (!HaveXvfb())
            GTEST_SKIP()
                << "Xvfb is not installed (Debian package xvfb): the window tests need a virtual X server";
        // Mesa unloads its driver when the last display using it ends, and leaks reported from code that is
        // gone cannot be told apart; a headless context first keeps the driver loaded for the process, so
        // tests/lsan.supp can name what the driver, SDL and D-Bus keep.
        ASSERT_EQ(platform::render::CheckShaderProgram(kTrivialProgram), std::nullopt);
        display_.emplace();
        ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_->Name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        platform::DeviceProfile profile;
        profile.screenWidth = 128;
        profile.screenHeight = 128;
        Application::ApplyProfile(profile);
        platform::render::RendererOptions options;
        options.window = true;
        options.title = kTitle;
        auto made = platform::render::Renderer::Create(options);
        ASSERT_TRUE(made.renderer) << made.error;
        renderer = std::move(made.renderer);
        ASSERT_TRUE(renderer->HasWindow());
        platform::SetFrameRenderer(renderer.get());
        engine.Frames(1);  // the window is mapped and shows a frame
        x_.emplace(display_->Name(), kTitle);
        ASSERT_TRUE(x_->Ready()) << "no window titled \"" << kTitle << "\" on " << display_->Name();
        SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
    }
    void TearDown() override {
        RenderTest::TearDown();
        x_.reset();
        display_.reset();
    }

    // Runs frames until `done` answers true; false when a few seconds pass first.
    bool RunUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.Frames(1);
        }
        return true;
    }
    // A press and release at window pixel (x, y), each seen by a frame.
    void Click(int x, int y) {
        x_->PointerTo(x, y);
        x_->Button(true);
        ASSERT_TRUE(RunUntil([] { return platform::Input::GetMouseButton(0); }));
        x_->Button(false);
        ASSERT_TRUE(RunUntil([] { return !platform::Input::GetMouseButton(0); }));
    }

    std::optional<XClient> x_;

private:
    std::optional<VirtualDisplay> display_;
};

TEST_F(WindowTest, AClickReachesLua) {
    platform::ui::RegisterClasses();
    auto* image = MakeImage(MakeCanvas(), "Play", {}, {64, 64}, nullptr, Color(0.2f, 0.8f, 0.2f, 1));
    auto* button = image->Owner()->AddComponent<platform::ui::PushButton>();
    platform::lua::State lua;
    lua.BindClasses();
    ASSERT_TRUE(lua.DoString("clicks = 0\n"
                             "function Wire(button)\n"
                             "  button.onClick:AddListener(function() clicks = clicks + 1 end)\n"
                             "end")
                    .Ok());
    const platform::reflect::Value arg{platform::Handle<platform::Object>(button)};
    ASSERT_TRUE(lua.CallFunction("Wire", std::span(&arg, 1)).value().Ok());
    const auto clicks = [&] { return lua.DoString("return clicks").First(); };

    Click(64, 64);
    EXPECT_TRUE(RunUntil([&] { return clicks() == platform::reflect::Value(std::int64_t(1)); }));
    // Beside the button nothing is clicked.
    Click(4, 4);
    engine.Frames(2);
    EXPECT_EQ(clicks(), platform::reflect::Value(std::int64_t(1)));
}

// Counts the drag and wheel events its object receives.
class DragRecorder : public platform::Component,
                     public platform::ui::BeginDragHandler,
                     public platform::ui::DragHandler,
                     public platform::ui::EndDragHandler,
                     public platform::ui::ScrollHandler {
public:
    void OnBeginDrag(platform::ui::PointerData&) override { ++begins; }
    void OnDrag(platform::ui::PointerData& data) override { dragged += data.delta; }
    void OnEndDrag(platform::ui::PointerData&) override { ++ends; }
    void OnScroll(platform::ui::PointerData& data) override { scrolled += data.scrollDelta; }
    int begins = 0, ends = 0;
    Vector2 dragged, scrolled;
};

TEST_F(WindowTest, DragsAndTheWheelReachTheScene) {
    auto* recorder = MakeImage(MakeCanvas(), "Pad", {}, {128, 128}, nullptr, Color(0.3f, 0.3f, 0.8f, 1))
                         ->Owner()
                         ->AddComponent<DragRecorder>();
    x_->PointerTo(30, 60);
    x_->Button(true);
    ASSERT_TRUE(RunUntil([] { return platform::Input::GetMouseButton(0); }));
    x_->PointerTo(90, 40);  // 60 right, 20 up in the window
    ASSERT_TRUE(RunUntil([&] { return recorder->dragged.x >= 60; }));
    x_->Button(false);
    ASSERT_TRUE(RunUntil([&] { return recorder->ends == 1; }));
    EXPECT_EQ(recorder->begins, 1);
    EXPECT_EQ(recorder->dragged, Vector2(60, 20));  // screen y points up

    x_->Wheel(2);
    EXPECT_TRUE(RunUntil([&] { return recorder->scrolled.y >= 2; })) << "scrolled " << recorder->scrolled.y;
}

TEST_F(WindowTest, TypedTextReachesTheFocusedField) {
    auto* label = MakeText(MakeCanvas(), "Label", {}, {120, 30}, "", 14);
    auto* field = label->Owner()->AddComponent<platform::ui::TextField>();
    field->textComponent = label;
    field->ActivateInputField();
    x_->Focus();
    engine.Frames(2);  // the field's keyboard turns the window's text input on
    for (const char* key : {"h", "i", "x", "BackSpace"}) x_->Key(key);
    EXPECT_TRUE(RunUntil([&] { return field->GetText() == "hi"; })) << "text: " << field->GetText();
}

TEST_F(WindowTest, ClosingTheWindowAsksToQuit) {
    x_->RequestClose();
    EXPECT_FALSE(Application::IsQuitRequested());
    EXPECT_TRUE(RunUntil([] { return Application::IsQuitRequested(); }));
}

TEST(WindowWithoutDisplay, SaysSoInOneLine) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved ? saved : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    platform::render::RendererOptions options;
    options.window = true;
    const auto made = platform::render::Renderer::Create(options);
    if (saved) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(made.renderer, nullptr);
    EXPECT_NE(made.error.find("no display"), std::string::npos) << made.error;
    EXPECT_EQ(made.error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace rendertest

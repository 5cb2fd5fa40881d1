/*
 * Starts the composed host inside the test engine and checks what the start scene sets up: the
 * managers, the commands, the process settings and the object that receives native messages. SetUp
 * only loads the scene; the managers appear once a frame has run, so the tests step the engine
 * before looking at them. Facade, configuration and application settings are process-wide and are
 * put back after each fixture test. The last test calls RunHost directly and judges it by its exit
 * code.
 */
#include <gtest/gtest.h>

#include "app/compose.h"
#include "app/host_run.h"
#include "host/bridges/push_notificator.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/update/game_manager.h"
#include "platform/android/messages.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Corvix::AppFacade;
using Corvix::ManagerName;

class StartUp : public Corvix::test::EngineTest {
protected:
    // The scene's builder must be registered under index 0 before LoadScene(0) can use it.
    void SetUp() override {
        Corvix::app::ComposeHost();
        engine->RegisterScene(0, Corvix::app::BuildStartScene);
        engine->LoadScene(0);
    }
    // The engine is torn down first, while the facade still exists. The other three calls clear
    // static state that would otherwise reach the next test.
    void TearDown() override {
        EngineTest::TearDown();
        AppFacade::ReleaseInstance();
        Corvix::AppConst::ResetConfiguration();
        platform::Application::Reset();
    }
};

TEST_F(StartUp, CreatesTheSevenManagersInOrderOnTheFirstFrame) {
    auto* managers = platform::SceneObject::Find(ManagerName::Game);
    ASSERT_NE(managers, nullptr);
    // The object exists as soon as the scene is loaded, but it has no components before the first
    // frame.
    EXPECT_TRUE(managers->ComponentsSnapshot().empty());

    engine.Frames(3, 0.02);

    // Pairs the name a manager is registered under with its reflected class name, in creation
    // order. Order matters because the loop compares by index.
    const std::pair<std::string_view, const char*> expected[] = {
        {ManagerName::Lua, "Corvix.LuaManager"},     {ManagerName::Panel, "Corvix.PanelManager"},
        {ManagerName::Sound, "Corvix.SoundManager"}, {ManagerName::Timer, "Corvix.TimerManager"},
        {ManagerName::Network, "NetManager"},        {ManagerName::Resource, "Corvix.ResourceManager"},
        {ManagerName::Game, "Corvix.GameManager"},
    };
    // Managers may add helper components of their own (audio sources, say); the managers come first.
    const auto components = managers->GetComponents<Corvix::Manager>();
    // Must be an assertion: the loop indexes expected by the component count, so a longer list
    // would read past its end.
    ASSERT_EQ(components.size(), std::size(expected));
    for (size_t i = 0; i < components.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        // Compares pointers, so the facade has to hold this very component and not a second one of
        // the same class.
        EXPECT_EQ(AppFacade::Instance()->GetManagerObject(expected[i].first), components[i]);
        const auto* cls = platform::reflect::Registry::FindFor(*components[i]);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->FullName(), expected[i].second);
    }
    EXPECT_EQ(log.Count(platform::LogType::Error), 0);
}

TEST_F(StartUp, StartUpRunsOnceAndLeavesTheSocketCommand) {
    engine.Frames(1);
    auto* facade = AppFacade::Instance();
    // The start-up command is gone after it ran, which is what makes it run once.
    EXPECT_FALSE(facade->HasCommand(Corvix::NotiConst::START_UP));
    EXPECT_TRUE(facade->HasCommand(Corvix::NotiConst::DISPATCH_MESSAGE));
    // Counts managers only, so a second start-up would show as a higher number.
    const auto before =
        platform::SceneObject::Find(ManagerName::Game)->GetComponents<Corvix::Manager>().size();
    facade->SendMessageCommand(Corvix::NotiConst::START_UP);  // reaches no command the second time
    EXPECT_EQ(platform::SceneObject::Find(ManagerName::Game)->GetComponents<Corvix::Manager>().size(),
              before);
}

TEST_F(StartUp, GameManagerPreparesTheProcess) {
    engine.Frames(1);
    EXPECT_EQ(platform::Application::TargetFrameRate(), Corvix::AppConst::GameFrameRate);
    EXPECT_TRUE(platform::Application::ScreenNeverSleeps());
    EXPECT_FALSE(platform::Input::MultiTouchEnabled());
    // The managers' object survives a scene load.
    engine->RegisterScene(1, [] {});
    // Scene 1 builds nothing, so a manager found afterwards can only be the one from scene 0.
    engine->LoadScene(1);
    EXPECT_NE(AppFacade::Instance()->GetManager<Corvix::GameManager>(ManagerName::Game), nullptr);
}

TEST_F(StartUp, TheNativeLayerFindsThePushNotificator) {
    engine.Frames(1);
    // The target is addressed by object name and method name. The effect is visible in the static
    // SkipWrite flag, which is reset below so that it does not outlive this test.
    EXPECT_TRUE(platform::android::SendNativeMessage(PushNotificator::kObjectName, "OnMobileAgent"));
    EXPECT_TRUE(Corvix::LogWriter::SkipWrite);
    Corvix::LogWriter::Reset();
}

// Templates, pools and scripts clone objects: the composed host copies their components too.
TEST_F(StartUp, ClonesCarryTheirComponents) {
    auto* original = platform::SceneObject::Create("label");
    original->AddComponent<platform::ui::Text>()->SetText("hello");
    // The text is looked up on the copy, so a clone that lost its components fails at the
    // assertion before GetText is called.
    platform::SceneObject* copy = platform::Clone(*original);
    ASSERT_NE(copy, nullptr);
    auto* text = copy->GetComponent<platform::ui::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "hello");
}

// Uses no fixture, since RunHost brings up its own host. Both calls get the same options and
// differ in the services file: the first content ends with exit code 1, the second with 0.
TEST(RunHost, ADesktopServicesFileBesideTheApplicationDataIsChecked) {
    Corvix::test::TempDir root;
    Corvix::app::RunOptions options;
    options.content = root.Path() / "content";
    // Also creates the content folder. The file is empty, and the second run still ends with 0.
    root.Write("content/StreamingAssets", "");
    options.data = root.Path() / "data";
    options.appData = root.Path() / "appdata";
    options.settings = root.Write("settings.json", "{}");
    // Bounds the run, so RunHost returns after two frames instead of going on.
    options.frames = 2;
    options.quiet = true;
    const Corvix::app::Defaults defaults;
    root.Write("appdata/services.json", R"({"ads": {"banners": true}})");
    EXPECT_EQ(Corvix::app::RunHost(options, defaults), 1);
    root.Write("appdata/services.json", R"({"ads": {"interstitial": false}})");
    EXPECT_EQ(Corvix::app::RunHost(options, defaults), 0);
}

}  // namespace

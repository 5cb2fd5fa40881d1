/*
 * Gives each script test its own host on disk: the platform's persistent, content and
 * application-data paths all point below one temporary root. Pack and Configure lay down scripts
 * and settings, and AddLuaManager then registers the manager that reads them; StartLua runs that
 * sequence for a loose Main.lua, without packing. The configuration, facade, platform profile and
 * log switch outlive the fixture object, so TearDown puts them back for the next test.
 */
#include "tests/host/script/script_fixture.h"

#include "app/compose.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/startup/util.h"
#include "platform/bundle/bundle.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "tools/corvix-pack/pack.h"

namespace scripttest {

ScriptHostTest::ScriptHostTest() {
    Corvix::app::ComposeHost();
    platform::DeviceProfile profile;
    profile.persistentDataPath = root.Path() / "persist";
    profile.contentPath = root.Path() / "content";
    profile.appDataPath = root.Path() / "appdata";
    platform::Application::ApplyProfile(profile);
    // Runs after ApplyProfile so that the data path is set up while the temporary folders are in
    // force.
    Corvix::Util::InitDataPath();
    platform::SceneObject::Create(std::string(Corvix::ManagerName::Game));
}

void ScriptHostTest::TearDown() {
    EngineTest::TearDown();
    platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
    Corvix::AppFacade::ReleaseInstance();
    Corvix::AppConst::ResetConfiguration();
    platform::Application::Reset();
    Corvix::LogWriter::SkipWrite = false;
}

void ScriptHostTest::Pack(const std::map<std::string, std::string>& scripts) {
    for (const auto& [path, source] : scripts) root.Write("src/lua/" + path, source);
    std::string error;
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // line.
    ASSERT_TRUE(Corvix::pack::Pack({root.Path() / "src", root.Path() / "content", std::nullopt}, error))
        << error;
}

void ScriptHostTest::Configure(bool fileMode) {
    const auto settings = root.Write("settings.json", fileMode ? R"({"luaBundleMode": false})" : "{}");
    ASSERT_EQ(Corvix::AppConst::LoadConfiguration(
                  root.Path() / "no-template.json", settings,
                  fileMode ? Corvix::ModeOverride::Debug : Corvix::ModeOverride::None),
              std::nullopt);
}

Corvix::LuaManager* ScriptHostTest::AddLuaManager() {
    auto* facade = Corvix::AppFacade::Instance();
    facade->AddManager<Corvix::LuaManager>(Corvix::ManagerName::Lua);
    return facade->GetManager<Corvix::LuaManager>(Corvix::ManagerName::Lua);
}

Corvix::LuaManager* ScriptHostTest::StartLua(std::string_view mainLua) {
    Corvix::LogWriter::SkipWrite = true;
    root.Write("appdata/Corvix/Lua/Main.lua", mainLua);
    Configure(true);
    Corvix::LuaManager* lua = AddLuaManager();
    bool ready = false;
    // The callback has to run before InitStart returns, because `ready` is a local captured by
    // reference and is read on the next line.
    lua->InitStart([&] { ready = true; });
    EXPECT_TRUE(ready) << "the Lua manager did not start";
    return ready ? lua : nullptr;
}

std::string ScriptHostTest::DataPath() const {
    return Corvix::Util::DataPath();
}

}  // namespace scripttest

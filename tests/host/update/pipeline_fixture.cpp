/*
 * Stands up a host inside the test process, with content, settings and server tree below one
 * temporary folder. SetUp fixes the paths and settings, PackVersions fills the folders, and
 * StartHost then creates the managers, so packing comes before it. RunUntil drives frames and web
 * polling until a condition holds. StopHost leaves the files on disk, so a second StartHost finds
 * what the first one downloaded.
 */
#include "tests/host/update/pipeline_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

#include "host/assets/resource_manager.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/startup/util.h"
#include "host/update/download_manager.h"
#include "platform/bundle/bundle.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/web/web_request.h"
#include "tools/corvix-pack/pack.h"

namespace Corvix::test {

// Shifts the event name out of the arguments: PGame.OnEvent with ("UpdateProgress", 1, 2) comes
// back as function UpdateProgress with arguments (1, 2). A first argument that is no string gives
// "?".
std::vector<FakeLua::Call> FakeLua::Events() const {
    std::vector<Call> events;
    for (const Call& call : calls) {
        if (call.function != "PGame.OnEvent" || call.args.empty()) continue;
        const std::string* name = call.args.front().As<std::string>();
        events.push_back({name ? *name : "?", ScriptArgs(call.args.begin() + 1, call.args.end())});
    }
    return events;
}

std::vector<std::string> FakeLua::Functions() const {
    std::vector<std::string> names;
    for (const Call& call : calls)
        if (call.function != "PGame.OnEvent") names.push_back(call.function);
    return names;
}

void PipelineTest::SetUp() {
    // The flag is static and outlives a host: a true left by an earlier test would end the wait
    // for start-up at once.
    GameManager::initialize = false;
    LogWriter::SkipWrite = true;
    platform::DeviceProfile profile;
    profile.persistentDataPath = root.Path() / "persist";
    profile.contentPath = root.Path() / "content";
    profile.appDataPath = root.Path() / "appdata";
    platform::Application::ApplyProfile(profile);
    const auto settings = root.Write("settings.json", R"({"WebUrl": ")" + server.Url("/res/") + R"("})");
    ASSERT_EQ(AppConst::LoadConfiguration(root.Path() / "no-template.json", settings), std::nullopt);
    // A stall must last this long in real time too: a short limit keeps the stalled cases short.
    AppConst::DDOWNLOAD_TIMEOUT = 0.5f;
}

void PipelineTest::TearDown() {
    // StopHost runs a frame, so it has to come before the engine is torn down.
    StopHost();
    EngineTest::TearDown();
    DownloadManager::ClearSchedule();
    platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
    AppFacade::ReleaseInstance();
    AppConst::ResetConfiguration();
    platform::Application::Reset();
    LogWriter::Reset();
    LogWriter::SkipWrite = false;
}

void PipelineTest::PackVersions(const Source& builtIn, const Source& server,
                                const std::optional<std::filesystem::path>& signingKey) {
    constexpr std::string_view kSettings = R"({"assetVersion": "1.0.0", "sceneVersion": "1"})";
    for (const auto& [tree, files] : {std::pair{"v1", &builtIn}, std::pair{"v2", &server}}) {
        root.Write(std::string(tree) + "/pack.json", kSettings);
        for (const auto& [path, text] : *files) root.Write(std::string(tree) + "/" + path, text);
    }
    std::string error;
    ASSERT_TRUE(Corvix::pack::Pack({root.Path() / "v1", root.Path() / "content", std::nullopt}, error))
        << error;
    // The content half goes to v2-content, which the profile does not point at: the host can reach
    // version 2 only through the server.
    ASSERT_TRUE(Corvix::pack::Pack(
        {root.Path() / "v2", root.Path() / "v2-content", root.Path() / "server/res", signingKey}, error))
        << error;
}

GameManager* PipelineTest::StartHost() {
    auto* managers = platform::SceneObject::Create(std::string(ManagerName::Game));
    auto* facade = AppFacade::Instance();
    lua = managers->AddComponent<FakeLua>();
    facade->AddManager(ManagerName::Lua, lua);
    SetScriptCalls(lua);
    facade->AddManager<ResourceManager>(ManagerName::Resource);
    // Added after the Lua and resource managers are registered, since its creation starts the
    // pipeline.
    game = managers->AddComponent<GameManager>();
    facade->AddManager(ManagerName::Game, game);
    return game;
}

void PipelineTest::StopHost() {
    // Cleared first, because the receiver is a component of the object destroyed next.
    SetScriptCalls(nullptr);
    if (auto* managers = AppFacade::Instance()->AppGameManager()) platform::Destroy(managers);
    engine.Frames(1);
    AppFacade::ReleaseInstance();
    DownloadManager::ClearSchedule();
    platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
    lua = nullptr;
    game = nullptr;
}

bool PipelineTest::RunUntil(const std::function<bool()>& done, double step, int limit) {
    // Hashing and transfers run beside the frame loop and take real time: a frame count alone is no
    // deadline when frames go faster than they do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; !done(); ++i) {
        // 3000 frames of 1/60 s are 50 engine seconds but may pass in far less real time; the loop
        // then goes on until the 30 seconds are over too.
        if (i >= limit && std::chrono::steady_clock::now() > deadline) return false;
        platform::web::RequestSystem::Shared().Poll(5);
        engine.Frames(1, step);
    }
    return true;
}

// Searches everything recorded since StartHost, so an event raised once keeps this true; waiting
// for a second one needs a count.
bool PipelineTest::Raised(std::string_view event) const {
    if (lua == nullptr) return false;
    for (const auto& e : lua->Events())
        if (e.function == event) return true;
    return false;
}

std::string PipelineTest::HotFolder() const {
    return Util::HotDataPath();
}

}  // namespace Corvix::test

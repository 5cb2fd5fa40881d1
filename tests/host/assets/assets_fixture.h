#pragma once
// Shared by the asset manager tests: a device whose built-in content and data folders are temporary, the
// manager on "GameManager", a script side that records every event call, and bundles written on demand.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/assets/resource_manager.h"
#include "host/diag/log_writer.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/startup/util.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/core/application.h"
#include "platform/core/device_profile.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {

class FakeLua : public Manager, public IScriptCalls {
public:
    bool CallGlobal(std::string_view module, std::string_view function, const ScriptArgs& args) override {
        calls.push_back({std::string(module) + "." + std::string(function), args});
        return true;
    }
    std::vector<std::pair<std::string, ScriptArgs>> calls;
};

class AssetsTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        LogWriter::SkipWrite = true;
        platform::DeviceProfile profile;
        profile.platform = "Android";
        profile.appVersion = "1.0.0";
        profile.persistentDataPath = temp.Path() / "persist";
        profile.contentPath = temp.Path() / "content";
        platform::Application::ApplyProfile(profile);
        Util::InitDataPath();
        auto* managers = platform::SceneObject::Create(std::string(ManagerName::Game));
        res = managers->AddComponent<ResourceManager>();
        lua = managers->AddComponent<FakeLua>();
        AppFacade::Instance()->AddManager(ManagerName::Resource, res);
        SetScriptCalls(lua);
    }
    void TearDown() override {
        SetScriptCalls(nullptr);
        platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
        AppFacade::ReleaseInstance();
        Corvix::test::EngineTest::TearDown();
        platform::Application::Reset();
        LogWriter::SkipWrite = false;
    }

    // Writes a bundle of text assets (name -> text) under the built-in content folder.
    void WriteBundle(const std::string& relative, const std::map<std::string, std::string>& texts,
                     platform::bundle::AssetType type = platform::bundle::AssetType::TextAsset) const {
        platform::bundle::BundleWriter writer;
        for (const auto& [name, text] : texts)
            ASSERT_TRUE(writer.Add(name, type, {text.begin(), text.end()}));
        std::string error;
        ASSERT_TRUE(writer.Write(temp.Path() / "content" / relative, error)) << error;
    }
    // The main bundle "StreamingAssets" with a manifest of that graph.
    void WriteManifest(const platform::bundle::BundleManifest::Graph& graph) const {
        WriteBundle(std::string(kDefaultManifest),
                    {{std::string(platform::bundle::kManifestAsset),
                      platform::bundle::BundleManifest::Serialize(graph)}},
                    platform::bundle::AssetType::Manifest);
    }
    // Runs frames until `done` answers true (bounded by a frame count, never by time).
    template <class F>
    bool RunUntil(F done, int maxFrames = 120) {
        for (int i = 0; i < maxFrames && !done(); ++i) engine.Frames(1);
        if (!done())
            for (const auto& line : log.Lines()) ADD_FAILURE() << "log: " << line.text;
        return done();
    }
    void InitializeManifest() {
        bool ready = false;
        res->Initialize(std::string(kDefaultManifest), [&] { ready = true; });
        ASSERT_TRUE(RunUntil([&] { return ready; }));
    }
    // The count of a bundle that counts as loaded; -1 when it does not.
    int Count(std::string_view file) const {
        const AssetBundleInfo* info = res->GetLoadedAssetBundle(file);
        return info ? info->m_ReferencedCount : -1;
    }
    // The event calls the script side received, as (event name, first argument text).
    std::vector<std::pair<std::string, std::string>> Events() const {
        std::vector<std::pair<std::string, std::string>> events;
        for (const auto& [fn, args] : lua->calls) {
            if (fn != "PGame.OnEvent" || args.empty()) continue;
            const std::string* name = args[0].As<std::string>();
            const std::string* first = args.size() > 1 ? args[1].As<std::string>() : nullptr;
            events.emplace_back(name ? *name : "", first ? *first : "");
        }
        return events;
    }

    Corvix::test::TempDir temp;
    ResourceManager* res = nullptr;
    FakeLua* lua = nullptr;
};

}  // namespace Corvix::test

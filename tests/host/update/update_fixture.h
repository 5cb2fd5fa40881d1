#pragma once
// Shared by the update tests: a fake update pipeline registered as the game manager, and a component
// for download jobs to run on.

#include <functional>
#include <string>
#include <vector>

#include "host/diag/log_writer.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/update/download_manager.h"
#include "host/update/game_manager.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"

namespace Corvix::test {

struct Runner : platform::Component {};

// Stands in for the game manager's pipeline: records every call instead of running it; `onVerify` runs
// inside a verification call (to end it at once, for example).
class FakePipeline : public GameManager {
public:
    using GameManager::VerifyResource;
    struct Call {
        std::string key;
        bool multi;
        std::vector<std::string> subPaths;
        bool downloadInstantly;
    };
    void VerifyResource(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string& verifyKey, bool downloadInstantly, bool) override {
        calls.push_back({verifyKey, false, {}, downloadInstantly});
        if (onVerify) onVerify(verifyKey);
    }
    void VerifyResources(const std::string&, const std::vector<std::string>& subPaths, const std::string&,
                         const std::string&, const std::string& verifyKey, bool downloadInstantly,
                         bool) override {
        calls.push_back({verifyKey, true, subPaths, downloadInstantly});
        if (onVerify) onVerify(verifyKey);
    }
    void CheckExtractResource() override { extractRestarts.push_back(restart); }

    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const Call& c : calls) keys.push_back(c.key);
        return keys;
    }

    std::vector<Call> calls;
    std::function<void(const std::string&)> onVerify;
    std::vector<bool> extractRestarts;  // the restart flag at each CheckExtractResource

protected:
    // None of the game manager's start-up or shutdown: the tests drive the calls themselves.
    void OnCreate() override {}
    void OnDestroy() override {}
};

// An engine, the fake pipeline under "GameManager", a job runner, and no log files.
class UpdateTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        LogWriter::SkipWrite = true;
        auto* managers = platform::SceneObject::Create(std::string(ManagerName::Game));
        pipeline = managers->AddComponent<FakePipeline>();
        runner = managers->AddComponent<Runner>();
        AppFacade::Instance()->AddManager(ManagerName::Game, pipeline);
    }
    void TearDown() override {
        DownloadManager::ClearSchedule();
        AppFacade::ReleaseInstance();
        Corvix::test::EngineTest::TearDown();
        LogWriter::SkipWrite = false;
    }

    FakePipeline* pipeline = nullptr;
    Runner* runner = nullptr;
};

}  // namespace Corvix::test

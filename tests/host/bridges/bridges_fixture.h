#pragma once
// The service bridges against a real Lua state (the Lua manager registered as "LuaManager", every host
// class bound) and the scripted stand-ins of the outside services. Scripts record what reaches them with
// Rec(...), and Drain() hands the records over.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/script/lua_manager.h"
#include "platform/services/services.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace bridgestest {

class BridgesTest : public Corvix::test::EngineTest {
protected:
    BridgesTest();
    void TearDown() override;

    // Adds the Lua manager and defines the recording helpers:
    //   Rec(...)  appends its arguments, as text joined by " ", to the records
    //   Dump(v)   a value as text, tables as {key=value,...} with sorted keys
    Corvix::LuaManager* StartLua();
    // Runs a chunk; fails the test on a Lua error.
    void Run(const std::string& chunk);
    // The records since the last Drain.
    std::vector<std::string> Drain();
    // Runs frames (of 1/60 s) until `done` or the real-time deadline.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // What the log writer wrote so far.
    std::string LogFileText() const;
    // Every log text: the engine's stream and the log file.
    std::string AllLogText() const;

    Corvix::test::TempDir root;
    Corvix::LuaManager* lua = nullptr;
    std::shared_ptr<platform::services::ScriptedSocialLogin> social =
        std::make_shared<platform::services::ScriptedSocialLogin>();
    std::shared_ptr<platform::services::ScriptedSignIn> signIn =
        std::make_shared<platform::services::ScriptedSignIn>();
    std::shared_ptr<platform::services::ScriptedMessaging> messaging =
        std::make_shared<platform::services::ScriptedMessaging>();
    std::shared_ptr<platform::services::ScriptedNotificationScheduler> scheduler =
        std::make_shared<platform::services::ScriptedNotificationScheduler>();
    std::shared_ptr<platform::services::ScriptedAdMediation> ads =
        std::make_shared<platform::services::ScriptedAdMediation>();
    std::shared_ptr<platform::services::ScriptedAttribution> attribution =
        std::make_shared<platform::services::ScriptedAttribution>();
    std::shared_ptr<platform::services::ScriptedAnalytics> analytics =
        std::make_shared<platform::services::ScriptedAnalytics>();
    std::shared_ptr<platform::services::ScriptedCrashReports> crashReports =
        std::make_shared<platform::services::ScriptedCrashReports>();
    std::shared_ptr<platform::services::ScriptedSupport> support =
        std::make_shared<platform::services::ScriptedSupport>();
};

// The string of a recorded argument; nothing when it holds another kind.
std::optional<std::string> Text(const platform::reflect::Value& value);

}  // namespace bridgestest

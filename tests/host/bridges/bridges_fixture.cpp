/*
 * Sets up a complete host for each bridge test, with recording services in place of real ones, and
 * lets tests run Lua and read back what it recorded. The constructor points the application at
 * temporary folders, opens the store and installs the services; StartLua then adds the Lua manager
 * and its helpers. Run sends chunks in, and Drain takes the recorded strings out of the Lua global
 * Seen. TearDown works in a fixed order: wait for other threads, run one frame, take down the
 * engine, then reset the state shared by the process.
 */
#include "tests/host/bridges/bridges_fixture.h"

#include <chrono>
#include <thread>

#include "app/compose.h"
#include "host/bridges/apps_flyer_util.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/google_sign_in_util.h"
#include "host/bridges/inte_ad_manager.h"
#include "host/bridges/remote_notifications.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/event_processor.h"
#include "host/startup/facade.h"
#include "host/startup/util.h"
#include "platform/core/application.h"
#include "platform/core/key_value_store.h"
#include "platform/core/scene_object.h"

namespace bridgestest {
namespace {

namespace services = platform::services;

// Rec turns its arguments into one string. Table keys are sorted because pairs has no fixed order,
// so Rec('a', {y=2, x=1}) always gives "a {x=1,y=2}". select('#') counts nil arguments as well, so
// Rec(nil, 'a') gives "nil a". A table that contains itself would recurse without end.
constexpr const char* kHelpers = R"lua(
Seen = {}
local function text(v)
  if type(v) ~= 'table' then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local out = {}
  for _, k in ipairs(keys) do out[#out + 1] = tostring(k) .. '=' .. text(v[k]) end
  return '{' .. table.concat(out, ',') .. '}'
end
Dump = text
function Rec(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[#parts + 1] = text((select(i, ...))) end
  Seen[#Seen + 1] = table.concat(parts, ' ')
end
)lua";

}  // namespace

BridgesTest::BridgesTest() {
    Corvix::app::ComposeHost();
    platform::DeviceProfile profile;
    profile.persistentDataPath = root.Path() / "persist";
    profile.contentPath = root.Path() / "content";
    profile.appDataPath = root.Path() / "appdata";
    // Applied before the steps below, so that they work with the temporary folders and not the
    // machine's own.
    platform::Application::ApplyProfile(profile);
    std::filesystem::create_directories(profile.persistentDataPath);
    // The folder made just above has to exist for the store file. EXPECT is used because gtest's
    // fatal assertions cannot stand in a constructor.
    EXPECT_TRUE(platform::KeyValueStore::Shared().Open(profile.persistentDataPath / "store.db"));
    Corvix::Util::InitDataPath();
    Corvix::EventProcessor::Instance();
    platform::SceneObject::Create(std::string(Corvix::ManagerName::Game));
    // The test keeps these same objects as members, so calls made by a bridge can be read from
    // them, as in ads->calls.
    services::Install<services::SocialLogin>(social);
    services::Install<services::SignIn>(signIn);
    services::Install<services::Messaging>(messaging);
    services::Install<services::NotificationScheduler>(scheduler);
    services::Install<services::AdMediation>(ads);
    services::Install<services::Attribution>(attribution);
    services::Install<services::Analytics>(analytics);
    services::Install<services::CrashReports>(crashReports);
    services::Install<services::Support>(support);
}

void BridgesTest::TearDown() {
    // Answers still on their way from other threads end before anything they reach goes.
    social->inits.Join();
    social->logins.Join();
    social->graph.Join();
    social->shares.Join();
    social->appRequests.Join();
    signIn->signIns.Join();
    messaging->dependencyChecks.Join();
    messaging->tokens.Join();
    messaging->messages.Join();
    messaging->newTokens.Join();
    ads->events.Join();
    attribution->events.Join();
    engine.Frames(
        1);  // what they queued for the main thread reaches this test's objects, not the next test's
    // The engine goes down while the bridges, services and configuration still exist; those are
    // released only afterwards.
    EngineTest::TearDown();
    // These instances and the static fields below outlive a test. Left alone, they would carry
    // callbacks and flags into the next one.
    FacebookUtil::ReleaseInstance();
    GoogleSignInUtil::ReleaseInstance();
    InteAdManager::ReleaseInstance();
    AppsFlyerUtil::Reset();
    RemoteNotifications::FirebaseUtilityEnabled = false;
    RemoteNotifications::S_PauseStamp = 0;
    services::ResetServices();
    Corvix::AppFacade::ReleaseInstance();
    Corvix::AppConst::ResetConfiguration();
    Corvix::LogWriter::Reset();
    platform::KeyValueStore::Shared().Close();
    platform::Application::Reset();
}

// Must come before Run: until then lua is null, so Run fails and Drain returns nothing. The
// helpers are loaded here, so Rec is ready for the test's first chunk.
Corvix::LuaManager* BridgesTest::StartLua() {
    auto* facade = Corvix::AppFacade::Instance();
    facade->AddManager<Corvix::LuaManager>(Corvix::ManagerName::Lua);
    lua = facade->GetManager<Corvix::LuaManager>(Corvix::ManagerName::Lua);
    Run(kHelpers);
    return lua;
}

void BridgesTest::Run(const std::string& chunk) {
    ASSERT_NE(lua, nullptr) << "StartLua first";
    auto result = lua->GetLuaState()->DoString(chunk);
    // Reports the Lua error but leaves only this function; the calling test goes on.
    ASSERT_TRUE(result.Ok()) << result.Failure().Text();
}

std::vector<std::string> BridgesTest::Drain() {
    std::vector<std::string> records;
    if (lua == nullptr) return records;
    // Reads and replaces Seen in one chunk, so each record is returned once. If the chunk fails,
    // the result is empty and looks the same as no records.
    auto result = lua->GetLuaState()->DoString("local s = Seen; Seen = {}; return s");
    if (!result.Ok()) return records;
    const platform::reflect::Value seen = result.First();
    if (const auto* list = seen.As<platform::reflect::Value::List>())
        for (const auto& item : *list)
            if (auto text = Text(item)) records.push_back(*text);
    return records;
}

bool BridgesTest::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    // A real-time deadline: answers from other threads need those threads scheduled, which a count of
    // fast frames does not wait for on a loaded machine.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        engine.Frames(1);
        std::this_thread::yield();
    }
    // Asks once more, so that the effect of the last frame counts. With a deadline of zero this is
    // the only check.
    return done();
}

std::string BridgesTest::LogFileText() const {
    return Corvix::Util::GetFileText(Corvix::LogWriter::CurrentLogPath());
}

std::string BridgesTest::AllLogText() const {
    // Joins the log file with the captured lines. One message can appear in both, so the text
    // suits searching, not counting.
    std::string all = LogFileText();
    for (const auto& line : log.Lines()) all += line.text + "\n";
    return all;
}

// Only strings convert; a number or table gives nullopt, and Drain leaves such an item out.
std::optional<std::string> Text(const platform::reflect::Value& value) {
    if (const auto* s = value.As<std::string>()) return *s;
    return std::nullopt;
}

}  // namespace bridgestest

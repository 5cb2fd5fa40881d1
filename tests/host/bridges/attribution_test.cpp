/*
 * Runs the attribution, crash-report and support bridges against recording services and checks
 * which calls reach each service, what Lua hears and which links are opened. Keys are configured
 * before a bridge starts, because starting is when they are handed to the service. Attribution
 * events are emitted on another thread, joined and given one frame before anything is checked.
 * Opened links and configuration are shared by the whole process, so they are reset between tests.
 */
#include <gtest/gtest.h>

#include "host/bridges/apps_flyer_util.h"
#include "host/bridges/crash_reporting.h"
#include "host/bridges/zendesk_manager.h"
#include "host/startup/app_const.h"
#include "platform/android/os.h"
#include "platform/core/scene_object.h"
#include "tests/host/bridges/bridges_fixture.h"

namespace bridgestest {
namespace {

namespace services = platform::services;
namespace ev = platform::services::attribution_events;
using platform::LogType;
using platform::reflect::Value;
using services::Delivery;

class AttributionTest : public BridgesTest {
protected:
    // Lua is not started here; the cases that need it call StartLua, and the others run without
    // it.
    void SetUp() override { platform::android::Os::Reset(); }
    void TearDown() override {
        // The base teardown joins late events and runs a frame for them, and such an event may
        // still open a link. Os is therefore reset last, so that nothing carries over to the next
        // test.
        BridgesTest::TearDown();
        platform::android::Os::Reset();
    }
    void Configure(const std::string& settings) {
        const auto file = root.Write("settings.json", settings);
        // The template does not exist, so the values come from the settings file alone. An empty
        // optional means that loading reported no error.
        ASSERT_EQ(Corvix::AppConst::LoadConfiguration(root.Path() / "no-template.json", file), std::nullopt);
    }
    void Raise(services::AttributionEvent event) {
        attribution->events.Emit(std::move(event), Delivery::OtherThread);
        attribution->events.Join();
        engine.Frames(1);
    }
};

TEST_F(AttributionTest, StartsWithTheDeploymentsKeys) {
    Configure(
        R"({"_appsflyerKey": "dev-key", "_appsflyerAppID": "1234567890", "_appsflyerInviteOneLink": "abcd"})");
    AppsFlyerUtil::Init();
    const auto calls = attribution->calls.Calls();
    ASSERT_EQ(calls.size(), 3u);
    // Checked by position, because the keys and the invite link id have to reach the service
    // before Start.
    EXPECT_EQ(calls[0], (services::Call{"Init", {Value("dev-key"), Value("1234567890")}}));
    EXPECT_EQ(calls[1], (services::Call{"SetAppInviteOneLinkId", {Value("abcd")}}));
    EXPECT_EQ(calls[2].operation, "Start");
}

TEST_F(AttributionTest, ConversionDataBeforeAndAfterACallbackIsSet) {
    StartLua();
    AppsFlyerUtil::Init();
    // Before any data arrives the getter gives an empty string, not nil.
    Run("Rec(AppsFlyerUtil.GetConversionData() == '')");
    Raise(ev::ConversionData{R"({"af_status":"Organic"})"});
    // Set afterwards: the data is not replayed; Lua reads it.
    Run("AppsFlyerUtil.SetConvertionCallback(function(data) Rec('callback ' .. data) end) "
        "Rec(AppsFlyerUtil.GetConversionData())");
    // A callback is set by now, so this event is both stored and passed to it.
    Raise(ev::ConversionData{R"({"af_status":"Non-organic"})"});
    // A second callback replaces the first: the direct call below is heard once, with the
    // "replaced" prefix.
    Run("AppsFlyerUtil.SetConvertionCallback(function(data) Rec('replaced ' .. data) end) "
        "AppsFlyerUtil.RcvConversionData('direct')");
    EXPECT_EQ(Drain(),
              (std::vector<std::string>{"true", R"({"af_status":"Organic"})",
                                        R"(callback {"af_status":"Non-organic"})", "replaced direct"}));
}

TEST_F(AttributionTest, InviteLinksUserIdsAndTheServicesOtherReports) {
    StartLua();
    // The bridge calls this global's OnEvent as a plain function, with the event name first and no
    // self argument.
    Run("PGame = { OnEvent = function(name, link) Rec(name, link) end }");
    AppsFlyerUtil::Init();
    Run("AppsFlyerUtil.GenerateInviteLink('code-9', 'spring') AppsFlyerUtil.SetUserID('player-3')");
    // The second argument fills both campaign and channel, and the code travels as af_sub1.
    EXPECT_EQ(
        attribution->calls.CallsTo("GenerateUserInviteLink")[0].args,
        (std::vector<Value>{Value(Value::Map{
            {"campaign", Value("spring")}, {"channel", Value("spring")}, {"af_sub1", Value("code-9")}})}));
    EXPECT_EQ(attribution->calls.CallsTo("SetCustomerUserId")[0].args,
              (std::vector<Value>{Value("player-3")}));

    Raise(ev::InviteLinkGenerated{"https://invite.example/abc"});
    EXPECT_EQ(Drain(), (std::vector<std::string>{"onInviteLinkGenerated https://invite.example/abc"}));
    // None of these four reports reaches Lua. The two failures are logged as errors and the
    // message at the ordinary level.
    Raise(ev::ConversionDataFailed{"no network"});
    Raise(ev::AppOpenAttributionFailed{"bad link"});
    Raise(ev::AppOpenAttribution{"{}"});
    Raise(ev::Message{"attribution says hello"});
    EXPECT_EQ(log.Count(LogType::Error, "no network"), 1);
    EXPECT_EQ(log.Count(LogType::Error, "bad link"), 1);
    EXPECT_EQ(log.Count(LogType::Log, "attribution says hello"), 1);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(AttributionTest, StoreLinksOpenOnlyWhenTheyAreWebOrStoreAddresses) {
    AppsFlyerUtil::Init();
    const struct {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://play.example/store/apps/details?id=com.game", true},
        {"HTTP://store.example/app", true},
        {"market://details?id=com.game", true},
        {"javascript:alert(1)", false},
        {"file:///data/data/com.game/secrets", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"https:store.example", false},
        {"https:///path", false},
        {"https://store.example/a b", false},
        {"market:", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The list of opened links grows over the loop, so each case is measured against its size
        // just before the event.
        const auto before = platform::android::Os::OpenedUrls().size();
        Raise(ev::StoreLinkGenerated{c.link});
        EXPECT_EQ(platform::android::Os::OpenedUrls().size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(platform::android::Os::OpenedUrls().back(), c.link);
        }
    }
}

TEST_F(AttributionTest, CrashReportsStartOnlyWithAnIdentifier) {
    // Without an identifier Start only writes a log line. It does not block a later Start, which
    // succeeds once the identifier is set.
    crash_reporting::Start();
    EXPECT_TRUE(crashReports->calls.CallsTo("Init").empty());
    EXPECT_EQ(log.Count(LogType::Log, "crash reporting not started"), 1);

    Corvix::AppConst::SetBuglyAndroid("0123abcd");
    crash_reporting::Start();
    crash_reporting::SetUserID("player-3");
    // Compares the whole list, which also proves that the first Start left no call behind.
    EXPECT_EQ(crashReports->calls.Calls(), (std::vector<services::Call>{{"Init", {Value("0123abcd")}},
                                                                        {"SetUserId", {Value("player-3")}}}));
}

TEST_F(AttributionTest, TheSupportObjectIsMadeOnceAndConnectsWithAllThreeIdentifiers) {
    ZendeskManager::init();
    // The object is made even without a site; only the connection is left out.
    EXPECT_TRUE(support->calls.Calls().empty()) << "no site configured";
    ASSERT_NE(ZendeskManager::Instance(), nullptr);
    EXPECT_EQ(ZendeskManager::Instance()->Owner()->Name(), "ZendeskManager");
    platform::Destroy(ZendeskManager::Instance()->Owner());
    // After the destroy and this frame Instance gives null again, which lets the next init build a
    // new object.
    engine.Frames(1);
    EXPECT_EQ(ZendeskManager::Instance(), nullptr);

    Corvix::AppConst::SetZendeskURL("https://help.example/");
    Corvix::AppConst::SetZendeskAppID("app");
    Corvix::AppConst::SetZendeskClientID("client");
    ZendeskManager::init();
    // The second init must neither connect again nor make another object: one Initialize call is
    // expected below, and the lookup by name finds the current instance.
    ZendeskManager::init();
    EXPECT_EQ(support->calls.Calls(),
              (std::vector<services::Call>{
                  {"Initialize", {Value("https://help.example/"), Value("app"), Value("client")}}}));
    EXPECT_EQ(platform::SceneObject::Find("ZendeskManager"), ZendeskManager::Instance()->Owner());

    // The Android support operations do nothing and raise nothing.
    StartLua();
    Run("ZendeskManager.setUserInfo('u', 'n') ZendeskManager.openHelpCenter() "
        "ZendeskManager.openRequestList(1) "
        "ZendeskManager.CheckHasHintCount() ZendeskManager.SetHintCallBack(function(v) Rec(v) end) "
        "ZendeskManager.iosFunc('3')");
    // Also shows that the hint callback, which would record its argument, is never called.
    EXPECT_TRUE(Drain().empty());
}

}  // namespace
}  // namespace bridgestest

/*
 * Checks which C++ members the reflection registry offers to scripts, under which names, and how a
 * call picks an overload. The first test registers a few classes itself and invokes their methods
 * without an instance, comparing the returned values. The second registers the whole set of
 * service bridges and looks members up by text alone, without calling them. Registration has to
 * come first, since every later step is a lookup in the registry. Two checks go the other way and
 * demand that something is not found.
 */
#include <gtest/gtest.h>

#include "host/bridges/bridges.h"
#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/invite_friend.h"
#include "host/bridges/push_notificator.h"
#include "host/diag/fps_watcher.h"
#include "host/update/game_manager.h"
#include "platform/android/bridge.h"
#include "platform/core/application.h"
#include "platform/reflect/registry.h"

namespace {

using platform::reflect::Register;
using platform::reflect::Value;

// What scripts reach through the registry: overloads by argument count and the declared defaults.
TEST(DeviceBridgeScriptSurface, CallsResolveAsScriptsMakeThem) {
    // The table expects fixed answers, such as 33 from APILevelD, so bridge state left by an
    // earlier test must not carry over.
    platform::android::Bridge::Reset();
    const auto& common = Register<CommonUtils>();
    const auto& facebook = Register<FacebookUtil>();
    const auto& invite = Register<InviteFriend>();
    // A class outside a namespace is known to scripts by its bare name. Compare
    // "Corvix.GameManager" in the second test, where the namespace is joined on with a dot.
    EXPECT_EQ(Register<FPSWatcher>().FullName(), "FPSWatcher");
    EXPECT_EQ(common.FindMethod("HideChildren"), nullptr);  // not offered to scripts

    const struct {
        const platform::reflect::ClassInfo* cls;
        const char* method;
        // The number of arguments selects the overload: trim_rich_string runs with one argument
        // and with four. A null Value still counts as an argument, which is how HasAppInstalled is
        // reached with one null and answers false. In "2,5" the comma is a decimal separator,
        // giving 2.5.
        std::vector<Value> args;
        Value expected;
    } cases[] = {
        {&common, "trim_rich_string", {Value("<size=3>a</size>")}, Value("a")},
        {&common,
         "trim_rich_string",
         {Value("<b=1>a</b>"), Value("<b=(\\d+)>(.+)"), Value("<b="), Value("</b>")},
         Value("a")},
        {&common, "trim_convert_float", {Value("2,5")}, Value(2.5)},
        {&common, "HasAppInstalled", {Value()}, Value(false)},
        {&facebook, "GetDPI", {}, Value(double(platform::Application::Dpi()))},
        {&facebook, "APILevelD", {}, Value(std::int64_t(33))},
        {&invite, "IsEmailEnabled", {}, Value(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const auto* method = c.cls->FindMethod(c.method);
        // The lookup result is dereferenced next, so a missing method has to end the test here.
        ASSERT_NE(method, nullptr);
        // The null first argument means there is no object; the methods in this table are callable
        // without an instance.
        auto result = method->Invoke(nullptr, c.args);
        // An overload that cannot be resolved or called shows up as an error in the result, so
        // this has to be checked before Get().
        ASSERT_TRUE(result) << result.Error();
        EXPECT_EQ(result.Get(), c.expected);
    }
}

}  // namespace

namespace {

// Every member the scripts of the service bridges rely on, under its script name.
TEST(ServiceBridgeScriptSurface, EveryListedMemberIsRegistered) {
    Corvix::bridges::RegisterClasses();
    // GameManager gets its own registration here, and the last row of the table relies on it.
    platform::reflect::Register<Corvix::GameManager>();
    const struct {
        // Names are matched as text, so unusual spellings such as GetAceessToken or
        // SetConvertionCallback are part of the contract. Renaming one in C++ means changing the
        // scripts and this table too.
        const char* cls;
        std::vector<const char*> methods;
        std::vector<const char*> fields;
    } cases[] = {
        {"FacebookUtil",
         {"Instance",
          "RegisterRcvListener",
          "InitSDK",
          "Login",
          "IsLogined",
          "Logout",
          "GetAceessToken",
          "GetUserId",
          "GetProfile",
          "hasUserFriendPermission",
          "GetInstalledFriend",
          "Share",
          "Share_callback_contain_cancel",
          "inviteDlg",
          "appRequest",
          "LogEvent",
          "LogPurchase",
          "LogGAEvent",
          "LogGAPurchaseEvent",
          "APILevel",
          "SendEmail"},
         {"installedFacebookFriends"}},
        {"GoogleSignInUtil",
         {"RegisterRcvListener", "Instance", "RcvConversionData", "LoginGoogle", "GetAceessToken",
          "GetUserId", "OnSignOut"},
         {"webClientId"}},
        {"LocalNotification",
         {"SendNotification", "SendRepeatingNotification", "CancelNotification", "ClearNotifications",
          "CreateChannel"},
         {}},
        {"InteAdManager",
         {"getInstance", "Init", "VideoInitialized", "InitializedState", "ConsentInitialize", "PrepareAds",
          "PrepareIntes", "isAvailable", "isInteAvailable", "showRewardedVideo", "showInterstitial",
          "OnApplicationPause"},
         {"MaxTryTimes", "MaxSdkKey", "MaxRewardUnit", "MaxInterstitialUnit", "IronSourceAd"}},
        {"AppsFlyerUtil",
         {"GenerateInviteLink", "SetConvertionCallback", "RcvConversionData", "GetConversionData",
          "SetUserID"},
         {}},
        {"ZendeskManager",
         {"init", "setUserInfo", "openHelpCenter", "openRequestList", "SetHintCallBack", "CheckHasHintCount",
          "iosFunc"},
         {}},
        {"Corvix.GameManager",
         {"InitRemoteNotification", "FCM_TOKEN", "InitBugyly", "InitAppsFlyer", "SetUserID"},
         {"FirebaseUtilityEnabled", "S_PauseStamp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        const auto* info = platform::reflect::Registry::Find(c.cls);
        // A missing class ends the test, while the member checks below merely record a failure, so
        // one run lists every absent member of a class.
        ASSERT_NE(info, nullptr);
        // A lookup by name succeeds as soon as one overload exists; it says nothing about how many
        // there are. SendNotification is therefore counted separately below.
        for (const char* method : c.methods) EXPECT_NE(info->FindMethod(method), nullptr) << method;
        for (const char* field : c.fields) EXPECT_NE(info->FindField(field), nullptr) << field;
    }
    EXPECT_EQ(platform::reflect::Registry::Find("LocalNotification")
                  ->FindMethod("SendNotification")
                  ->overloads.size(),
              3u);
    // A nested enum is registered under its class name, a dot and its own name, and scripts
    // resolve its entries by text to a number.
    EXPECT_EQ(platform::reflect::Registry::FindEnum("LocalNotification.Importance")->ValueOf("High"), 4);
    const auto* maxTry = platform::reflect::Registry::Find("InteAdManager")->FindField("MaxTryTimes");
    EXPECT_TRUE(maxTry->CanWrite() && !maxTry->CanRead()) << "write-only";
    // Reached by the native layer only.
    EXPECT_EQ(platform::reflect::Registry::Find<PushNotificator>(), nullptr);
}

}  // namespace

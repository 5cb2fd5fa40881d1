/*
 * Drives the device helpers CommonUtils, FacebookUtil, InviteFriend and Corvix::Util against a
 * scripted Android side. android::Os holds packages, failures, started activities and opened
 * links, while android::Bridge records the calls made on Java classes. A test shapes the device
 * with Apply or the Os setters, calls a helper, then compares its answer, the recorded calls and
 * the log. Many tests go on to make a class unreachable or a facility fail, which pins the answer
 * the helper falls back to. Bridge, Os, LogWriter and Application keep process-wide state, so the
 * fixture has to reset them between tests.
 */
#include <gtest/gtest.h>

#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/invite_friend.h"
#include "host/diag/log_writer.h"
#include "host/startup/util.h"
#include "platform/android/bridge.h"
#include "platform/android/os.h"
#include "platform/core/application.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace android = platform::android;
using platform::LogType;

class DeviceBridge : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        // Calls, packages and failures left behind by another suite in the same process would
        // otherwise be counted in this test.
        android::Bridge::Reset();
        android::Os::Reset();
    }
    void TearDown() override {
        // The base goes first, so that whatever the engine's teardown still records or changes is
        // wiped by the resets after it.
        EngineTest::TearDown();
        android::Bridge::Reset();
        android::Os::Reset();
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
    }
    // A profile takes effect only when it is handed over here, so a test that changes a field
    // later has to call this again.
    static void Apply(const platform::DeviceProfile& profile) {
        platform::Application::ApplyProfile(profile);
    }
};

// Both answers come from the digits right after "API-": "API-33 (TQ3A)" gives "33" and 33. Without
// such digits, as in "Android OS 4.4" or a bare "API-", both fall back to 12. Text and number are
// compared separately because they part in the last case: 99999999999 is above the int maximum of
// 2147483647, so the text keeps the digits while the number becomes 12.
TEST_F(DeviceBridge, ApiLevelFromTheOsDescription) {
    const struct {
        const char* os;
        const char* level;
        int number;
    } cases[] = {
        {"Android OS 13 / API-33 (TQ3A)", "33", 33},
        {"Android OS 7.1 / API-25", "25", 25},
        {"Android OS 4.4", "12", 12},
        {"API-", "12", 12},
        {"API-99999999999", "99999999999", 12},  // digits, but no int: the number falls back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        platform::DeviceProfile profile;
        profile.osDescription = c.os;
        Apply(profile);
        EXPECT_EQ(FacebookUtil::APILevel(), c.level);
        EXPECT_EQ(FacebookUtil::APILevelD(), c.number);
    }
}

// A tag pair goes only when the opening tag is well formed, has text behind it and is closed later
// on. A size takes decimal digits; a colour takes "#" with six or four lower-case hex digits.
// Whatever does not fit comes back unchanged, stray closing tags included. Nested and mixed pairs
// are removed as well: "<size=1>a<size=2>b</size>c</size>" ends as "abc".
TEST_F(DeviceBridge, TrimRichString) {
    const struct {
        const char* data;
        const char* expected;
    } cases[] = {
        {"<size=30>Big</size> win", "Big win"},
        {"<color=#ff0000>red</color>", "red"},
        {"<color=#f0a8>short</color> form", "short form"},
        {"<color=#FF0000>red</color>", "<color=#FF0000>red</color>"},  // upper case is no colour tag
        {"</size>a<size=2>b", "</size>a<size=2>b"},                    // closing before opening
        {"<size=40><color=#00ff00>x</color></size>!", "x!"},
        {"<size=1>a<size=2>b</size>c</size>", "abc"},
        {"a</size>", "a</size>"},
        {"plain text", "plain text"},
        {"", ""},
        {"<size=30>", "<size=30>"},  // the tag must be followed by text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(CommonUtils::trim_rich_string(c.data), c.expected);
    }
}

// Joins `times` copies of `part`; zero or a negative count gives an empty string.
// Repeat("<size=1>a</size>", 20000) makes 20000 * 16 = 320,000 characters.
std::string Repeat(std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// Long texts once overflowed the stack inside a backtracking matcher; they are scanned in one pass now.
TEST_F(DeviceBridge, TrimRichStringOnHostileText) {
    const std::string body(256 << 10, 'x');
    // Each case stretches another part of the work: the text after a tag, the digits inside a tag,
    // and the number of pairs to remove one after the other.
    const struct {
        const char* name;
        std::string data;
        std::string expected;
    } cases[] = {
        {"30 KB after a size tag", "<size=30>" + std::string(30000, 'y') + "</size>",
         std::string(30000, 'y')},
        {"256 KiB after a colour tag", "<color=#00ff00>" + body + "</color>", body},
        {"100,000 digits in a size tag", "<size=" + std::string(100000, '9') + ">a</size>", "a"},
        {"20,000 tag pairs", Repeat("<size=1>a</size>", 20000), std::string(20000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommonUtils::trim_rich_string(c.data), c.expected);
    }
    // The general form is given its own pattern and tag texts, so the 262,144 characters are run
    // through it too.
    EXPECT_EQ(CommonUtils::trim_rich_string("<b=1>" + body + "</b>", "<b=(\\d+)>(.+)", "<b=", "</b>"), body);
}

// The well-formed pattern runs first with the same text and tags, which shows that the refusal
// comes from the pattern alone. "<b=((" leaves two groups open, so the text is returned untouched
// and an error is logged. The count of 1 covers both calls: the good one must log none.
TEST_F(DeviceBridge, TrimRichStringGeneralFormRefusesBadPatterns) {
    EXPECT_EQ(CommonUtils::trim_rich_string("<b=1>x</b>", "<b=(\\d+)>(.+)", "<b=", "</b>"), "x");
    EXPECT_EQ(CommonUtils::trim_rich_string("<b=1>x</b>", "<b=((", "<b=", "</b>"), "<b=1>x</b>");
    EXPECT_EQ(log.Count(LogType::Error, "trim_rich_string"), 1);
}

// A comma counts as the decimal point, so "1,5" is 1.5, and "$7" reads as 0.7, as if the sign were
// a point too. Text with no number, empty text and a second point all give 0. As 0 is also a valid
// result, the error in the log is what tells a failure apart.
TEST_F(DeviceBridge, TrimConvertFloat) {
    const struct {
        const char* data;
        float expected;
        bool fails;
    } cases[] = {
        {"12", 12.f, false}, {"1,5", 1.5f, false}, {"3.25", 3.25f, false}, {"$7", 0.7f, false},
        {"abc", 0.f, true},  {"", 0.f, true},      {"1.2.3", 0.f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // The empty input searches for the bare prefix "Cannot Parse Float: ", which the message
        // for "abc" contains too. Without the clear that case would count 2.
        log.Clear();
        EXPECT_FLOAT_EQ(CommonUtils::trim_convert_float(c.data), c.expected);
        EXPECT_EQ(log.Count(LogType::Error, std::string("Cannot Parse Float: ") + c.data), c.fails ? 1 : 0);
    }
}

TEST_F(DeviceBridge, ActiveAndHideChildren) {
    const struct {
        const char* name;
        bool activate;
        int sidx, count;
        const char* expected;  // the active flags of eight children that start as "10101010"
    } cases[] = {
        {"activate 2..4", true, 2, 3, "10111000"},
        {"activate to the end", true, 5, -1, "10101111"},
        {"activate past the end", true, 6, 9, "10101011"},
        {"hide 2..4", false, 2, 3, "10000010"},
        {"hide all", false, 0, -1, "00000000"},
        {"hide from beyond", false, 20, 2, "10101010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls change the flags, so each case gets a fresh parent whose even children are on.
        auto* parent = platform::SceneObject::Create("parent");
        for (int i = 0; i < 8; ++i)
            platform::SceneObject::Create(std::to_string(i), parent)->SetActive(i % 2 == 0);
        if (c.activate)
            CommonUtils::ActiveChildren(parent, c.sidx, c.count);
        else
            CommonUtils::HideChildren(parent, c.sidx, c.count);
        std::string flags;
        for (int i = 0; i < 8; ++i) flags += parent->Child(i)->IsActiveSelf() ? '1' : '0';
        EXPECT_EQ(flags, c.expected);
        platform::Destroy(parent);
    }
    CommonUtils::ActiveChildren(nullptr);  // nothing for no object
}

// The argument picks the density: 1 is the horizontal 300, 2 the vertical 100, 3 their mean (300 +
// 100) / 2 = 200, and 0 the profile's own 250. GetInch divides the screen diagonal by the mean:
// sqrt(1200² + 1600²) = 2000 pixels, and 2000 / 200 = 10 inches.
TEST_F(DeviceBridge, DpiAndInches) {
    platform::DeviceProfile profile;
    profile.screenWidth = 1200;
    profile.screenHeight = 1600;
    profile.xdpi = 300;
    profile.ydpi = 100;
    profile.dpi = 250;
    Apply(profile);
    EXPECT_EQ(FacebookUtil::GetDPI(1), 300.f);
    EXPECT_EQ(FacebookUtil::GetDPI(2), 100.f);
    EXPECT_EQ(FacebookUtil::GetDPI(3), 200.f);
    EXPECT_EQ(FacebookUtil::GetDPI(0), 250.f);
    EXPECT_FLOAT_EQ(FacebookUtil::GetInch(), 10.f);  // 2000 pixels across at 200 dpi

    // With both densities at zero there is nothing to divide by, and the size falls back to 5
    // inches.
    profile.xdpi = profile.ydpi = 0;
    Apply(profile);
    EXPECT_EQ(FacebookUtil::GetInch(), 5.f);

    // Usable densities are put back first. They would give 200 dpi and 10 inches, so the 0 and the
    // 5 below can only come from the failing metrics.
    profile.xdpi = profile.ydpi = 200;
    Apply(profile);
    android::Os::SetFailure(android::Facility::DisplayMetrics, "metrics unavailable");
    EXPECT_EQ(FacebookUtil::GetDPI(1), 0.f);
    EXPECT_EQ(FacebookUtil::GetInch(), 5.f);
}

// Covers both states of the Java class: reachable, where calls are handed on under the class's own
// method names, and unreachable, where questions answer false and actions do nothing.
TEST_F(DeviceBridge, InviteFriendPassesItsCallsOnAndAnswersFalseWhenUnreachable) {
    android::Os::InstallPackage("com.whatsapp");
    InviteFriend::openTelegram("join us", "https://t.example/x");
    InviteFriend::Toast("hello");
    ASSERT_EQ(android::Bridge::CallsTo(android::kInviteFriendClass, "openTelegram").size(), 1u);
    // Only the text reaches the Java method; the link given as the second argument is not passed
    // on.
    EXPECT_EQ(android::Bridge::CallsTo(android::kInviteFriendClass, "openTelegram")[0].args,
              android::NativeArgs{std::string("join us")});
    EXPECT_EQ(android::Bridge::CallsTo(android::kInviteFriendClass, "ToastText").size(), 1u);
    EXPECT_TRUE(InviteFriend::IsWhatsappInstalled());
    EXPECT_FALSE(InviteFriend::IsDiscordInstalled());
    EXPECT_TRUE(InviteFriend::IsSMSEnabled());

    // WhatsApp stays installed and answered true just above, so its false below is owed to the
    // unreachable class.
    android::Bridge::SetReachable(android::kInviteFriendClass, false);
    // Drops the calls recorded so far, so that the empty list below speaks for the unreachable
    // phase alone.
    android::Bridge::ClearCalls();
    bool (*const questions[])() = {
        InviteFriend::IsFacebookMsgInstalled, InviteFriend::IsWhatsappInstalled,
        InviteFriend::IsFacebookInstalled,    InviteFriend::IsTwitterInstalled,
        InviteFriend::IsTelegramInstalled,    InviteFriend::IsDiscordInstalled,
        InviteFriend::IsSMSEnabled,           InviteFriend::IsEmailEnabled,
    };
    for (auto* ask : questions) EXPECT_FALSE(ask());
    InviteFriend::openSMS("x");
    EXPECT_TRUE(android::Bridge::Calls().empty());
    // An unreachable class is an expected state here, so it must not show up as a logged
    // exception.
    EXPECT_EQ(log.Count(LogType::Exception), 0);
}

// An installed package is launched directly without an intent text, and through the deep link
// activity with one. When it is not installed, or when the lookup or the start fails, the fail
// link is opened if there is one. Without a package nothing happens at all, even though a fail
// link was given. Each case therefore leaves at most one trace among launches, deep links and
// links.
TEST_F(DeviceBridge, OpenExternalAppBranches) {
    android::Os::InstallPackage("com.installed");
    const struct {
        const char* name;
        std::optional<std::string> package, intent, failLink;
        android::Facility failing;
        bool fail;
        int launches, deepLinks, links;
    } cases[] = {
        {"launch intent", "com.installed", std::nullopt, "https://f", {}, false, 1, 0, 0},
        {"through the activity", "com.installed", "promo", "https://f", {}, false, 0, 1, 0},
        {"not installed", "com.missing", std::nullopt, "https://f", {}, false, 0, 0, 1},
        {"not installed, no link", "com.missing", std::nullopt, std::nullopt, {}, false, 0, 0, 0},
        {"no package", std::nullopt, std::nullopt, "https://f", {}, false, 0, 0, 0},
        {"start fails", "com.installed", std::nullopt, "https://f", android::Facility::Activities, true, 0, 0,
         1},
        {"lookup fails", "com.installed", "promo", "https://f", android::Facility::PackageManager, true, 0, 0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Os::Reset wipes the started activities, opened links and failure of the previous case,
        // but the installed package as well, so it is installed again.
        android::Os::Reset();
        android::Os::InstallPackage("com.installed");
        android::Bridge::ClearCalls();
        log.Clear();
        if (c.fail) android::Os::SetFailure(c.failing, "boom");
        CommonUtils::OpenExternalApp(c.package, c.intent, c.failLink);
        EXPECT_EQ(int(android::Os::StartedActivities().size()), c.launches);
        EXPECT_EQ(int(android::Bridge::CallsTo(android::kDeepLinkActivityClass, "OpenExternalApp").size()),
                  c.deepLinks);
        EXPECT_EQ(int(android::Os::OpenedUrls().size()), c.links);
        EXPECT_EQ(log.Count(LogType::Error, "Exception: boom"), c.fail ? 1 : 0);
    }
    EXPECT_FALSE(CommonUtils::HasAppInstalled(std::nullopt));
    EXPECT_FALSE(CommonUtils::HasAppInstalled("com.installed"));  // the package manager still fails
    // An empty message lifts the failure, and the same package is found again.
    android::Os::SetFailure(android::Facility::PackageManager, "");
    EXPECT_TRUE(CommonUtils::HasAppInstalled("com.installed"));
}

// A setting's constant name is turned into its action, so ACTION_WIFI_SETTINGS starts
// "android.settings.WIFI_SETTINGS". The unknown name starts no activity and leaves an error
// instead, which is why three calls give two intents.
TEST_F(DeviceBridge, SettingsScreensAndNotifications) {
    FacebookUtil::GoToDeviceSettings("ACTION_WIFI_SETTINGS");
    FacebookUtil::GoToDeviceSettings("NOT_A_SETTING");
    FacebookUtil::GoToNotificationSetting();
    const std::vector<android::Intent> expected = {
        {"android.settings.WIFI_SETTINGS", "", {}},
        {"android.settings.APP_NOTIFICATION_SETTINGS",
         "",
         {{"android.provider.extra.APP_PACKAGE", platform::Application::Identifier()}}},
    };
    EXPECT_EQ(android::Os::StartedActivities(), expected);
    EXPECT_EQ(log.Count(LogType::Error, "NOT_A_SETTING"), 1);

    android::Os::SetNotificationsEnabled(false);
    EXPECT_FALSE(FacebookUtil::IsNotificationOn());
    // Notifications are still switched off here, so the answer true shows the fallback: when the
    // state cannot be read, they count as on.
    android::Os::SetFailure(android::Facility::Notifications, "no manager");
    EXPECT_TRUE(FacebookUtil::IsNotificationOn());
    EXPECT_EQ(log.Count(LogType::Error, "IsNotificationOn Exception:no manager"), 1);
}

// Both helpers hand the current activity to the deep link activity class as the first argument.
// The 7 given to CallVibrate does not travel: the activity is its sole argument.
TEST_F(DeviceBridge, VibrateAndClipboardGoThroughTheCurrentActivity) {
    FacebookUtil::CallVibrate(7);
    FacebookUtil::CopyTextToClipboard("code 42");
    auto activity = android::Bridge::FindClass(android::kPlayerClass)
                        ->GetStatic(android::kCurrentActivityField)
                        .As<android::ObjectRef>();
    // The reference is dereferenced in the comparisons below, so the test has to stop here if
    // there is no activity.
    ASSERT_TRUE(activity);
    const auto vibrate = android::Bridge::CallsTo(android::kDeepLinkActivityClass, "CallVibrate");
    ASSERT_EQ(vibrate.size(), 1u);
    EXPECT_EQ(vibrate[0].args, android::NativeArgs{*activity});
    const auto copy = android::Bridge::CallsTo(android::kDeepLinkActivityClass, "CopyTextToClipboard");
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].args, (android::NativeArgs{*activity, std::string("code 42")}));

    // Without the player class there is no current activity to pass, so the call is dropped rather
    // than sent without one.
    android::Bridge::SetReachable(android::kPlayerClass, false);
    android::Bridge::ClearCalls();
    FacebookUtil::CallVibrate(0);
    EXPECT_TRUE(android::Bridge::CallsTo(android::kDeepLinkActivityClass, "CallVibrate").empty());
}

// The Java method gets the archive's path, the address, an empty string and the subject. The
// subject is the title followed by version, OS, model and user id, all but the title and id read
// from the applied profile.
TEST_F(DeviceBridge, SendEmailAttachesTheLogArchive) {
    Corvix::test::TempDir data;
    platform::DeviceProfile profile;
    profile.persistentDataPath = data.Path();
    profile.appVersion = "2.4.0";
    profile.osDescription = "Android OS 12 / API-31";
    profile.deviceModel = "Pixel";
    Apply(profile);
    // Apply has to come before this, since the archive is expected inside the profile's persistent
    // data path.
    Corvix::LogWriter::Init();
    Corvix::LogWriter::LuaPrint("something happened");

    FacebookUtil::SendEmail("Help", "u77", "support@example.com");
    const auto sent = android::Bridge::CallsTo(android::kEmailClass, "startSendEmailIntent");
    ASSERT_EQ(sent.size(), 1u);
    const android::NativeArgs expected{
        (data.Path() / "log.zip").string(), std::string("support@example.com"), std::string(),
        std::string("Help ver: 2.4.0 os: Android OS 12 / API-31 model: Pixel id: u77")};
    EXPECT_EQ(sent[0].args, expected);
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "log.zip"));

    // Now the constructor throws, so no mail object can be made. SendEmail must catch that and log
    // it instead of passing it on to the caller.
    android::Bridge::DefineClass(android::kEmailClass)
        .SetThrows(std::string(android::kConstructor), "denied");
    FacebookUtil::SendEmail("Help", "u77", "support@example.com");
    EXPECT_EQ(log.Count(LogType::Error, "SendEmail: denied"), 1);
}

// Whatever keeps the identifier from being read, the answer is an empty string and not an error.
// The iOS identifiers are empty on this platform.
TEST_F(DeviceBridge, AdvertiserIdentifiers) {
    android::Os::SetAdvertisingId("38400000-8cf0-11bd-b23e-10b96e40000d");
    EXPECT_EQ(Corvix::Util::GetAndroidAdvertiserId(), "38400000-8cf0-11bd-b23e-10b96e40000d");
    android::Os::SetFailure(android::Facility::AdvertisingId, "client unavailable");
    EXPECT_EQ(Corvix::Util::GetAndroidAdvertiserId(), "");
    // The first failure is lifted before the player class is made unreachable, so that the second
    // empty answer has a cause of its own.
    android::Os::SetFailure(android::Facility::AdvertisingId, "");
    android::Bridge::SetReachable(android::kPlayerClass, false);
    EXPECT_EQ(Corvix::Util::GetAndroidAdvertiserId(), "");
    EXPECT_EQ(Corvix::Util::GetIOSIDFA(), "");
    EXPECT_EQ(Corvix::Util::GetIOSIDFV(), "");
}

}  // namespace

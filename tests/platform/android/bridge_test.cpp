/*
 * Exercises an in-process imitation of the Java bridge and of a few operating system services. A
 * test looks a class up by name, calls its static or instance members, then reads back both the
 * result and the bridge's record of calls. Failures come as an error text inside the result, while
 * a class that cannot be found comes as a null reference. The bridge, the services and the
 * application profile keep their state behind static functions, so the fixture resets them around
 * the tests.
 */
#include <gtest/gtest.h>

#include "platform/android/bridge.h"
#include "platform/android/os.h"
#include "platform/core/application.h"

namespace {

using namespace platform::android;

class NativeBridge : public ::testing::Test {
protected:
    // Resetting before as well as after keeps out state left by code that ran earlier in the
    // process without this fixture.
    void SetUp() override {
        Bridge::Reset();
        Os::Reset();
    }
    void TearDown() override {
        Bridge::Reset();
        Os::Reset();
        // The last test applies its own profile, which is process-wide and is not undone by the
        // two resets above.
        platform::Application::Reset();
    }
};

TEST_F(NativeBridge, StandInsAnswerAndRecordEveryCall) {
    // Makes the first two rows differ: the same method answers true for this package and false for
    // one not installed.
    Os::InstallPackage("com.whatsapp");
    // std::monostate is the value expected from a method that returns nothing, so those rows still
    // check the kind of the result.
    const struct {
        std::string_view cls, method;
        NativeArgs args;
        NativeValue expected;
    } cases[] = {
        {kInviteFriendClass, "isAppInstalled", {std::string("com.whatsapp")}, true},
        {kInviteFriendClass, "isAppInstalled", {std::string("com.discord")}, false},
        {kInviteFriendClass, "isSMSEnabled", {}, true},
        {kInviteFriendClass, "openSMS", {std::string("hi")}, std::monostate{}},
        {kUtilClass, "inAppRate", {}, std::monostate{}},
        {kDeepLinkActivityClass, "CopyTextToClipboard", {ObjectRef(), std::string("x")}, std::monostate{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + std::string(c.method));
        // Cleared per row, so that the count of one and index 0 below mean this row's call.
        Bridge::ClearCalls();
        ClassRef cls = Bridge::FindClass(c.cls);
        ASSERT_NE(cls, nullptr);
        CallResult r = cls->CallStatic(c.method, c.args);
        EXPECT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.value, c.expected);
        // Looking the class up leaves no record of its own; the single entry is the static call.
        ASSERT_EQ(Bridge::Calls().size(), 1u);
        EXPECT_EQ(Bridge::Calls()[0].className, c.cls);
        EXPECT_EQ(Bridge::Calls()[0].member, c.method);
        EXPECT_EQ(Bridge::Calls()[0].args, c.args);
    }
}

TEST_F(NativeBridge, ObjectsFieldsAndMissingMembers) {
    // The current activity is an instance of the game's activity class.
    auto activity = Bridge::FindClass(kPlayerClass)->GetStatic(kCurrentActivityField).As<ObjectRef>();
    // Two checks in one: the field holds an object reference at all, and that reference is not
    // null.
    ASSERT_TRUE(activity && *activity);
    EXPECT_EQ((*activity)->Class().Name(), kDeepLinkActivityClass);

    auto mailer = Bridge::FindClass(kEmailClass)->New().As<ObjectRef>();
    ASSERT_TRUE(mailer && *mailer);
    const NativeArgs mail{std::string("/d/log.zip"), std::string("a@b"), std::string(""), std::string("s")};
    EXPECT_TRUE((*mailer)->Call("startSendEmailIntent", mail).Ok());
    // CallsTo filters by class and member, so the constructor call that New recorded does not add
    // to this count; it is found under kConstructor below.
    ASSERT_EQ(Bridge::CallsTo(kEmailClass, "startSendEmailIntent").size(), 1u);
    EXPECT_EQ(Bridge::CallsTo(kEmailClass, "startSendEmailIntent")[0].args, mail);
    EXPECT_EQ(Bridge::CallsTo(kEmailClass, kConstructor).size(), 1u);

    EXPECT_EQ(Bridge::FindClass(kSettingsClass)->GetStatic("ACTION_WIFI_SETTINGS").As<std::string>(),
              "android.settings.WIFI_SETTINGS");
    // A missing member is an ordinary failed result whose text holds the Java exception, the class
    // and the member name.
    EXPECT_EQ(Bridge::FindClass(kSettingsClass)->GetStatic("NO_SUCH").error,
              "NoSuchFieldError: android.provider.Settings.NO_SUCH");
    // A static method is no instance method.
    EXPECT_EQ((*activity)->Call("CallVibrate").error,
              "NoSuchMethodError: com.velmora.deeplink.DeepLinkActivity.CallVibrate");
    // An unknown class gives null and no error text, so callers have to test the reference before
    // calling through it.
    EXPECT_EQ(Bridge::FindClass("no.such.Class"), nullptr);
}

TEST_F(NativeBridge, ClassesCanThrowOrBeUnreachableUntilReset) {
    Bridge::DefineClass(kInviteFriendClass).SetThrows("isSMSEnabled", "SecurityException: denied");
    CallResult thrown = Bridge::FindClass(kInviteFriendClass)->CallStatic("isSMSEnabled");
    EXPECT_EQ(thrown.error, "SecurityException: denied");
    // A failed result converts to nullopt, not to false, so a caller can tell an exception from a
    // negative answer.
    EXPECT_EQ(thrown.As<bool>(), std::nullopt);
    EXPECT_EQ(Bridge::CallsTo(kInviteFriendClass, "isSMSEnabled").size(), 1u);  // recorded all the same

    // The constructor is addressed as a member name, so New can be made to fail in the same way as
    // a method.
    Bridge::DefineClass(kEmailClass).SetThrows(std::string(kConstructor), "InstantiationException");
    EXPECT_FALSE(Bridge::FindClass(kEmailClass)->New().Ok());

    Bridge::SetReachable(kUtilClass, false);
    EXPECT_EQ(Bridge::FindClass(kUtilClass), nullptr);

    // The three checks below undo the cases above: the unreachable class, the throwing method and
    // the throwing constructor.
    Bridge::Reset();
    EXPECT_NE(Bridge::FindClass(kUtilClass), nullptr);
    EXPECT_EQ(Bridge::FindClass(kInviteFriendClass)->CallStatic("isSMSEnabled").As<bool>(), true);
    EXPECT_TRUE(Bridge::FindClass(kEmailClass)->New().Ok());
}

TEST_F(NativeBridge, OsFacilitiesFollowTheProfileAndFailOnDemand) {
    platform::DeviceProfile profile;
    // The two densities differ, so a mix-up of the axes would show.
    profile.xdpi = 401.5f;
    profile.ydpi = 399.f;
    profile.appVersion = "3.2.1";
    profile.bundleIdentifier = "com.example.game";
    platform::Application::ApplyProfile(profile);

    EXPECT_EQ(Os::Display().value.xdpi, 401.5f);
    EXPECT_EQ(Os::Display().value.ydpi, 399.f);
    EXPECT_EQ(Os::VersionName().value, "3.2.1");
    EXPECT_TRUE(Os::LaunchIntentFor("com.example.game").value.has_value());  // this application
    // The intent is itself optional, and a package that is not installed leaves it empty.
    EXPECT_FALSE(Os::LaunchIntentFor("com.other").value.has_value());

    const Intent intent{"android.settings.SETTINGS", "", {{"k", "v"}}};
    EXPECT_TRUE(Os::StartActivity(intent).Ok());
    EXPECT_EQ(Os::StartedActivities(), std::vector<Intent>{intent});

    Os::SetFailure(Facility::Activities, "ActivityNotFoundException");
    EXPECT_EQ(Os::StartActivity(intent).error, "ActivityNotFoundException");
    EXPECT_EQ(Os::StartedActivities().size(), 1u);  // a failed start starts nothing
    // One facility covers several calls: both the launch intent and the version name fail from
    // here on.
    Os::SetFailure(Facility::PackageManager, "DeadObjectException");
    EXPECT_FALSE(Os::LaunchIntentFor("com.example.game").Ok());
    EXPECT_FALSE(Os::VersionName().Ok());
    // This second setting lifts the failure without a Reset.
    Os::SetFailure(Facility::PackageManager, "");
    EXPECT_TRUE(Os::VersionName().Ok());
}

}  // namespace

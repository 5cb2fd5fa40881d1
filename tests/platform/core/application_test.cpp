/*
 * Checks the static Application state, which has two parts: device facts taken from an applied
 * DeviceProfile, and run settings such as frame rate and quit request that are kept apart from it.
 * The first test reads the facts back one getter at a time, and the second shows that a new
 * profile leaves the run settings alone while Reset clears both parts.
 */
#include <gtest/gtest.h>

#include "platform/core/application.h"

namespace platform {
namespace {

class ApplicationTest : public ::testing::Test {
protected:
    // The state is shared by the whole process, so it is reset before a test as well as after:
    // neither leftovers from elsewhere nor this test's values can reach another.
    void SetUp() override { Application::Reset(); }
    void TearDown() override { Application::Reset(); }
};

TEST_F(ApplicationTest, FactsFollowTheAppliedProfile) {
    EXPECT_EQ(Application::Profile(), DeviceProfile{});

    DeviceProfile p;
    p.platform = "Android";
    p.osDescription = "Android OS 12 / API-31";
    p.deviceModel = "Model X";
    p.processor = "ARMv8";
    p.deviceUniqueIdentifier = "uid-1";
    p.is64Bit = false;
    p.screenWidth = 800;
    p.screenHeight = 600;
    // Three neighbouring but different values, so a getter that returned one of the other
    // densities would fail.
    p.dpi = 160.f;
    p.xdpi = 161.f;
    p.ydpi = 162.f;
    p.reachability = Reachability::None;
    p.language = "German";
    p.appVersion = "9.8.7";
    p.bundleIdentifier = "com.example.x";
    p.persistentDataPath = "/p";
    p.contentPath = "/c";
    p.appDataPath = "/a";
    Application::ApplyProfile(p);

    EXPECT_EQ(Application::Profile(), p);
    EXPECT_EQ(Application::Platform(), "Android");
    EXPECT_EQ(Application::OsDescription(), p.osDescription);
    EXPECT_EQ(Application::DeviceModel(), p.deviceModel);
    EXPECT_EQ(Application::Processor(), p.processor);
    EXPECT_EQ(Application::DeviceUniqueIdentifier(), p.deviceUniqueIdentifier);
    EXPECT_FALSE(Application::Is64Bit());
    EXPECT_EQ(Application::ScreenWidth(), 800);
    EXPECT_EQ(Application::ScreenHeight(), 600);
    EXPECT_EQ(Application::Dpi(), 160.f);
    EXPECT_EQ(Application::Xdpi(), 161.f);
    EXPECT_EQ(Application::Ydpi(), 162.f);
    EXPECT_EQ(Application::InternetReachability(), Reachability::None);
    EXPECT_EQ(Application::SystemLanguage(), "German");
    EXPECT_EQ(Application::Version(), "9.8.7");
    EXPECT_EQ(Application::Identifier(), "com.example.x");
    EXPECT_EQ(Application::PersistentDataPath(), "/p");
    EXPECT_EQ(Application::ContentPath(), "/c");
    EXPECT_EQ(Application::AppDataPath(), "/a");

    // The setter changes the stored profile itself, so the getter and the whole profile must agree
    // afterwards.
    Application::SetInternetReachability(Reachability::Wifi);
    EXPECT_EQ(Application::InternetReachability(), Reachability::Wifi);
    EXPECT_EQ(Application::Profile().reachability, Reachability::Wifi);
}

TEST_F(ApplicationTest, RunSettingsSurviveANewProfileAndResetClearsThem) {
    // After a reset, -1 is what the target frame rate reads until one is set.
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    EXPECT_FALSE(Application::ScreenNeverSleeps());
    EXPECT_FALSE(Application::IsQuitRequested());

    Application::SetTargetFrameRate(60);
    Application::SetScreenNeverSleeps(true);
    // This records a request and returns; the test goes on and reads the flag.
    Application::RequestQuit();
    DeviceProfile p;
    p.deviceModel = "other";
    Application::ApplyProfile(p);
    EXPECT_EQ(Application::TargetFrameRate(), 60);
    EXPECT_TRUE(Application::ScreenNeverSleeps());
    EXPECT_TRUE(Application::IsQuitRequested());

    Application::Reset();
    EXPECT_EQ(Application::Profile(), DeviceProfile{});
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    EXPECT_FALSE(Application::ScreenNeverSleeps());
    EXPECT_FALSE(Application::IsQuitRequested());
}

}  // namespace
}  // namespace platform

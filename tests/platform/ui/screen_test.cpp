#include <gtest/gtest.h>

#include "platform/core/application.h"
#include "platform/ui/screen.h"

namespace {

using platform::Application;
using platform::ui::ScreenOrientation;

TEST(Screen, OrientationFollowsTheProfilesScreenSize) {
    const struct {
        int width, height;
        ScreenOrientation expected;
        const char* name;
    } cases[] = {
        {1080, 1920, ScreenOrientation::Portrait, "Portrait"},
        {1920, 1080, ScreenOrientation::LandscapeLeft, "LandscapeLeft"},
        {1000, 1000, ScreenOrientation::Portrait, "Portrait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeviceProfile profile;
        profile.screenWidth = c.width;
        profile.screenHeight = c.height;
        Application::ApplyProfile(profile);
        EXPECT_EQ(platform::ui::CurrentScreenOrientation(), c.expected);
        EXPECT_EQ(platform::ui::ToString(platform::ui::CurrentScreenOrientation()), c.name);
    }
    Application::Reset();
}

}  // namespace

#include "app/compose.h"

#include <gtest/gtest.h>

#include "platform/lua/state.h"
#include "platform/reflect/registry.h"

namespace Corvix::app {
namespace {

// Nothing else in this program composes the development tools, so the release composition is seen first.
TEST(Compose, OnlyDevelopmentRunsGetTheTestModule) {
    ComposeHost();
    EXPECT_EQ(platform::reflect::Registry::Find("Corvix.DevTest"), nullptr);
    {
        platform::lua::State lua;
        lua.BindClasses();
        const auto r = lua.DoString("return Corvix.DevTest == nil and devtest == nil");
        ASSERT_TRUE(r.Ok()) << r.Failure().Text();
        EXPECT_EQ(r.First(), platform::reflect::Value(true));
    }
    ComposeDevelopmentTools();
    EXPECT_NE(platform::reflect::Registry::Find("Corvix.DevTest"), nullptr);
}

}  // namespace
}  // namespace Corvix::app

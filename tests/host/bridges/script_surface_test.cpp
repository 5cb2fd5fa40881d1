#include <gtest/gtest.h>

#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/invite_friend.h"
#include "host/diag/fps_watcher.h"
#include "platform/android/bridge.h"
#include "platform/core/application.h"
#include "platform/reflect/registry.h"

namespace {

using platform::reflect::Register;
using platform::reflect::Value;

// What scripts reach through the registry: overloads by argument count and the declared defaults.
TEST(DeviceBridgeScriptSurface, CallsResolveAsScriptsMakeThem) {
    platform::android::Bridge::Reset();
    const auto& common = Register<CommonUtils>();
    const auto& facebook = Register<FacebookUtil>();
    const auto& invite = Register<InviteFriend>();
    EXPECT_EQ(Register<FPSWatcher>().FullName(), "FPSWatcher");
    EXPECT_EQ(common.FindMethod("HideChildren"), nullptr);  // not offered to scripts

    const struct {
        const platform::reflect::ClassInfo* cls;
        const char* method;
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
        ASSERT_NE(method, nullptr);
        auto result = method->Invoke(nullptr, c.args);
        ASSERT_TRUE(result) << result.Error();
        EXPECT_EQ(result.Get(), c.expected);
    }
}

}  // namespace

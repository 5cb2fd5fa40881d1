/*
 * Calls LocalNotification from Lua chunks and compares the arguments that arrive at the scripted
 * scheduler, position by position. The chunks hand identifiers back through Rec, and Drain reads
 * them. Covered are the short forms, which fill in defaults and take seconds, the full forms,
 * which take milliseconds, and the identifiers given out when the caller names none.
 */
#include <gtest/gtest.h>

#include "host/bridges/local_notification.h"
#include "platform/core/application.h"
#include "tests/host/bridges/bridges_fixture.h"

namespace bridgestest {
namespace {

using platform::reflect::Value;

class LocalNotificationTest : public BridgesTest {
protected:
    void SetUp() override { StartLua(); }
    // Gives the arguments of the latest call of that operation. Without a call the list is empty,
    // so a case expecting arguments fails in the comparison and does not read a missing element.
    std::vector<Value> LastArgs(std::string_view operation) const {
        const auto calls = scheduler->calls.CallsTo(operation);
        return calls.empty() ? std::vector<Value>{} : calls.back().args;
    }
    // Packs four values of 0 to 255 with alpha in the top byte. The result is signed, so an alpha
    // of 128 or more makes it negative: Argb(255, 255, 0, 0) is 0xFFFF0000, or -65536.
    static std::int32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
        return std::int32_t(a << 24 | r << 16 | g << 8 | b);
    }
    const std::string bundle = platform::Application::Identifier();
};

// The short form turns seconds into milliseconds, 60 into 60000, and passes the message twice. The
// final argument, true or false, arrives as 1 or 0 at index 6.
TEST_F(LocalNotificationTest, NotificationsReachTheSchedulerWithTheExactNativeArguments) {
    Run("first = LocalNotification.SendNotification(60, 'Title', 'Msg', 'LocalContext:c', true) "
        "second = LocalNotification.SendNotification(5, 'T2', 'M2', 'LocalContext:d', false) "
        "Rec(second - first)");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"1"}));
    const auto sent = scheduler->calls.CallsTo("SetNotification");
    ASSERT_EQ(sent.size(), 2u);
    // Identifiers come from a running counter whose start is not fixed here. The first one is
    // taken from the call itself, and the chunk checks that the second is one higher.
    const Value first = sent[0].args[0];
    EXPECT_EQ(sent[0].args, (std::vector<Value>{first, Value(std::int64_t(60000)), Value("Title"),
                                                Value("Msg"), Value("Msg"), Value("LocalContext:c"), Value(1),
                                                Value(""), Value(0), Value(1), Value("app_icon"),
                                                Value("app_icon"), Value(Argb(0, 120, 52, 183)),
                                                Value(bundle), Value("default"), Value(Value::List{})}));
    EXPECT_EQ(sent[1].args[6], Value(0)) << "sound off";

    // The full forms pass times on unchanged, so 1500 stays 1500, while the short form with a
    // given identifier still turns 2 into 2000. Lua lists colours as red, green, blue, alpha: {10,
    // 20, 30, 255} must arrive as Argb(255, 10, 20, 30). Importance.High reaches the scheduler as
    // 4.
    const struct {
        const char* name;
        const char* call;
        const char* operation;
        std::vector<Value> args;
    } cases[] = {
        {"given identifier",
         "Rec(LocalNotification.SendNotification(77, 2, 'T', 'M', 'ctx', true))",
         "SetNotification",
         {Value(77), Value(std::int64_t(2000)), Value("T"), Value("M"), Value("M"), Value("ctx"), Value(1),
          Value(""), Value(0), Value(1), Value("app_icon"), Value("app_icon"), Value(Argb(0, 120, 52, 183)),
          Value(bundle), Value("default"), Value(Value::List{})}},
        {"every setting",
         "LocalNotification.SendNotification(9, 1500, 'T', 'M', 'ctx', {10, 20, 30, 255}, false, true, "
         "false, "
         "'big', 'chime', 'events')",
         "SetNotification",
         {Value(9), Value(std::int64_t(1500)), Value("T"), Value("M"), Value("M"), Value("ctx"), Value(0),
          Value("chime"), Value(1), Value(0), Value("big"), Value("app_icon"), Value(Argb(255, 10, 20, 30)),
          Value(bundle), Value("events"), Value(Value::List{})}},
        {"every setting, repeating",
         "LocalNotification.SendRepeatingNotification(4, 100, 200, 'T', 'M', {1, 2, 3, 4}, true, true, true, "
         "'big', 'chime', 'events')",
         "SetRepeatingNotification",
         {Value(4), Value(std::int64_t(100)), Value(std::int64_t(200)), Value("T"), Value("M"), Value("M"),
          Value(""), Value(1), Value("chime"), Value(1), Value(1), Value("big"), Value("app_icon"),
          Value(Argb(4, 1, 2, 3)), Value(bundle), Value("events"), Value(Value::List{})}},
        {"cancel", "LocalNotification.CancelNotification(77)", "CancelPendingNotification", {Value(77)}},
        {"clear", "LocalNotification.ClearNotifications()", "ClearShowingNotifications", {}},
        {"channel",
         "LocalNotification.CreateChannel('events', 'Events', 'Game events', {255, 0, 0, 255}, true, "
         "'chime', "
         "LocalNotification.Importance.High, true, {0, 250, 250})",
         "CreateChannel",
         {Value("events"), Value("Events"), Value("Game events"), Value(Argb(255, 255, 0, 0)), Value(true),
          Value("chime"), Value(4), Value(true),
          Value(Value::List{Value(std::int64_t(0)), Value(std::int64_t(250)), Value(std::int64_t(250))})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.call);
        EXPECT_EQ(LastArgs(c.operation), c.args);
    }
    // Just the first case calls Rec, so one record is left after the whole table.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"77"})) << "the given identifier is answered";
}

// Single and repeating notifications draw on the same counter, so a repeating one sent next gets
// the following identifier. Its short form also takes seconds: 10 and 3600 become 10000 and
// 3600000.
TEST_F(LocalNotificationTest, RepeatingNotificationsTakeTheNextIdentifier) {
    Run("a = LocalNotification.SendNotification(1, 'T', 'M', 'c', true) "
        "b = LocalNotification.SendRepeatingNotification(10, 3600, 'Daily', 'Spin again') "
        "Rec(b - a)");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"1"}));
    const auto args = LastArgs("SetRepeatingNotification");
    // One more than the 16 of a single notification, because the interval follows the delay. The
    // check also protects the step past the first argument below.
    ASSERT_EQ(args.size(), 17u);
    // The identifier is left out, as its value depends on the counter. Unlike the short single
    // form, the defaults here are a colour of 0 and a 0 where the sound flag stands.
    EXPECT_EQ(std::vector<Value>(args.begin() + 1, args.end()),
              (std::vector<Value>{Value(std::int64_t(10000)), Value(std::int64_t(3600000)), Value("Daily"),
                                  Value("Spin again"), Value("Spin again"), Value(""), Value(0), Value(""),
                                  Value(0), Value(1), Value("app_icon"), Value("app_icon"), Value(0),
                                  Value(bundle), Value("default"), Value(Value::List{})}));
}

}  // namespace
}  // namespace bridgestest

// Calls from the session into the script side: CallMethod and the socket command's Network.OnSocket.

#include "host/net/server_event.h"
#include "host/startup/commands.h"
#include "host/startup/noti_const.h"
#include "tests/host/net/net_fixture.h"
#include "tests/support/script_calls_recorder.h"

namespace Corvix::test {
namespace {

namespace rt = platform::realtime;

using FakeLua = ScriptCallsRecorder;

// Puts a script-call recorder on the NetManager's own scene object and installs it as the
// process-wide script target. Whatever the session sends to the script side then lands in
// lua->calls as a pair of function name and arguments.
class ScriptCallsTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        lua = net->Owner()->AddComponent<FakeLua>();
        Corvix::SetScriptCalls(lua);
    }
    void TearDown() override {
        // The global pointer is cleared while the recorder's scene object is still up, so it never
        // outlasts the engine teardown that follows.
        Corvix::SetScriptCalls(nullptr);
        NetTest::TearDown();
    }
    FakeLua* lua = nullptr;
};

TEST_F(ScriptCallsTest, CallMethodNamesTheNetworkTable) {
    // The caller gives the bare method name; the "Network." in front of it is added on the way.
    EXPECT_TRUE(net->CallMethod("OnReady", {Value(1), Value("x")}));
    ASSERT_EQ(lua->calls.size(), 1u);
    EXPECT_EQ(lua->calls[0].first, "Network.OnReady");
    EXPECT_EQ(lua->calls[0].second, (Corvix::ScriptArgs{Value(1), Value("x")}));
}

TEST_F(ScriptCallsTest, SocketCommandDeliversToOnSocket) {
    auto* facade = Corvix::AppFacade::Instance();
    // SendMessageCommand below goes through the facade, so SocketCommand has to be bound to this
    // message first.
    facade->RegisterCommand(Corvix::NotiConst::DISPATCH_MESSAGE,
                            Corvix::CommandClass::Of<Corvix::SocketCommand>());
    rt::Params withM;
    withM.PutBytes("m", {1, 2, 3});
    // An event with "data" yields its name and the bytes under "m", or empty bytes when "m" is
    // absent. An event without "data" yields the name alone.
    const struct {
        const char* name;
        rt::Event event;
        Corvix::ScriptArgs expected;
    } cases[] = {
        {"data with a payload",
         {rt::EventType::Login, {{"data", withM}}},
         {Value("login"), Value(Value::Bytes{1, 2, 3})}},
        {"data without a payload",
         {rt::EventType::PublicMessage, {{"data", rt::Params{}}}},
         {Value("publicMessage"), Value(Value::Bytes{})}},
        {"no data", {rt::EventType::Connection, {{"success", true}}}, {Value("connection")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lua->calls.clear();
        facade->SendMessageCommand(Corvix::NotiConst::DISPATCH_MESSAGE, Corvix::ServerEvent::Body(c.event));
        ASSERT_EQ(lua->calls.size(), 1u);
        EXPECT_EQ(lua->calls[0].first, "Network.OnSocket");
        EXPECT_EQ(lua->calls[0].second, c.expected);
    }
}

}  // namespace
}  // namespace Corvix::test

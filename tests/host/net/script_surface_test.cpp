// The session's operations as scripts call them: through the registry, with the realtime client's own
// script objects (parameters, requests, events) as arguments.

#include <memory>
#include <string>
#include <vector>

#include "platform/realtime/scripting.h"
#include "tests/host/net/net_fixture.h"

namespace Corvix::test {
namespace {

namespace rt = platform::realtime;

// Calls the manager by method name through its reflected class instead of directly in C++, so
// argument conversion and omitted trailing arguments are exercised as a script would meet them.
// The listener from the base fixture still records what comes back.
class NetScriptSurface : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        rt::RegisterClasses();
        // The lookup works only after NetTest::SetUp has registered the session's classes. A
        // failed assertion here keeps the test body from running, so Call can use cls without a
        // check.
        cls = platform::reflect::Registry::Find("NetManager");
        ASSERT_NE(cls, nullptr);
    }
    // A call that fails is reported with its error text and gives nil, so the remaining cases
    // still run.
    Value Call(std::string_view method, std::vector<Value> args) {
        auto r = cls->Call(net, method, args);
        EXPECT_TRUE(r) << r.Error();
        return r ? r.Get() : Value();
    }

    const platform::reflect::ClassInfo* cls = nullptr;
};

// A script builds its parameters with Realtime.Params; without a connection (or a room) each send comes
// back as "sendError" carrying the request id "i" of those parameters.
TEST_F(NetScriptSurface, SendsTakeTheClientsOwnParametersObject) {
    rt::ParamsObject params;
    params.params.PutInt("i", 42);
    // Both objects are passed below by address, so they have to live until the last call.
    rt::ExtensionRequestObject request("spin", &params, "");
    // The third argument of SendExMessage picks the room; leaving it out sends to the zone. The
    // expected uid depends on the operation: the extension sends take 42 from "i", login reports 0
    // although its parameters also hold 42, and SendMessage reports its own third argument, 7.
    const struct {
        const char* name;
        const char* method;
        std::vector<Value> args;
        const char* cmd;
        const char* reason;
        int uid;
    } cases[] = {
        {"extension in a room",
         "SendExMessage",
         {Value("spin"), Value(&params), Value(true)},
         "spin",
         "No room for ExMessage",
         42},
        {"extension to the zone",
         "SendExMessage",
         {Value("spin"), Value(&params)},
         "spin",
         "Connect Invalid for SendMessage!!",
         42},
        {"login",
         "RequestLogin",
         {Value("ann"), Value("pw"), Value(&params)},
         "login",
         "Connect Invalid for SendMessage!!",
         0},
        {"a request object",
         "SendMessage",
         {Value(&request), Value("spin"), Value(7)},
         "spin",
         "Connect Invalid for SendMessage!!",
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, and the check for exactly one "sendError" needs it
        // empty before each call.
        recorder.calls.clear();
        Call(c.method, c.args);
        const auto errors = recorder.Named("sendError");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(Field(errors[0][1], "cmd"), Value(c.cmd));
        EXPECT_EQ(Field(errors[0][1], "reason"), Value(c.reason));
        EXPECT_EQ(Field(errors[0][1], "uid"), Value(c.uid));
    }
    // A nil request is refused with false, and the request id may be left out.
    EXPECT_EQ(Call("SendMessage", {Value(), Value("spin")}), Value(false));  // nothing to send
}

TEST_F(NetScriptSurface, GetParamReadsAnEventsParameters) {
    rt::Params data;
    data.PutInt("n", 3);
    rt::EventObject event(
        rt::Event{rt::EventType::Login, {{"success", true}, {"reason", std::string("x")}, {"data", data}}});
    const auto* getParam = cls->FindMethod("GetParam");
    ASSERT_NE(getParam, nullptr);
    const auto read = [&](const char* key) {
        // GetParam needs no NetManager: it is invoked with a null instance and takes all it uses
        // from the event and the key.
        auto r = getParam->Invoke(nullptr, std::vector<Value>{Value(&event), Value(key)});
        EXPECT_TRUE(r) << r.Error();
        return r ? r.Get() : Value();
    };
    EXPECT_EQ(read("success"), Value(true));
    EXPECT_EQ(read("reason"), Value("x"));
    // A key the event lacks reads as nil, not as an error.
    EXPECT_EQ(read("absent"), Value());
    // Nested parameters come back converted to the script form, the same one ToValue gives.
    EXPECT_EQ(read("data"), rt::ToValue(data));
}

// The client's log lines as scripts may forward them: the watched texts report a lost connection.
TEST_F(NetScriptSurface, LogMessagesReportLostConnections) {
    // The "client: " prefix moves the watched text to position 8. A match there counts, while the
    // bare text, matching at position 0, does not.
    const std::string notConnected = "client: " + std::string(rt::kNotConnectedText);
    const std::string readError = "client: " + std::string(rt::kReadErrorText);
    const struct {
        const char* method;
        std::string text;
        const char* reason;  // nullptr: no lost connection
    } cases[] = {
        {"OnInfoMessage", notConnected, nullptr},
        {"OnWarnMessage", notConnected, "poor connection"},
        {"OnWarnMessage", std::string(rt::kNotConnectedText), nullptr},  // the watched text opens the line
        {"OnErrorMessage", readError, "read error"},
        {"OnErrorMessage", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.text);
        recorder.calls.clear();
        Call(c.method, {Value(c.text)});
        const auto lost = recorder.Named("connectionLost");
        // A case without a reason stops here, because there is no delivery whose fields could be
        // read.
        if (!c.reason) {
            EXPECT_TRUE(lost.empty());
            continue;
        }
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(Field(lost[0][1], "reason"), Value(c.reason));
    }
}

}  // namespace
}  // namespace Corvix::test

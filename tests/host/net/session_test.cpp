// The session against the reference server over loopback.

#include "tests/host/net/net_fixture.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

namespace rt = platform::realtime;

// Each handler drives one event the tests wait for. "echo" returns its parameters, so the reply
// comes back under the command's own name. "setvar" reads the "i" parameter into the room variable
// "score". "name" sets the user variables n and i, which the chat test later expects as the
// sender's name and icon.
constexpr std::string_view kScripts = R"(
server.on("echo", function(req) return req.params end)
server.on("setvar", function(req) server.set_room_vars(req.room.name, {score = req.params.i}) end)
server.on("name", function(req) server.set_user_vars(req.user.name, {n = "Ann", i = "icon7"}) end)
server.on("shout", function(req) server.admin_message("hello all") end)
)";

// The script is written before the path goes into the config, so the file is there when the server
// is built from it. "jackpot" gives the first room a variable that no script sets, which lets a
// test tell stored variables from updated ones. The default config must hold at least one zone
// with one room for the indexing to be valid.
rtserver::ServerConfig Config(const TempDir& scripts) {
    scripts.Write("session.lua", kScripts);
    auto config = rtserver::DefaultConfig();
    config.scripts = scripts.Path();
    config.zones[0].rooms[0].variables.PutInt("jackpot", 100);
    return config;
}

class SessionTest : public NetTest {
protected:
    // Connects, logs in and waits for the placement in "Lobby" (group 1).
    void LogIn() {
        ConnectTo(server.Port());
        ASSERT_TRUE(PumpUntilCount("connection", 1));
        // The login is sent only after the connection is reported. Waiting for "roomJoin" rather
        // than "login" means that in-room sends have a room to go to when this returns.
        net->RequestLogin("ann", "secret", {});
        ASSERT_TRUE(PumpUntilCount("roomJoin", 1));
    }

    // Declared before the server because members are built in this order and Config(scripts)
    // writes into the directory. Destruction runs the other way, so the server is gone before its
    // scripts are.
    TempDir scripts;
    RtServer server{Config(scripts)};
};

TEST_F(SessionTest, ConnectLoginAndPlacement) {
    // A session that has never connected has the same status as one whose connection was lost.
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnectLost);
    ConnectTo(server.Port());
    // Read before any frame is pumped, while the attempt is still under way.
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnecting);
    ASSERT_TRUE(PumpUntilCount("connection", 1));
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnected);
    EXPECT_TRUE(net->heartBeatEnabled);
    // No error parameters: the generic table still carries the code "-10086"; no room yet, no group.
    const Call connection = recorder.Named("connection")[0];
    // Entry 0 of a recorded call is the command name, so three entries mean the table and one more
    // argument, here the group.
    ASSERT_EQ(connection.size(), 3u);
    EXPECT_EQ(Field(connection[1], "errorcode"), Value("-10086"));
    EXPECT_TRUE(Field(connection[1], "errormsg").IsNil());
    EXPECT_EQ(connection[2], Value(0));

    net->RequestLogin("ann", "secret", {});
    ASSERT_TRUE(PumpUntilCount("roomJoin", 1));
    EXPECT_EQ(net->NetStatus(), NetStatus::IsLogined);
    const Call login = recorder.Named("login")[0];
    EXPECT_EQ(Field(login[1], "errorcode"), Value("-10086"));
    EXPECT_EQ(Field(recorder.Named("roomJoin")[0][1], "roomId"), Value("Lobby"));
    // An assertion rather than an expectation, because the next line follows the pointer.
    ASSERT_NE(net->m_lastJoinedRoom, nullptr);
    EXPECT_EQ(net->m_lastJoinedRoom->groupId, 1);

    // A refused second login: the error table, and the room group as the last argument now.
    net->RequestLogin("ann", "secret", {});
    ASSERT_TRUE(PumpUntilCount("loginError", 1));
    const Call refused = recorder.Named("loginError")[0];
    ASSERT_EQ(refused.size(), 4u);
    // Login errors carry the code as text, hence to_string; the extension error further down
    // carries a number.
    EXPECT_EQ(Field(refused[1], "errorcode"), Value(std::to_string(rtserver::kAlreadyLoggedIn)));
    EXPECT_EQ(Field(refused[1], "errormsg"), Value("already logged in"));
    // The group is the string "1" once a room has been joined, but was the number 0 before that.
    // Value comparison tells the two kinds apart, so scripts see the difference too.
    EXPECT_EQ(refused[3], Value("1"));

    net->RequestLogoutOut();
    ASSERT_TRUE(PumpUntilCount("logout", 1));
    EXPECT_FALSE(net->heartBeatEnabled);
    // Logging out gives up the login and the heartbeat but keeps the connection, so the status
    // drops one step and not to IsConnectLost.
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnected);
}

TEST_F(SessionTest, ExtensionRoundTrips) {
    LogIn();
    rt::Params payload;
    // The bytes include a zero in the middle, so a payload cut short at a terminator would not
    // match. The 7 and 3 in the expected calls are "i" and "g"; the 1 between them appears
    // although the payload does not set it.
    payload.PutBytes("m", {'p', 'b', 0, 9}).PutInt("i", 7).PutInt("g", 3);
    rt::Params unknown;
    unknown.PutInt("i", 8);
    const struct {
        const char* name;
        std::string cmd;
        rt::Params params;
        bool inRoom;
        Call expected;  // after the command name
    } cases[] = {
        {"payload in the room", "echo", payload, true, {Value(Value::Bytes{'p', 'b', 0, 9}), 7, 1, 3}},
        {"payload at zone level", "echo", payload, false, {Value(Value::Bytes{'p', 'b', 0, 9}), 7, 1, 3}},
        {"error form", "nosuch", unknown, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases share the "echo" command, so the count is taken before the send. In the second
        // case it is 1 and the wait is for 2; a fixed count of 1 would be met by the first case's
        // reply.
        const int before = recorder.Count(c.cmd);
        net->SendExMessage(c.cmd, c.params, c.inRoom);
        ASSERT_TRUE(PumpUntilCount(c.cmd, before + 1));
        const Call got = recorder.Named(c.cmd).back();
        // An empty expected list selects the error form.
        if (!c.expected.empty()) {
            EXPECT_EQ(Call(got.begin() + 1, got.end()), c.expected);
        } else {
            ASSERT_EQ(got.size(), 3u);
            // The code is a number here. The last argument, 8, is the "i" sent with the unknown
            // command, which lets a script match the failure to its request.
            EXPECT_EQ(Field(got[1], "errorcode"), Value(int(rtserver::kUnknownCommand)));
            EXPECT_EQ(Field(got[1], "errormsg").Kind(), platform::reflect::ValueKind::String);
            EXPECT_EQ(got[2], Value(8));
        }
    }
    // A command refused by the server is reported under its own name; "sendError" is what the
    // client reports when it cannot send.
    EXPECT_EQ(recorder.Count("sendError"), 0);
}

TEST_F(SessionTest, RoomVariablesChatAndBroadcast) {
    LogIn();
    rt::Params score;
    score.PutInt("i", 42);
    net->SendExMessage("setvar", score, true);
    ASSERT_TRUE(PumpUntilCount("roomVariablesUpdate", 1));
    EXPECT_EQ(Field(recorder.Named("roomVariablesUpdate")[0][1], "score"), Value(42));

    // Only the names the room has, with their current values.
    net->GetRoomVariable({"score", "jackpot", "missing"});
    // Read without pumping, so the answer has to arrive during the call itself, as a second
    // "roomVariablesUpdate". The 100 for "jackpot" is the value set in Config.
    const Value vars = recorder.Named("roomVariablesUpdate")[1][1];
    EXPECT_EQ(Field(vars, "score"), Value(42));
    EXPECT_EQ(Field(vars, "jackpot"), Value(100));
    ASSERT_NE(vars.As<Value::Map>(), nullptr);
    // Three names were asked for and two entries came back: "missing" is left out of the table.
    EXPECT_EQ(vars.As<Value::Map>()->Size(), 2u);

    net->SendExMessage("name", {}, false);
    // The chat below expects the name and icon from these variables, so they must have arrived
    // before it is sent.
    ASSERT_TRUE(PumpUntilCount("userVariablesUpdate", 1));
    rt::Params frame;
    frame.PutInt("frame", 9);
    net->SendRoomChatMessage("", frame);  // sends nothing
    net->SendRoomChatMessage("hi all", frame);
    ASSERT_TRUE(PumpUntilCount("public_message", 1));
    const Value chat = recorder.Named("public_message")[0][1];
    EXPECT_EQ(Field(chat, "msg"), Value("hi all"));
    EXPECT_EQ(Field(chat, "userid"), Value("ann"));
    EXPECT_EQ(Field(chat, "name"), Value("Ann"));
    EXPECT_EQ(Field(chat, "icon"), Value("icon7"));
    EXPECT_EQ(Field(chat, "frame"), Value(9));

    net->SendExMessage("shout", {}, false);
    ASSERT_TRUE(PumpUntilCount("AdminBroadcast", 1));
    EXPECT_EQ(Field(recorder.Named("AdminBroadcast")[0][1], "content"), Value("hello all"));
    // Still one: the empty chat text produced no message, and the admin broadcast is not reported
    // as public chat as well.
    EXPECT_EQ(recorder.Count("public_message"), 1);
}

TEST_F(SessionTest, SendErrors) {
    rt::Params request;
    request.PutInt("i", 5);
    // Nothing connected yet.
    net->SendExMessage("echo", request, false);
    net->RequestLogoutOut();
    net->RequestLeaveRoom();
    // Connected, but in no room.
    ConnectTo(server.Port());
    ASSERT_TRUE(PumpUntilCount("connection", 1));
    net->SendExMessage("echo", request, true);
    // The order is that of the calls. "uid" is the request's "i", so 5 for both "echo" sends and 0
    // where there are no parameters. "leaveRoom" is called with neither connection nor room and
    // reports the missing room.
    const struct {
        std::string cmd, reason;
        int uid;
    } expected[] = {
        {"echo", "Connect Invalid for SendMessage!!", 5},
        {"logout", "Connect Invalid for SendMessage!!", 0},
        {"leaveRoom", "No room for leaveRoom", 0},
        {"echo", "No room for ExMessage", 5},
    };
    const auto errors = recorder.Named("sendError");
    // The loop indexes the expected table by the number of errors, so the sizes must agree before
    // it starts. The errors are read without pumping after the last send, so each is raised inside
    // the call that failed.
    ASSERT_EQ(errors.size(), std::size(expected));
    for (std::size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(expected[i].cmd + ": " + expected[i].reason);
        EXPECT_EQ(Field(errors[i][1], "cmd"), Value(expected[i].cmd));
        EXPECT_EQ(Field(errors[i][1], "reason"), Value(expected[i].reason));
        EXPECT_EQ(Field(errors[i][1], "uid"), Value(expected[i].uid));
    }
}

TEST_F(SessionTest, ServerLossRetriesAndResumes) {
    LogIn();
    server.Stop();
    // The server comes back only after the client has noticed the loss; otherwise the retry path
    // might not be exercised.
    ASSERT_TRUE(PumpUntilCount("connectionRetry", 1));
    ASSERT_TRUE(server.Start());
    // The back-off runs on the engine's clock.
    ASSERT_TRUE(PumpUntilCount("connectionResume", 1, 0.25));
    EXPECT_TRUE(net->heartBeatEnabled);
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnected);
    // A resumed connection is a new server session: log in again.
    net->RequestLogin("ann", "secret", {});
    // Two, because the join made by LogIn is already counted.
    ASSERT_TRUE(PumpUntilCount("roomJoin", 2));
    // A loss that ends in a resume shows up as retry and resume, without "connectionLost".
    EXPECT_EQ(recorder.Count("connectionLost"), 0);
}

TEST_F(SessionTest, LostForGoodThenUnload) {
    LogIn();
    server.Stop();
    // The server stays down this time, so no retry can succeed and the loss becomes final.
    ASSERT_TRUE(PumpUntilCount("connectionLost", 1, 0.5));
    EXPECT_EQ(Field(recorder.Named("connectionLost")[0][1], "reason"), Value(rt::reasons::kClosedByServer));
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnectLost);
    // Chat skips the connected check; the client's warning counts as a poor connection.
    net->SendRoomChatMessage("anyone?", {});
    // The second event is read without pumping, so the refused chat reports it during the call.
    ASSERT_EQ(recorder.Count("connectionLost"), 2);
    EXPECT_EQ(Field(recorder.Named("connectionLost")[1][1], "reason"), Value("poor connection"));

    net->Unload();
    const auto errors = recorder.Named("sendError");
    // Unload tries to leave the room and then to log out. With the connection gone both end as
    // "sendError", in that order.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(Field(errors[0][1], "cmd"), Value("leaveRoom"));
    EXPECT_EQ(Field(errors[1][1], "cmd"), Value("logout"));
    EXPECT_EQ(net->sessionClient, nullptr);
    EXPECT_EQ(net->m_lastJoinedRoom, nullptr);
    // The connection's listeners went with it: nothing more arrives.
    const std::size_t calls = recorder.calls.size();
    // Ten further frames give a late event or a pending retry the chance to show itself.
    engine.Frames(10, 1.0);
    EXPECT_EQ(recorder.calls.size(), calls);
    EXPECT_EQ(recorder.Count("connectionLost"), 2);
}

TEST_F(SessionTest, ConnectionFailureReasons) {
    // Nothing listens on the port of a stopped server.
    server.Stop();
    ConnectTo(server.Port());
    // One failed attempt raises the event twice, so the wait is for both before the reasons are
    // compared in order.
    ASSERT_TRUE(PumpUntilCount("connectionLost", 2));
    std::vector<Value> reasons;
    for (const auto& c : recorder.Named("connectionLost")) reasons.push_back(Field(c[1], "reason"));
    // The error log line is seen first, then the failed connection event.
    EXPECT_EQ(reasons, (std::vector<Value>{Value("connection error"), Value("connection fail")}));
    EXPECT_EQ(log.Count(platform::LogType::Error, "secret"), 0);
}

}  // namespace
}  // namespace Corvix::test

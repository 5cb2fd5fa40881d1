/*
 * Drives a realtime client over loopback against a scripted test server, or against a raw listener
 * that plays the server by hand, and checks the events, log lines and state that result. The
 * fixture's clients all report to one recorder and read their time from `now`. A typical test
 * sends a request, then pumps the client until the recorder holds the expected event or a bounded
 * wait runs out. Back-offs pass by advancing `now`, whereas the pumping itself sleeps in real
 * time.
 */
#include "platform/realtime/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <thread>

#include "tests/support/engine_fixture.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace platform::realtime {
namespace {

using Corvix::test::RawListener;
using Corvix::test::RawPeer;
using Corvix::test::RtServer;
using Corvix::test::TempDir;
namespace rtserver = Corvix::rtserver;

// Server-side handlers for the tests. setvars reads req.room, so it must be sent with a room; the
// others don't need one. fail raises on purpose to produce the script error answer, and announce
// returns nothing.
constexpr const char* kScripts = R"(
server.on("echo", function(req) return req.params end)
server.on("fail", function(req) error("boom") end)
server.on("setvars", function(req)
  server.set_room_vars(req.room.name, {score = req.params.score, title = "top"})
  return {ok = true}
end)
server.on("profile", function(req) server.set_user_vars(req.user.name, {n = "Ann", i = "icon7"}) return {} end)
server.on("announce", function(req) server.admin_message(req.params.text) end)
)";

// Records every event and log line of a client.
struct Recorder {
    // In order of delivery. Growing the vector moves its elements, so a pointer or reference to an
    // event is good only until the next event is recorded.
    std::vector<Event> events;
    std::vector<std::pair<LogLevel, std::string>> logs;

    // The listeners capture this recorder's address, so it must stay in place and outlive the
    // client's last dispatch.
    void Attach(Client& client) {
        // Walks the event types by number, so a type numbered above PublicMessage would go
        // unrecorded.
        for (int t = 0; t <= int(EventType::PublicMessage); ++t) {
            client.AddEventListener(EventType(t), [this](const Event& e) { events.push_back(e); });
        }
        for (auto level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error}) {
            client.AddLogListener(level,
                                  [this, level](std::string_view text) { logs.emplace_back(level, text); });
        }
    }
    // Searches from the newest event backwards; null when no event of that type was recorded.
    const Event* Last(EventType type) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->type == type) return &*it;
        }
        return nullptr;
    }
    int Count(EventType type) const {
        return int(
            std::count_if(events.begin(), events.end(), [type](const Event& e) { return e.type == type; }));
    }
    // The first log line of that level containing `text`, or nullptr.
    const std::string* Log(LogLevel level, std::string_view text) const {
        for (const auto& [l, t] : logs) {
            if (l == level && t.find(text) != std::string::npos) return &t;
        }
        return nullptr;
    }
};

// Processes events until `done` holds, within a bounded wait on loopback.
template <class Pred>
bool PumpUntil(Client& client, Pred done) {
    // At most 500 rounds of 10 ms, about five seconds. Events are processed before the first
    // check, so even a condition that already holds costs one dispatch. Running out returns false
    // and fails nothing by itself; the caller has to assert it.
    for (int i = 0; i < 500; ++i) {
        client.ProcessEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class RealtimeClientTest : public ::testing::Test {
protected:
    // The script file is written before the server is created from the config that points to it.
    // The score starts at 1 so that the 99 set later is a visible change.
    RealtimeClientTest() {
        auto config = rtserver::DefaultConfig();
        config.zones[0].rooms[0].variables.PutInt("score", 1);
        scripts.Write("game.lua", kScripts);
        config.scripts = scripts.Path();
        server = std::make_unique<RtServer>(config);
        client = MakeClient();
    }
    // Every client made here shares the fixture's recorder and clock. Its time stands still until
    // a test changes `now`, so no back-off can elapse by accident on a slow machine.
    std::unique_ptr<Client> MakeClient() {
        ClientOptions options;
        options.clock = [this] { return now; };
        auto c = std::make_unique<Client>(options);
        recorder.Attach(*c);
        return c;
    }
    // Counts everything since the recorder was last cleared, not just events after the latest
    // request.
    bool Has(EventType type, int count = 1) const { return recorder.Count(type) >= count; }
    // No join is requested: the wait for RoomJoin relies on the server placing the user in a room
    // after login. A failed ASSERT returns from this helper only, and the calling test carries on.
    void ConnectAndLogin(const std::string& user = "ann") {
        client->Connect("127.0.0.1", server->Port());
        ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::Connection); }));
        ASSERT_TRUE(recorder.Last(EventType::Connection)->GetBool(keys::kSuccess));
        ASSERT_TRUE(client->Send(LoginRequest{user, "secret-pw", "Bingo", {}}));
        ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::RoomJoin); }));
    }
    ExtensionRequest Ext(std::string cmd, Params params, bool inRoom = true) {
        return {std::move(cmd), std::move(params), inRoom ? "Lobby" : ""};
    }
    // `count` is a running total, so a second response is awaited with 2. On a time-out the test
    // is marked failed but continues, with the last event of that type or, if there is none, an
    // empty placeholder instead of a null dereference. The reference points into the recorder and
    // goes stale when another event arrives.
    const Event& Await(EventType type, int count) {
        EXPECT_TRUE(PumpUntil(*client, [&] { return Has(type, count); })) << ToString(type);
        static const Event none{EventType::Handshake, {}};
        const Event* e = recorder.Last(type);
        return e ? *e : none;
    }

    // Members are destroyed in reverse order: the client goes first, while the recorder and clock
    // its callbacks use still exist, and the server goes before the script directory.
    double now = 0;
    TempDir scripts;
    std::unique_ptr<RtServer> server;
    Recorder recorder;
    std::unique_ptr<Client> client;
};

// One long session in which the steps build on each other: the chat message expects the variables
// set by the profile step, and the event totals keep growing. Moving a step means rechecking the
// counts after it.
TEST_F(RealtimeClientTest, SessionWithRoomsExtensionsAndMessages) {
    ConnectAndLogin();
    EXPECT_EQ(recorder.Count(EventType::Handshake), 1);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->CurrentZone(), "Bingo");
    const Event* login = recorder.Last(EventType::Login);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->GetUser(keys::kUser)->name, "ann");
    EXPECT_EQ(login->GetParams(keys::kData), nullptr);  // the server sent no login data
    // Kept for the whole test: later events must carry this same room, and the variable checks
    // read the updated values through it.
    auto room = recorder.Last(EventType::RoomJoin)->GetRoom(keys::kRoom);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "Lobby");
    EXPECT_EQ(room->groupId, 1);
    EXPECT_EQ(client->LastJoinedRoom(), room);

    // Echo: bytes, ints and nested values come back unchanged, with the room.
    Params request;
    // The zero byte in the middle would expose any handling of the bytes as a terminated string.
    request.PutBytes("m", Bytes{1, 0, 2})
        .PutInt("i", 42)
        .PutInt("g", 7)
        .PutObject("o", Params{}.PutText("t", "x"));
    ASSERT_TRUE(client->Send(Ext("echo", request)));
    const Event& echo = Await(EventType::ExtensionResponse, 1);
    EXPECT_EQ(echo.GetText(keys::kCmd), "echo");
    ASSERT_NE(echo.GetParams(keys::kParams), nullptr);
    const Params& answer = *echo.GetParams(keys::kParams);
    EXPECT_EQ(*answer.GetBytes("m"), (Bytes{1, 0, 2}));
    EXPECT_EQ(answer.GetInt("i"), 42);
    EXPECT_EQ(answer.GetInt("g"), 7);
    EXPECT_EQ(answer.GetObject("o")->GetText("t"), "x");
    EXPECT_EQ(echo.GetRoom(keys::kRoom), room);

    // The error forms: a failing script and an unknown command answer {c, e, i}, without the detail.
    const struct {
        const char* cmd;
        int code;
        const char* text;
    } errors[] = {{"fail", rtserver::kScriptError, "script error"},
                  {"nope", rtserver::kUnknownCommand, "unknown command nope"}};
    // The echo was already answered once, so "fail" waits for a total of 2 and "nope" for 3.
    int responses = 1;
    for (const auto& e : errors) {
        SCOPED_TRACE(e.cmd);
        // The 9 sent as "i" must come back in the error, next to the code and text.
        ASSERT_TRUE(client->Send(Ext(e.cmd, Params{}.PutInt("i", 9), false)));
        const Params* p = Await(EventType::ExtensionResponse, ++responses).GetParams(keys::kParams);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->Contains("m"));
        EXPECT_EQ(p->GetInt("c"), e.code);
        EXPECT_EQ(p->GetText("e"), e.text);
        EXPECT_EQ(p->GetInt("i"), 9);
    }

    // Room variables: the update names the changed variables and the room holds the new values.
    ASSERT_TRUE(client->Send(Ext("setvars", Params{}.PutInt("score", 99))));
    // The script also returns a table, so an extension response arrives as well. Nothing waits for
    // it, and the response total is no longer exact from here on.
    const Event& vars = Await(EventType::RoomVariablesUpdate, 1);
    EXPECT_THAT(*vars.GetNames(keys::kChangedVars), ::testing::UnorderedElementsAre("score", "title"));
    EXPECT_EQ(std::get<std::int32_t>(room->Variable("score")->data), 99);
    EXPECT_EQ(std::get<std::string>(room->Variable("title")->data), "top");

    // User variables, then a public message carries the sender with them.
    ASSERT_TRUE(client->Send(Ext("profile", {}, false)));
    const Event& user = Await(EventType::UserVariablesUpdate, 1);
    EXPECT_EQ(user.GetUser(keys::kUser)->Variable("n"), "Ann");
    EXPECT_EQ(client->MySelf()->Variable("i"), "icon7");
    ASSERT_TRUE(client->Send(PublicMessageRequest{"hello", Params{}.PutInt("frame", 3), "Lobby"}));
    const Event& chat = Await(EventType::PublicMessage, 1);
    EXPECT_EQ(chat.GetText(keys::kMessage), "hello");
    EXPECT_EQ(chat.GetUser(keys::kSender)->name, "ann");
    EXPECT_EQ(chat.GetUser(keys::kSender)->Variable("n"), "Ann");
    EXPECT_EQ(chat.GetUser(keys::kSender)->Variable("i"), "icon7");
    EXPECT_EQ(chat.GetParams(keys::kData)->GetInt("frame"), 3);
    EXPECT_EQ(chat.GetRoom(keys::kRoom), room);

    // An administrator message reaches every logged-in user.
    Recorder other;
    // Has its own recorder, so its connection, join and admin message don't mix with the totals of
    // the fixture's client.
    Client second;
    other.Attach(second);
    second.Connect("127.0.0.1", server->Port());
    ASSERT_TRUE(PumpUntil(second, [&] { return other.Count(EventType::Connection) == 1; }));
    ASSERT_TRUE(second.Send(LoginRequest{"bob", "", "Bingo", {}}));
    ASSERT_TRUE(PumpUntil(second, [&] { return other.Count(EventType::RoomJoin) == 1; }));
    ASSERT_TRUE(client->Send(Ext("announce", Params{}.PutText("text", "maintenance"), false)));
    EXPECT_EQ(Await(EventType::AdminMessage, 1).GetText(keys::kMessage), "maintenance");
    ASSERT_TRUE(PumpUntil(second, [&] { return other.Count(EventType::AdminMessage) == 1; }));

    // Logout forgets the zone and the rooms.
    ASSERT_TRUE(client->Send(LogoutRequest{}));
    Await(EventType::Logout, 1);
    EXPECT_EQ(client->CurrentZone(), "");
    EXPECT_EQ(client->LastJoinedRoom(), nullptr);
    EXPECT_TRUE(client->IsConnected());

    // The password went to the server only.
    for (const auto& [level, text] : recorder.logs)
        EXPECT_EQ(text.find("secret-pw"), std::string::npos) << text;
}

// The fixture's client exists but was never told to connect, so each kind of request must be
// refused on the spot with a single warning.
TEST_F(RealtimeClientTest, RequestsWithoutConnectionWarn) {
    const Request requests[] = {LoginRequest{"ann", "pw", "Bingo", {}}, LogoutRequest{},
                                LeaveRoomRequest{"Lobby"}, ExtensionRequest{"echo", {}, ""},
                                PublicMessageRequest{"hi", {}, "Lobby"}};
    for (const auto& r : requests) {
        SCOPED_TRACE(r.index());
        // Cleared for each request so that a size of 1 means one line for this request.
        recorder.logs.clear();
        EXPECT_FALSE(client->Send(r));
        ASSERT_EQ(recorder.logs.size(), 1u);  // at once, not at the next ProcessEvents
        EXPECT_EQ(recorder.logs[0].first, LogLevel::Warning);
        // The session layer only counts the text when it does not open the line.
        EXPECT_GT(recorder.logs[0].second.find(kNotConnectedText), 0u);
        // A missing text gives npos, which is also greater than 0, so the check above would pass
        // without this one.
        EXPECT_NE(recorder.logs[0].second.find(kNotConnectedText), std::string::npos);
    }
}

TEST_F(RealtimeClientTest, FailedConnectionsReportConnectionError) {
    RawListener silent;  // accepts but never answers the handshake
    // The listener only serves to obtain a port; it is destroyed when the lambda returns, so
    // nothing listens there by the time the client connects.
    const int closedPort = [] {
        RawListener l;
        return l.Port();
    }();
    // waitSeconds is how far the fixture's clock jumps once the connection is accepted; no real
    // time passes for it.
    const struct {
        const char* name;
        int port;
        double waitSeconds;
    } cases[] = {{"refused", closedPort, 0}, {"handshake never answered", silent.Port(), 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the address the listeners captured stays valid. Without the reset,
        // the Connection event of the previous case would satisfy the wait below.
        recorder = {};
        client = MakeClient();
        client->Connect("127.0.0.1", c.port);
        client->ProcessEvents();
        if (c.waitSeconds > 0) {
            RawPeer peer = silent.Accept();
            ASSERT_TRUE(peer.IsOpen());
            // An accepted socket is not enough to be connected: until the handshake is answered
            // the client is still connecting.
            EXPECT_TRUE(client->IsConnecting());
            now += c.waitSeconds;
        }
        ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::Connection); }));
        EXPECT_FALSE(recorder.Last(EventType::Connection)->GetBool(keys::kSuccess));
        const std::string* line = recorder.Log(LogLevel::Error, kConnectionErrorText);
        ASSERT_NE(line, nullptr);
        EXPECT_GT(line->find(kConnectionErrorText), 0u);
        EXPECT_FALSE(client->IsConnecting());
        EXPECT_FALSE(client->IsConnected());
    }
}

TEST_F(RealtimeClientTest, ServerLossRetriesThenResumesOrGivesUp) {
    // The order matters: the first pass restarts the server, which the second pass needs for its
    // login, and the second leaves it stopped.
    for (bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "comes back" : "stays away");
        recorder = {};
        client = MakeClient();
        ConnectAndLogin();
        server->Stop();
        ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::ConnectionRetry); }));
        // The session is dropped as soon as the retry begins, not when the client finally gives
        // up.
        EXPECT_EQ(client->CurrentZone(), "");
        EXPECT_TRUE(client->IsConnecting());
        EXPECT_FALSE(Has(EventType::ConnectionLost));
        if (comesBack) {
            // The client retries the address it was given, so resuming depends on the server
            // returning on the same port.
            ASSERT_TRUE(server->Start());
            now += 1;  // the first back-off
            ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::ConnectionResume); }));
            EXPECT_TRUE(client->IsConnected());
            // Resuming restores the connection only; the user has to log in again.
            ASSERT_TRUE(client->Send(LoginRequest{"ann", "", "Bingo", {}}));  // a fresh session
            ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::Login); }));
        } else {
            // The waits double from one attempt to the next, seven seconds in all on the fixture's
            // clock. Each round moves the clock, lets the client start its attempt, then pumps so
            // that the attempt can fail. The pump's result is ignored because the ConnectionLost
            // check below decides the outcome.
            for (double backoff : {1.0, 2.0, 4.0}) {
                now += backoff;
                client->ProcessEvents();
                PumpUntil(*client,
                          [&] { return !client->IsConnecting() || recorder.Log(LogLevel::Info, "failed"); });
            }
            ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::ConnectionLost); }));
            // The reason is the original loss, not the failure of the last retry.
            EXPECT_EQ(recorder.Last(EventType::ConnectionLost)->GetText(keys::kReason),
                      reasons::kClosedByServer);
            EXPECT_FALSE(Has(EventType::ConnectionResume));
            EXPECT_FALSE(client->IsConnecting());
        }
        EXPECT_EQ(recorder.Log(LogLevel::Error, kConnectionErrorText), nullptr)
            << "retries are not connection errors";
    }
}

// Builds the length prefix of a frame, four bytes in network order: 4 becomes 00 00 00 04. The
// explicit length keeps the zero bytes, which would otherwise end the string.
std::string Prefix(std::uint32_t size) {
    const std::uint32_t be = htonl(size);
    return std::string(reinterpret_cast<const char*>(&be), 4);
}

TEST_F(RealtimeClientTest, HostileServerClosesTheConnection) {
    // A login is something a client sends, so this frame is well formed but must not arrive from a
    // server.
    wire::Frame wrongDirection;
    wrongDirection.mutable_login()->set_user_name("x");
    std::string wrongBytes;
    AppendFrame(wrongDirection, wrongBytes);
    // The oversized case sends a prefix one byte over the limit and no body, so it must be
    // rejected on the length alone. The garbage frame's length matches its four bytes, which
    // leaves the content as the only fault.
    const struct {
        const char* name;
        std::string bytes;  // empty: reset the connection
        std::string_view reason;
        std::string_view logText;
    } cases[] = {
        {"oversized frame", Prefix(kDefaultMaxFrameBytes + 1), reasons::kProtocolError, "exceeds the limit"},
        {"garbage frame", Prefix(4) + "\x0a\xff\xff\xff", reasons::kProtocolError, "malformed frame"},
        {"frame of the wrong direction", wrongBytes, reasons::kProtocolError, "unexpected frame"},
        {"zero-length frame", Prefix(0), reasons::kProtocolError, "malformed frame"},
        {"reset", "", reasons::kSocketError, kReadErrorText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOptions options;
        // Without retries a loss is reported as ConnectionLost straight away instead of starting a
        // back-off.
        options.reconnectAttempts = 0;
        Recorder rec;
        auto hostile = std::make_unique<Client>(options);
        rec.Attach(*hostile);
        RawListener listener;
        hostile->Connect("127.0.0.1", listener.Port());
        hostile->ProcessEvents();
        RawPeer peer = listener.Accept();
        ASSERT_TRUE(peer.ReadFrame().has_value());  // the handshake
        // The handshake is answered properly first, so each case hits an established connection
        // and ends in ConnectionLost rather than a failed connect.
        wire::Frame ok;
        ok.mutable_handshake_reply()->set_ok(true);
        ASSERT_TRUE(peer.SendFrame(ok));
        ASSERT_TRUE(PumpUntil(*hostile, [&] { return hostile->IsConnected(); }));
        if (c.bytes.empty())
            peer.Abort();
        else
            ASSERT_TRUE(peer.SendBytes(c.bytes));
        ASSERT_TRUE(PumpUntil(*hostile, [&] { return rec.Count(EventType::ConnectionLost) == 1; }));
        EXPECT_EQ(rec.Last(EventType::ConnectionLost)->GetText(keys::kReason), c.reason);
        const std::string* line = rec.Log(LogLevel::Error, c.logText);
        ASSERT_NE(line, nullptr);
        // The line is known to contain the text, so this only checks that something precedes it.
        EXPECT_GT(line->find(c.logText), 0u);
        EXPECT_FALSE(hostile->IsConnected());
        // After a reset the peer has already given up its own socket; only in the other cases can
        // it watch the client close.
        if (!c.bytes.empty()) {
            EXPECT_TRUE(peer.WaitClosedByPeer());
        }
    }
}

TEST_F(RealtimeClientTest, ListenersMayThrowOrDestroyTheClientMidDispatch) {
    Corvix::test::LogCapture engineLog;
    ConnectAndLogin();
    // A throwing listener: the listeners after it and the events after it still run.
    int seen = 0;
    // Registered between the recorder's listener and the counter, so the counter reaches 3 only if
    // each throw is contained. The exceptions go to the engine's log, one error per response.
    client->AddEventListener(EventType::ExtensionResponse,
                             [](const Event&) { throw std::runtime_error("listener bug"); });
    client->AddEventListener(EventType::ExtensionResponse, [&](const Event&) { ++seen; });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->Send(Ext("echo", Params{}.PutInt("i", i))));
    ASSERT_TRUE(PumpUntil(*client, [&] { return seen == 3; }));
    EXPECT_EQ(engineLog.Count(LogType::Error, "listener bug"), 3);

    // A listener that destroys its client: no further delivery, no use after free.
    int after = 0;
    // Runs after the listeners above and before the one below. Two requests are sent, so both a
    // later listener and a later event could show up in `after`.
    client->AddEventListener(EventType::ExtensionResponse, [&](const Event&) { client.reset(); });
    client->AddEventListener(EventType::ExtensionResponse, [&](const Event&) { ++after; });
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(client->Send(Ext("echo", {})));
    // PumpUntil holds a reference to the client and would go on using it after the reset, so this
    // loop checks the pointer before every round. It waits about three seconds at most.
    for (int i = 0; i < 300 && client; ++i) {
        client->ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(after, 0);
}

TEST_F(RealtimeClientTest, DisconnectDropsPendingEventsAndReportsManual) {
    ConnectAndLogin();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->Send(Ext("echo", {})));
    int responses = 0;
    // Disconnects from inside the dispatch of the first answer. The other two must then be
    // dropped, which keeps the count at 1.
    client->AddEventListener(EventType::ExtensionResponse, [&](const Event&) {
        if (++responses == 1) client->Disconnect();
    });
    // Wait until all three answers are in flight together, then dispatch once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(PumpUntil(*client, [&] { return Has(EventType::ConnectionLost); }));
    EXPECT_EQ(responses, 1);
    // A requested disconnect is still reported as a loss, but with its own reason and without any
    // retry.
    EXPECT_EQ(recorder.Last(EventType::ConnectionLost)->GetText(keys::kReason), reasons::kManual);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->IsConnecting());

    client->Kill();  // after a disconnect: nothing happens
    client->ProcessEvents();
    // The one event is from the disconnect above; Kill adds no second.
    EXPECT_EQ(recorder.Count(EventType::ConnectionLost), 1);
}

}  // namespace
}  // namespace platform::realtime

// The server's script interface: what the sandbox leaves to scripts, timers, moving users between rooms,
// and the signatures a peer holding the same key can check.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>
#include <string>

#include "platform/realtime/wire.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"
#include "tools/corvix-rtserver/server.h"

namespace Corvix::rtserver {
namespace {

namespace rt = platform::realtime;
namespace wire = rt::wire;
using test::RawPeer;
using test::RtServer;
using test::TempDir;

// A server on the default zone ("Bingo", room "Lobby" of group 1) with one script and extra rooms.
ServerConfig WithScript(const TempDir& dir, std::string_view script, std::vector<RoomConfig> rooms = {}) {
    // The configuration names the script directory rather than the file. Extra rooms go after the
    // default one, so a script that lists the rooms sees Lobby first, an order the room test
    // relies on.
    dir.Write("scripts/main.lua", script);
    ServerConfig config = DefaultConfig();
    config.scripts = dir.Path() / "scripts";
    for (auto& room : rooms) config.zones[0].rooms.push_back(std::move(room));
    return config;
}

// A peer that logged in (and was placed in the Lobby).
RawPeer LoggedIn(int port, const std::string& name) {
    // The order is fixed: handshake, its reply, login, its reply, then the join that places the
    // user. All three answers are read here, so the caller's next frame is one that came after the
    // login. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    RawPeer peer = RawPeer::ConnectTo(port);
    wire::Frame hello;
    hello.mutable_handshake()->set_version(rt::kProtocolVersion);
    EXPECT_TRUE(peer.SendFrame(hello));
    EXPECT_TRUE(peer.ReadFrame());
    wire::Frame login;
    login.mutable_login()->set_user_name(name);
    login.mutable_login()->set_zone("Bingo");
    EXPECT_TRUE(peer.SendFrame(login));
    auto reply = peer.ReadFrame();
    EXPECT_TRUE(reply && reply->login_reply().ok());
    auto join = peer.ReadFrame();
    EXPECT_TRUE(join && join->has_room_join());
    return peer;
}

// The command name selects the handler the script registered with server.on. The result only tells
// whether the frame was sent; the handler's outcome has to be fetched with Answer.
bool SendCommand(RawPeer& peer, const std::string& cmd, const rt::Params& params = {}) {
    wire::Frame f;
    f.mutable_extension()->set_cmd(cmd);
    rt::ToWire(params, *f.mutable_extension()->mutable_params());
    return peer.SendFrame(f);
}

// The parameters of the next extension answer (frames of other kinds before it are skipped).
rt::Params Answer(RawPeer& peer) {
    // Skipped frames are lost, so a test that cares about a join or a variable update must read it
    // before calling this. When no more frames come, the failure is recorded and empty parameters
    // are returned, which lets the caller's checks run on.
    while (auto f = peer.ReadFrame()) {
        if (!f->has_extension_response()) continue;
        auto params = rt::FromWire(f->extension_response().params());
        EXPECT_TRUE(params);
        return params ? *params : rt::Params{};
    }
    ADD_FAILURE() << "no extension answer";
    return {};
}

// The script reports Lua type names, so an absent global arrives as the text "nil". The probe
// indexes os directly, which would raise an error if the whole table were gone, but guards
// package, because indexing a nil value would end the handler before it answered.
TEST(RtServerScripts, TheSandboxKeepsFilesProcessesAndLoadersAway) {
    TempDir dir;
    RtServer server(WithScript(dir, R"lua(
        server.on("probe", function()
          return { io = type(io), os = type(os), execute = type(os.execute), getenv = type(os.getenv),
                   remove = type(os.remove), time = type(os.time), clock = type(os.clock),
                   require = type(require), package = type(package), dofile = type(dofile),
                   loadfile = type(loadfile), load = type(load), loadstring = type(loadstring),
                   debug = type(debug), ffi = type(ffi), jit = type(jit), string = type(string.format),
                   table = type(table.sort), math = type(math.random), bit = type(bit.band),
                   print = type(print), loaded = type(package and package.loaded) }
        end)
    )lua"));
    RawPeer peer = LoggedIn(server.Port(), "ann");
    ASSERT_TRUE(SendCommand(peer, "probe"));
    const rt::Params answer = Answer(peer);
    const std::map<std::string, std::string> expected = {
        {"io", "nil"},          {"os", "table"},       {"execute", "nil"},    {"getenv", "nil"},
        {"remove", "nil"},      {"time", "function"},  {"clock", "function"}, {"require", "nil"},
        {"package", "nil"},     {"dofile", "nil"},     {"loadfile", "nil"},   {"load", "nil"},
        {"loadstring", "nil"},  {"debug", "nil"},      {"ffi", "nil"},        {"jit", "nil"},
        {"string", "function"}, {"table", "function"}, {"math", "function"},  {"bit", "function"},
        {"print", "function"},  {"loaded", "nil"},
    };
    for (const auto& [name, type] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(answer.GetText(name), type);
    }
}

// The timer that raises an error is started first, so the repeating one has to survive it. At the
// third tick the repeating timer cancels itself from inside its own callback. "done" follows 0.1 s
// later, five intervals of 0.02 s, so a cancel without effect would show up as ticks=4 before it.
TEST(RtServerScripts, TimersRunOnScheduleUntilCancelledAndAFailingOneHarmsNoOther) {
    TempDir dir;
    RtServer server(WithScript(dir, R"lua(
        local ticks, timer = 0, nil
        server.on("start", function()
          server.after(0, function() error("boom") end)
          timer = server.every(0.02, function()
            ticks = ticks + 1
            server.set_room_vars("Lobby", { ticks = ticks })
            if ticks == 3 then
              server.cancel(timer)
              server.after(0.1, function() server.set_room_vars("Lobby", { done = 1 }) end)
            end
          end)
          return {}
        end)
        server.on("bad", function() server.every(0, function() end) end)
    )lua"));
    RawPeer peer = LoggedIn(server.Port(), "ann");
    ASSERT_TRUE(SendCommand(peer, "start"));
    std::vector<std::string> seen;
    // The peer sees the ticks as variable updates of the Lobby, where its login placed it. Other
    // frames, such as the answer to "start", are passed over.
    while (auto f = peer.ReadFrame()) {
        if (!f->has_room_variables_update()) continue;
        // Each script call sets a single variable, so the first changed entry is the whole update.
        const auto& v = f->room_variables_update().changed(0);
        seen.push_back(v.name() + "=" + std::to_string(v.value().int_value()));
        if (v.name() == "done") break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ticks=1", "ticks=2", "ticks=3", "done=1"}));
    // A repeating timer needs an interval: the script fails, the peer learns only that.
    ASSERT_TRUE(SendCommand(peer, "bad"));
    EXPECT_EQ(Answer(peer).GetInt("c"), kScriptError);
}

TEST(RtServerScripts, ScriptsMoveUsersBetweenRoomsThatHaveSpace) {
    TempDir dir;
    // Group 2 with space for one user, so ann alone fills it.
    RoomConfig hall{"Hall", 2, 1, {}};
    RtServer server(WithScript(dir, R"lua(
        server.on("go", function(req)
          local names = {}
          for _, room in ipairs(server.rooms()) do names[#names + 1] = room.name .. ":" .. room.group end
          local ok = server.join_room(req.user.name, req.params.room)
          local users = server.room_users(req.params.room)
          return { ok = ok, users = users and table.concat(users, ",") or "none", rooms = table.concat(names, ",") }
        end)
    )lua",
                               {hall}));
    RawPeer ann = LoggedIn(server.Port(), "ann");
    RawPeer bob = LoggedIn(server.Port(), "bob");
    // The cases share one server and build on each other, so their order matters. Ann fills Hall
    // and bob is turned away; bob never left the Lobby, so ann's return gives "bob,ann"; only then
    // can bob enter Hall.
    const struct {
        const char* name;
        RawPeer* peer;
        const char* room;
        bool ok;
        const char* users;
    } cases[] = {
        {"a room with space", &ann, "Hall", true, "ann"},
        {"a full room", &bob, "Hall", false, "ann"},
        {"no such room", &bob, "Nowhere", false, "none"},
        {"back to the lobby", &ann, "Lobby", true, "bob,ann"},
        {"the room freed", &bob, "Hall", true, "bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SendCommand(*c.peer, "go", rt::Params().PutText("room", c.room)));
        if (c.ok) {
            // Nothing is skipped here: the very next frame must be the join. Answer would silently
            // drop it, and a frame left over from the other user's moves would fail the check.
            auto join = c.peer->ReadFrame();
            ASSERT_TRUE(join && join->has_room_join()) << "the user hears of the move first";
            EXPECT_EQ(join->room_join().room().name(), c.room);
        }
        const rt::Params answer = Answer(*c.peer);
        EXPECT_EQ(answer.GetBool("ok"), c.ok);
        // The script lists the users after the attempt, so a refused move must leave Hall with
        // "ann" alone, and an unknown room yields nil, reported as "none".
        EXPECT_EQ(answer.GetText("users"), c.users);
        EXPECT_EQ(answer.GetText("rooms"), "Lobby:1,Hall:2");
    }
}

TEST(RtServerScripts, SignaturesAreTheKeysHmacAndNeedAKey) {
    TempDir dir;
    const std::string script =
        R"lua(server.on("sign", function(req) return { sig = server.sign(req.params.text) } end))lua";
    ServerConfig keyed = WithScript(dir, script);
    // The file ends in a newline but the key used for the expected value below does not, so the
    // signatures match only if the server drops the line ending.
    keyed.signKey = dir.Write("sign.key", "k3y-of-the-demo\n");
    RtServer withKey(keyed);
    RawPeer peer = LoggedIn(withKey.Port(), "ann");
    ASSERT_TRUE(SendCommand(peer, "sign", rt::Params().PutText("text", "ann|Hall|1|100")));
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string key = "k3y-of-the-demo", text = "ann|Hall|1|100";
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &length);
    std::string hex;
    // High half first, in lower case: a byte of 0xa7 becomes "a7". SHA-256 gives 32 bytes, hence
    // 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[mac[i] >> 4];
        hex += kDigits[mac[i] & 15];
    }
    EXPECT_EQ(Answer(peer).GetText("sig"), hex);

    RtServer withoutKey(WithScript(dir, script));
    RawPeer other = LoggedIn(withoutKey.Port(), "ann");
    ASSERT_TRUE(SendCommand(other, "sign", rt::Params().PutText("text", "x")));
    // Without a key the server still starts and runs the script; the failure appears only when the
    // handler calls server.sign.
    EXPECT_EQ(Answer(other).GetInt("c"), kScriptError);

    // A key file that cannot be read stops the start.
    ServerConfig missing = WithScript(dir, script);
    missing.signKey = dir.Path() / "no-such.key";
    std::string error;
    // Create is called directly because the start is expected to fail: it returns null and puts
    // the reason, including the file's name, in error.
    EXPECT_EQ(Server::Create(missing, error), nullptr);
    EXPECT_NE(error.find("no-such.key"), std::string::npos) << error;
}

}  // namespace
}  // namespace Corvix::rtserver

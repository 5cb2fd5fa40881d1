#include "tools/corvix-rtserver/server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/realtime/wire.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::rtserver {
namespace {

namespace wire = platform::realtime::wire;
using test::RawPeer;
using test::RtServer;
using test::TempDir;

wire::Frame Handshake(int version = platform::realtime::kProtocolVersion) {
    wire::Frame f;
    f.mutable_handshake()->set_version(version);
    return f;
}

wire::Frame Login(std::string user, std::string password, std::string zone = "Bingo") {
    wire::Frame f;
    f.mutable_login()->set_user_name(std::move(user));
    f.mutable_login()->set_password(std::move(password));
    f.mutable_login()->set_zone(std::move(zone));
    return f;
}

RawPeer Greeted(int port) {
    RawPeer peer = RawPeer::ConnectTo(port);
    EXPECT_TRUE(peer.SendFrame(Handshake()));
    auto reply = peer.ReadFrame();
    EXPECT_TRUE(reply && reply->handshake_reply().ok());
    return peer;
}

std::string Prefix(std::uint32_t size) {
    const std::uint32_t be = htonl(size);
    return std::string(reinterpret_cast<const char*>(&be), 4);
}

TEST(RtServer, HostileClientsAreDisconnectedAndOthersServed) {
    auto config = DefaultConfig();
    config.maxFrameBytes = 1024;
    RtServer server(config);
    wire::Frame serverOnly;
    serverOnly.mutable_admin_message()->set_message("forged");
    std::string serverOnlyBytes;
    platform::realtime::AppendFrame(serverOnly, serverOnlyBytes);
    std::string loginBeforeHandshake;
    platform::realtime::AppendFrame(Login("ann", ""), loginBeforeHandshake);
    const struct {
        const char* name;
        bool greet;
        std::string bytes;
    } cases[] = {
        {"oversized frame", true, Prefix(1025)},
        {"garbage frame", true, Prefix(3) + "\xff\xff\xff"},
        {"frame only a server sends", true, serverOnlyBytes},
        {"request before the handshake", false, loginBeforeHandshake},
        {"huge length before the handshake", false, Prefix(0xffffffffu)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer = c.greet ? Greeted(server.Port()) : RawPeer::ConnectTo(server.Port());
        ASSERT_TRUE(peer.SendBytes(c.bytes));
        EXPECT_TRUE(peer.WaitClosedByPeer());
    }
    // The server still serves: handshake, login and placement.
    RawPeer good = Greeted(server.Port());
    ASSERT_TRUE(good.SendFrame(Login("", "")));
    auto login = good.ReadFrame();
    ASSERT_TRUE(login && login->login_reply().ok());
    EXPECT_EQ(login->login_reply().user().name().rfind("guest_", 0), 0u);
    auto join = good.ReadFrame();
    ASSERT_TRUE(join && join->has_room_join());
    EXPECT_EQ(join->room_join().room().name(), "Lobby");
}

TEST(RtServer, UsersFileLoginsAndZoneRules) {
    TempDir dir;
    auto credential = MakeCredential("correct horse", 1000);
    ASSERT_TRUE(credential);
    EXPECT_TRUE(VerifyPassword(*credential, "correct horse"));
    EXPECT_FALSE(VerifyPassword(*credential, "correct hors"));
    dir.Write("users.json", R"({"users": [{"name": "ann", "salt": ")" + credential->salt + R"(", "hash": ")" +
                                credential->hash + R"(", "iterations": 1000}]})");
    const auto configFile = dir.Write("config.json", R"({"zones": [{"name": "Club", "usersFile": "users.json",
        "placeInGroup": 2, "rooms": [{"name": "Small", "group": 2, "maxUsers": 1, "variables": {"n": 5}}]}]})");
    std::string error;
    auto config = LoadConfig(configFile, error);
    ASSERT_TRUE(config) << error;
    RtServer server(*config);

    const struct {
        const char* name;
        std::string user, password, zone;
        int code;  // 0: accepted
    } cases[] = {
        {"wrong password", "ann", "wrong", "Club", kBadCredentials},
        {"unknown user", "bob", "correct horse", "Club", kBadCredentials},
        {"unknown zone", "ann", "correct horse", "Nowhere", kZoneNotFound},
        {"right password", "ann", "correct horse", "Club", 0},
    };
    RawPeer accepted(platform::realtime::Socket{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer = Greeted(server.Port());
        ASSERT_TRUE(peer.SendFrame(Login(c.user, c.password, c.zone)));
        auto reply = peer.ReadFrame();
        ASSERT_TRUE(reply && reply->has_login_reply());
        EXPECT_EQ(reply->login_reply().ok(), c.code == 0);
        EXPECT_EQ(reply->login_reply().error_code(), c.code);
        if (c.code == 0) {
            auto join = peer.ReadFrame();
            ASSERT_TRUE(join && join->has_room_join());
            EXPECT_EQ(join->room_join().room().variables(0).value().int_value(), 5);
            accepted = std::move(peer);
        }
    }
    // The same user twice is refused while the first is logged in.
    RawPeer again = Greeted(server.Port());
    ASSERT_TRUE(again.SendFrame(Login("ann", "correct horse", "Club")));
    auto reply = again.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->login_reply().error_code(), kNameTaken);
}

TEST(RtServer, ConfigurationErrorsNameFileAndProblem) {
    TempDir dir;
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"bad json", "{\"zones\": [", "parse error"},
        {"unknown key", R"({"zones": [], "zone": 1})", "unknown key \"zone\""},
        {"room without name", R"({"zones": [{"name": "Z", "rooms": [{"group": 1}]}]})",
         "zones[0].rooms[0]: misses \"name\""},
        {"wrong type", R"({"zones": [{"name": "Z", "placeInGroup": "1"}]})",
         "zones[0].placeInGroup: must be an integer"},
        {"missing users file", R"({"zones": [{"name": "Z", "usersFile": "none.json"}]})",
         "none.json: cannot be read"},
        {"plain password", R"({"zones": [{"name": "Z", "usersFile": "u.json"}]})",
         "unknown key \"password\""},
    };
    dir.Write("u.json", R"({"users": [{"name": "a", "password": "x"}]})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.Write("config.json", c.text);
        std::string error;
        EXPECT_FALSE(LoadConfig(file, error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(RtServerProgram, PrintsItsPortAndStopsOnSignal) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execl(CORVIX_RTSERVER_BIN, CORVIX_RTSERVER_BIN, "--port", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    int port = 0;
    ASSERT_EQ(std::sscanf(line, "listening on %d", &port), 1) << line;
    {
        RawPeer peer = Greeted(port);
        EXPECT_TRUE(peer.IsOpen());
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(peer.WaitClosedByPeer());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::fclose(lines);
}

}  // namespace
}  // namespace Corvix::rtserver

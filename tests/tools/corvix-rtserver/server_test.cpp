#include "tools/corvix-rtserver/server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "platform/realtime/stream.h"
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
    const std::size_t bound = MaxConnectionBufferBytes(config);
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
        {"zero-length frame", true, Prefix(0)},
        {"zero-length frame before the handshake", false, Prefix(0)},
        {"unknown wire type", true, Prefix(2) + "\x0f\x01"},
        {"nested message cut short", true, Prefix(3) + "\x0a\x05\x01"},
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
    EXPECT_LE(server.Stats().peakConnectionBytes, bound);
}

wire::Frame Heartbeat(int requestId) {
    wire::Frame f;
    f.mutable_extension()->set_cmd("hb");
    platform::realtime::Params params;
    params.PutInt("i", requestId);
    platform::realtime::ToWire(params, *f.mutable_extension()->mutable_params());
    return f;
}

// Polls `done` until it holds or a generous deadline passes.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Connections once stayed for ever without a word, so that 1,024 silent ones locked the server out.
TEST(RtServer, PeersThatStallOrOverreachAreClosed) {
    auto config = DefaultConfig();
    config.handshakeTimeout = std::chrono::milliseconds(200);
    config.idleTimeout = std::chrono::milliseconds(400);
    config.maxPreLoginFrameBytes = 512;
    RtServer server(config);
    const struct {
        const char* name;
        bool greet;
        std::string bytes;
        bool timesOut;
    } cases[] = {
        {"never greets", false, "", true},
        {"greets, then falls silent", true, "", true},
        {"half a frame, then silence", true, Prefix(100) + "abc", true},
        {"a frame over the limit before a login", true, Prefix(513), false},
    };
    std::size_t timedOut = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer = c.greet ? Greeted(server.Port()) : RawPeer::ConnectTo(server.Port());
        ASSERT_TRUE(peer.SendBytes(c.bytes));
        EXPECT_TRUE(peer.WaitClosedByPeer());
        timedOut += c.timesOut;
        EXPECT_TRUE(WaitFor([&] { return server.Stats().timedOutConnections == timedOut; }));
    }
    EXPECT_TRUE(WaitFor([&] { return server.Stats().connections == 0; }));
}

TEST(RtServer, AFullServerRefusesWithAReason) {
    auto config = DefaultConfig();
    config.maxConnections = 2;
    RtServer server(config);
    RawPeer first = Greeted(server.Port());
    RawPeer second = Greeted(server.Port());
    RawPeer third = RawPeer::ConnectTo(server.Port());
    ASSERT_TRUE(third.SendFrame(Handshake()));
    const auto refusal = third.ReadFrame();
    ASSERT_TRUE(refusal && refusal->has_handshake_reply());
    EXPECT_FALSE(refusal->handshake_reply().ok());
    EXPECT_EQ(refusal->handshake_reply().message(), "server full");
    EXPECT_TRUE(third.WaitClosedByPeer());
    EXPECT_EQ(server.Stats().refusedConnections, 1u);
    // Room again once one leaves.
    first.Abort();
    ASSERT_TRUE(WaitFor([&] { return server.Stats().connections == 1; }));
    RawPeer fourth = Greeted(server.Port());
    ASSERT_TRUE(fourth.SendFrame(Heartbeat(4)));
    const auto answer = fourth.ReadFrame();
    ASSERT_TRUE(answer && answer->has_extension_response());
}

// A thousand connections each holding most of a 1 MiB frame once took 1.36 GB. Logged-in peers may send
// frames up to the frame limit, but all buffers together stay within the server's budget; the peer
// whose buffers would pass it is dropped (the overshoot is at most that peer's own buffer).
TEST(RtServer, BuffersStayWithinTheServersBudget) {
    auto config = DefaultConfig();
    config.maxBufferedBytes = 1 << 20;
    RtServer server(config);
    std::vector<RawPeer> peers;
    for (int i = 0; i < 8; ++i) {
        // Peers may be dropped at any point once the budget is reached: their sends may fail.
        RawPeer& peer = peers.emplace_back(RawPeer::ConnectTo(server.Port()));
        peer.SendFrame(Handshake());
        peer.ReadFrame();
        peer.SendFrame(Login("", ""));
        peer.ReadFrame();  // the login reply: the full frame limit applies from now on
        // Most of a frame of just under 1 MiB, then silence.
        peer.SendBytes(Prefix((1 << 20) - 16) + std::string(300 << 10, 'x'));
    }
    // 2.4 MB were sent against a budget of 1 MiB: the peers that passed it are gone, and once the server
    // has let go of their buffers the rest fits the budget.
    ASSERT_TRUE(WaitFor([&] {
        const auto now = server.Stats();
        return now.connections < peers.size() && now.bufferedBytes <= config.maxBufferedBytes;
    }));
    const auto stats = server.Stats();
    EXPECT_LE(stats.peakBufferedBytes, config.maxBufferedBytes + config.maxFrameBytes);
    EXPECT_GE(stats.peakBufferedBytes, 600u << 10) << "the peers did fill their buffers";
    EXPECT_LE(stats.peakConnectionBytes, MaxConnectionBufferBytes(config));
}

// Fair turns: one peer that floods the server with frames and a thousand silent ones must not keep a
// well-behaved client's heartbeat from its answer. (How fast it comes is measured in the benchmarks.)
TEST(RtServer, HeartbeatsAreAnsweredBesideIdleAndFloodingPeers) {
    constexpr int kIdle = 1024;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < rlim_t(2 * kIdle + 256))
        GTEST_SKIP() << "needs " << 2 * kIdle + 256 << " open files; ulimit -n is " << files.rlim_cur;
    auto config = DefaultConfig();
    config.handshakeTimeout = std::chrono::minutes(5);
    RtServer server(config);
    std::vector<RawPeer> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(RawPeer::ConnectTo(server.Port()));
        ASSERT_TRUE(idle.back().IsOpen()) << i;
    }
    ASSERT_TRUE(WaitFor([&] { return server.Stats().connections == std::size_t(kIdle); }));

    RawPeer flooder = Greeted(server.Port());
    ASSERT_TRUE(flooder.SendFrame(Login("", "")));
    std::atomic<bool> stop{false};
    std::atomic<long> flooded{0};
    std::thread flood([&] {
        wire::Frame noise;
        noise.mutable_public_message()->set_room("Nowhere");  // answered by nobody
        noise.mutable_public_message()->set_text(std::string(64, 'n'));
        std::string burst;
        for (int i = 0; i < 256; ++i) platform::realtime::AppendFrame(noise, burst);
        while (!stop.load() && flooder.SendBytes(burst)) flooded += 256;
    });
    ASSERT_TRUE(WaitFor([&] { return flooded.load() > 10000; }));

    RawPeer client = Greeted(server.Port());
    EXPECT_GE(server.Stats().connections, std::size_t(kIdle + 2));
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(client.SendFrame(Heartbeat(i)));
        const auto answer = client.ReadFrame();
        ASSERT_TRUE(answer && answer->has_extension_response());
        EXPECT_EQ(answer->extension_response().cmd(), "hb");
        const auto params = platform::realtime::FromWire(answer->extension_response().params());
        ASSERT_TRUE(params);
        EXPECT_EQ(params->GetInt("i"), i);
    }
    stop.store(true);
    flood.join();
    EXPECT_GT(flooded.load(), 10000);
}

// Makes the process's limit of open files at least `wanted`; false when the hard limit is lower.
bool RaiseOpenFiles(rlim_t wanted) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    if (files.rlim_cur >= wanted) return true;
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < wanted) return false;
    files.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// Five thousand connections that never say a word: the server holds no buffer for them, keeps serving a
// client beside them, and closes every one of them when its time to greet is up.
TEST(RtServer, FiveThousandIdleConnectionsCostNothingAndTimeOut) {
    constexpr int kIdle = 5000;
    // Both ends live in this process, plus the server's spares.
    if (!RaiseOpenFiles(rlim_t(2 * kIdle + 256)))
        GTEST_SKIP() << "needs " << 2 * kIdle + 256 << " open files and the hard limit is lower";
    auto config = DefaultConfig();
    config.maxConnections = kIdle + 16;
    config.handshakeTimeout = std::chrono::seconds(8);  // ample for the connecting, here well under 1 s
    RtServer server(config);
    std::vector<RawPeer> idle;
    idle.reserve(kIdle);
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(RawPeer::ConnectTo(server.Port()));
        ASSERT_TRUE(idle.back().IsOpen()) << i;
    }
    ASSERT_TRUE(WaitFor([&] { return server.Stats().connections == std::size_t(kIdle); }));
    // An idle connection's buffers are empty (the bytes counted are the strings' inline room).
    EXPECT_LE(server.Stats().bufferedBytes, std::size_t(kIdle) * 64);

    RawPeer client = Greeted(server.Port());
    ASSERT_TRUE(client.SendFrame(Login("", "")));
    ASSERT_TRUE(client.ReadFrame());  // the login reply
    ASSERT_TRUE(client.ReadFrame());  // the room join
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(client.SendFrame(Heartbeat(i)));
        const auto answer = client.ReadFrame();
        ASSERT_TRUE(answer && answer->has_extension_response());
    }

    ASSERT_TRUE(WaitFor([&] { return server.Stats().timedOutConnections == std::size_t(kIdle); }));
    EXPECT_TRUE(WaitFor([&] { return server.Stats().connections == 1; }));
    int closed = 0;
    for (RawPeer& peer : idle) closed += peer.WaitClosedByPeer();
    EXPECT_EQ(closed, kIdle);
    ASSERT_TRUE(client.SendFrame(Heartbeat(6)));
    EXPECT_TRUE(client.ReadFrame()) << "the greeted client stays";
}

// A client that sends and never reads: its answers pile up until the queue would pass its limit, then
// it is disconnected, while a client in another room goes on being answered. No connection's buffers
// ever pass the stated bound.
TEST(RtServer, SlowReadersAreDisconnectedAtTheirQueueLimit) {
    auto config = DefaultConfig();
    config.maxQueuedOutputBytes = 1 << 20;
    config.zones[0].rooms = {{"A", 1, 1, {}}, {"B", 1, 1, {}}};
    RtServer server(config);
    const auto enter = [&](std::string_view room) {
        RawPeer peer = Greeted(server.Port());
        EXPECT_TRUE(peer.SendFrame(Login("", "")));
        EXPECT_TRUE(peer.ReadFrame());
        const auto join = peer.ReadFrame();
        EXPECT_TRUE(join && join->has_room_join());
        EXPECT_EQ(join ? join->room_join().room().name() : "", room);
        return peer;
    };
    RawPeer slow = enter("A");
    RawPeer client = enter("B");
    // A small receive buffer, so the answers stay with the server instead of in the kernel.
    platform::realtime::Socket socket = slow.TakeSocket();
    const int small = 4096;
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    slow = RawPeer(std::move(socket));

    wire::Frame chat;
    chat.mutable_public_message()->set_room("A");  // echoed to its one member: the sender
    chat.mutable_public_message()->set_text(std::string(60 << 10, 'c'));
    std::string burst;
    for (int i = 0; i < 16; ++i) platform::realtime::AppendFrame(chat, burst);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (int i = 0; i < 200 && !stop.load() && slow.SendBytes(burst); ++i) {
        }
    });
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(client.SendFrame(Heartbeat(i)));
        const auto answer = client.ReadFrame();
        ASSERT_TRUE(answer && answer->has_extension_response());
    }
    EXPECT_TRUE(WaitFor([&] { return server.Stats().connections == 1; })) << "the slow reader is gone";
    stop.store(true);
    flood.join();
    ASSERT_TRUE(client.SendFrame(Heartbeat(11)));
    EXPECT_TRUE(client.ReadFrame());
    const auto stats = server.Stats();
    EXPECT_GE(stats.peakConnectionBytes, config.maxQueuedOutputBytes / 2) << "the queue did fill";
    EXPECT_LE(stats.peakConnectionBytes, MaxConnectionBufferBytes(config));
    EXPECT_LE(MaxConnectionBufferBytes(DefaultConfig()), std::size_t(10.2 * (1 << 20)));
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
        {"no connections", R"({"zones": [], "maxConnections": 0})", "maxConnections: must lie between 1"},
        {"no handshake time", R"({"zones": [], "handshakeTimeoutMs": 0})", "handshakeTimeoutMs: must lie"},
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
    std::string error;
    const auto limits = LoadConfig(dir.Write("limits.json", R"({"zones": [], "maxConnections": 7,
        "handshakeTimeoutMs": 250, "idleTimeoutMs": 9000, "maxBufferedBytes": 1048576,
        "maxPreLoginFrameBytes": 2048})"),
                                   error);
    ASSERT_TRUE(limits) << error;
    EXPECT_EQ(limits->maxConnections, 7u);
    EXPECT_EQ(limits->handshakeTimeout, std::chrono::milliseconds(250));
    EXPECT_EQ(limits->idleTimeout, std::chrono::milliseconds(9000));
    EXPECT_EQ(limits->maxBufferedBytes, 1u << 20);
    EXPECT_EQ(limits->maxPreLoginFrameBytes, 2048u);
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

// --make-cert writes a pair the server can serve and a client can trust; a half-given pair is refused.
TEST(RtServerExecutable, MakesACertificateAndRefusesHalfAPair) {
    TempDir dir;
    const std::string cert = (dir.Path() / "rt.crt").string(), key = (dir.Path() / "rt.key").string();
    const std::string bin = CORVIX_RTSERVER_BIN;
    ASSERT_EQ(std::system((bin + " --make-cert localhost --tls-cert " + cert + " --tls-key " + key).c_str()),
              0);
    std::string error;
    EXPECT_TRUE(platform::realtime::TlsContext::ForServer(cert, key, error)) << error;
    EXPECT_TRUE(platform::realtime::TlsContext::ForClient(cert, error)) << error;
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    EXPECT_NE(std::system((bin + " --port 0 --tls-cert " + cert + " 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace Corvix::rtserver

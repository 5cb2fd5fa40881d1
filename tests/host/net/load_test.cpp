// Many sessions against the reference server at once: logged in, exchanging heartbeats and extension
// commands for a bounded time, then every request accounted for and every socket closed.
//
// CORVIX_NET_LOAD_CLIENTS (default 1000) and CORVIX_NET_LOAD_SECONDS (default 3) size the run; the
// figures (messages per second, 99th-percentile round trip) are printed and recorded as properties.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/host/net/net_fixture.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

namespace rt = platform::realtime;
using Clock = std::chrono::steady_clock;

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// One session: sends the next echo as soon as the previous one is answered.
struct Session {
    NetManager* net = nullptr;
    bool joined = false;
    bool sending = true;
    int nextId = 1;
    int outstanding = 0;  // the id awaited, 0 when none
    int answered = 0;
    int heartBeats = 0;
    int failures = 0;  // deliveries a healthy session never sees
    Clock::time_point sentAt;
    std::vector<double>* roundTrips = nullptr;

    void SendNext() {
        rt::Params p;
        p.PutBytes("m", rt::Bytes(64, 5)).PutInt("i", nextId);
        outstanding = nextId++;
        sentAt = Clock::now();
        net->SendExMessage("echo", p, false);
    }
    platform::reflect::Result<Value> OnEvent(std::span<const Value> args) {
        const std::string name = *args[0].As<std::string>();
        if (name == "connection") {
            net->RequestLogin("", "", {});
        } else if (name == "roomJoin") {
            joined = true;
            SendNext();
        } else if (name == "echo") {
            if (args.size() != 5 || args[2] != Value(outstanding)) ++failures;
            roundTrips->push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
            ++answered;
            outstanding = 0;
            if (sending) SendNext();
        } else if (name == "hb") {
            ++heartBeats;
        } else if (name != "login") {
            ++failures;  // "hb-timeout", "connectionLost", "sendError", ...
        }
        return Value();
    }
};

TEST_F(NetTest, ManySessionsLoseNothing) {
    const int clients = EnvInt("CORVIX_NET_LOAD_CLIENTS", 1000);
    const int seconds = EnvInt("CORVIX_NET_LOAD_SECONDS", 3);
    TempDir scripts;
    scripts.Write("echo.lua", "server.on('echo', function(req) return req.params end)");
    auto config = rtserver::DefaultConfig();
    config.scripts = scripts.Path();
    RtServer server(config);
    const int descriptorsBefore = OpenDescriptors();

    std::vector<double> roundTrips;
    std::vector<std::unique_ptr<Session>> sessions;
    Corvix::AppConst::SocketAddress = "127.0.0.1";
    Corvix::AppConst::SocketPort = server.Port();
    for (int i = 0; i < clients; ++i) {
        auto s = std::make_unique<Session>();
        s->net = platform::SceneObject::Create("Session")->AddComponent<NetManager>();
        s->net->HEART_BEAT_INTERVAL = 0.5f;
        s->roundTrips = &roundTrips;
        s->net->RegisterRcvListener(platform::reflect::Callable::Of(
            [session = s.get()](std::span<const Value> args) { return session->OnEvent(args); }));
        s->net->ConnectedToServer();
        sessions.push_back(std::move(s));
    }
    // The manual clock follows real time here, so the heartbeat runs at its real pace under load.
    auto last = Clock::now();
    auto frame = [&] {
        const auto now = Clock::now();
        engine.Frames(1, std::chrono::duration<double>(now - last).count());
        last = now;
    };
    auto allJoined = [&] {
        return std::all_of(sessions.begin(), sessions.end(), [](auto& s) { return s->joined; });
    };
    const auto joinEnd = Clock::now() + std::chrono::seconds(30);
    while (!allJoined() && Clock::now() < joinEnd) frame();
    ASSERT_TRUE(allJoined());

    roundTrips.clear();
    for (auto& s : sessions) s->answered = 0;
    const auto start = Clock::now();
    int frames = 0;
    for (; Clock::now() - start < std::chrono::seconds(seconds); ++frames) frame();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& s : sessions) s->sending = false;
    auto drained = [&] {
        return std::all_of(sessions.begin(), sessions.end(), [](auto& s) { return s->outstanding == 0; });
    };
    const auto drainEnd = Clock::now() + std::chrono::seconds(10);
    while (!drained() && Clock::now() < drainEnd) frame();
    EXPECT_TRUE(drained());

    long answered = 0, heartBeats = 0;
    for (auto& s : sessions) {
        EXPECT_EQ(s->failures, 0);
        EXPECT_GT(s->heartBeats, 0);
        EXPECT_EQ(s->net->NetStatus(), NetStatus::IsLogined);
        answered += s->answered;
        heartBeats += s->heartBeats;
    }
    std::sort(roundTrips.begin(), roundTrips.end());
    const double p99 = roundTrips.empty() ? 0 : roundTrips[std::size_t(double(roundTrips.size() - 1) * 0.99)];
    const double perSecond = double(answered + heartBeats) / elapsed;
    std::printf(
        "[ load     ] %d sessions, %.1f s, %d frames: %.0f messages/s answered, p99 round trip %.2f ms\n",
        clients, elapsed, frames, perSecond, p99);
    RecordProperty("messages_per_second", std::to_string(perSecond));
    RecordProperty("p99_round_trip_ms", std::to_string(p99));

    for (auto& s : sessions) s->net->Unload();
    // The server closes its side once it sees ours go.
    const auto closeEnd = Clock::now() + std::chrono::seconds(10);
    while (OpenDescriptors() > descriptorsBefore && Clock::now() < closeEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(OpenDescriptors(), descriptorsBefore);
}

}  // namespace
}  // namespace Corvix::test

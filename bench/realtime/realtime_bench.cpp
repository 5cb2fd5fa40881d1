// Extension round trips over loopback: our client against the reference server (a Lua echo script),
// beside the baseline of the same frame echoed raw by a plain thread over a loopback socket. Both send
// the same request frame and wait for the answer before the next one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/realtime/client.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace rt = platform::realtime;

rt::Params Payload() {
    rt::Params p;
    p.PutBytes("m", rt::Bytes(256, 7)).PutInt("i", 1);
    return p;
}

void ClientToServer(benchmark::State& state) {
    Corvix::test::TempDir scripts;
    scripts.Write("echo.lua", "server.on('echo', function(req) return req.params end)");
    auto config = Corvix::rtserver::DefaultConfig();
    config.scripts = scripts.Path();
    Corvix::test::RtServer server(config);
    rt::Client client;
    int answers = 0;
    bool loggedIn = false;
    client.AddEventListener(rt::EventType::ExtensionResponse, [&](const rt::Event&) { ++answers; });
    client.AddEventListener(rt::EventType::RoomJoin, [&](const rt::Event&) { loggedIn = true; });
    client.AddEventListener(rt::EventType::Connection, [&](const rt::Event&) {
        client.Send(rt::LoginRequest{"bench", "", "Bingo", {}});
    });
    client.Connect("127.0.0.1", server.Port());
    while (!loggedIn) client.ProcessEvents();
    const rt::ExtensionRequest request{"echo", Payload(), "Lobby"};
    for (auto _ : state) {
        const int expected = answers + 1;
        client.Send(request);
        while (answers < expected) client.ProcessEvents();
    }
    state.SetItemsProcessed(state.iterations());
}

void RawFrameEcho(benchmark::State& state) {
    Corvix::test::RawListener listener;
    std::thread echo([&] {
        Corvix::test::RawPeer peer = listener.Accept();
        while (auto frame = peer.ReadFrame()) {
            if (!peer.SendFrame(*frame)) break;
        }
    });
    {
        Corvix::test::RawPeer peer = Corvix::test::RawPeer::ConnectTo(listener.Port());
        rt::wire::Frame frame;
        frame.mutable_extension()->set_cmd("echo");
        rt::ToWire(Payload(), *frame.mutable_extension()->mutable_params());
        for (auto _ : state) {
            peer.SendFrame(frame);
            benchmark::DoNotOptimize(peer.ReadFrame());
        }
    }
    echo.join();
    state.SetItemsProcessed(state.iterations());
}

rt::wire::Frame HeartbeatFrame() {
    rt::wire::Frame f;
    f.mutable_extension()->set_cmd("hb");
    rt::ToWire(rt::Params().PutInt("i", 1), *f.mutable_extension()->mutable_params());
    return f;
}

Corvix::test::RawPeer Greet(int port) {
    Corvix::test::RawPeer peer = Corvix::test::RawPeer::ConnectTo(port);
    rt::wire::Frame hello;
    hello.mutable_handshake()->set_version(rt::kProtocolVersion);
    peer.SendFrame(hello);
    peer.ReadFrame();
    return peer;
}

// A heartbeat's round trip to the reference server, alone (range 0) or beside 1,024 connections that
// never speak and one that floods the server with frames nobody answers (range 1). The counter max_ms
// is the slowest answer of the run: fair turns keep it far below 100 ms.
void HeartbeatRoundTrip(benchmark::State& state) {
    const bool loaded = state.range(0) != 0;
    auto config = Corvix::rtserver::DefaultConfig();
    config.handshakeTimeout = std::chrono::minutes(10);
    Corvix::test::RtServer server(config);
    std::vector<Corvix::test::RawPeer> idle;
    std::atomic<bool> stop{false};
    std::thread flood;
    Corvix::test::RawPeer flooder{rt::Socket()};
    if (loaded) {
        for (int i = 0; i < 1024; ++i) idle.push_back(Corvix::test::RawPeer::ConnectTo(server.Port()));
        flooder = Greet(server.Port());
        flood = std::thread([&] {
            rt::wire::Frame noise;
            noise.mutable_public_message()->set_room("Nowhere");
            noise.mutable_public_message()->set_text(std::string(64, 'n'));
            std::string burst;
            for (int i = 0; i < 256; ++i) rt::AppendFrame(noise, burst);
            while (!stop.load() && flooder.SendBytes(burst)) {
            }
        });
    }
    Corvix::test::RawPeer client = Greet(server.Port());
    const rt::wire::Frame heartbeat = HeartbeatFrame();
    double slowest = 0;
    for (auto _ : state) {
        const auto sent = std::chrono::steady_clock::now();
        client.SendFrame(heartbeat);
        benchmark::DoNotOptimize(client.ReadFrame());
        slowest = std::max(
            slowest,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
    }
    stop.store(true);
    if (flood.joinable()) flood.join();
    state.counters["max_ms"] = slowest;
    state.counters["connections"] = double(server.Stats().connections);
}

BENCHMARK(RawFrameEcho)->UseRealTime();
BENCHMARK(ClientToServer)->UseRealTime();
BENCHMARK(HeartbeatRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

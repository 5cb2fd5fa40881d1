// Extension round trips over loopback: our client against the reference server (a Lua echo script),
// beside the baseline of the same frame echoed raw by a plain thread over a loopback socket. Both send
// the same request frame and wait for the answer before the next one.

#include <benchmark/benchmark.h>

#include <thread>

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

BENCHMARK(RawFrameEcho)->UseRealTime();
BENCHMARK(ClientToServer)->UseRealTime();

}  // namespace

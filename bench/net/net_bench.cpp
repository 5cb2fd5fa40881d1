// Extension responses dispatched per second: a burst of server broadcasts delivered through NetManager
// into a listener callable, and into a Lua listener, beside the baseline of the same burst counted by a
// bare client listener.

#include <benchmark/benchmark.h>

#include "host/diag/log_writer.h"
#include "host/net/net_manager.h"
#include "host/startup/app_const.h"
#include "platform/core/scene_object.h"
#include "platform/lua/state.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace rt = platform::realtime;
using platform::reflect::Value;

constexpr int kBurst = 200;

// Writes the script into the caller's folder and returns a config that points there, so the folder
// must outlive the server. The handler answers one request with n broadcasts to the requester's
// room, so a burst costs a single message upstream.
Corvix::rtserver::ServerConfig BurstServer(const Corvix::test::TempDir& scripts) {
    scripts.Write("burst.lua", R"(
server.on("burst", function(req)
  for k = 1, req.params.n do server.broadcast(req.room.name, "tick", {m = server.bytes("payload"), i = k, g = 2}) end
end))");
    auto config = Corvix::rtserver::DefaultConfig();
    config.scripts = scripts.Path();
    return config;
}

rt::Params BurstRequest() {
    rt::Params p;
    p.PutInt("n", kBurst);
    return p;
}

// `onTick` receives every "tick" delivery (all arguments) and answers the ticks counted so far, or a
// negative number when the listener failed.
void ThroughNetManager(benchmark::State& state, const std::function<long(std::span<const Value>)>& onTick) {
    // The flag is static and is not put back, so it also holds for benchmarks that run later in
    // the same process.
    Corvix::LogWriter::SkipWrite = true;
    Corvix::test::TempDir scripts;
    Corvix::test::RtServer server(BurstServer(scripts));
    // Destruction runs in reverse order: the engine goes first, then the server, then the folder
    // its scripts were loaded from.
    Corvix::test::ScopedEngine engine;
    auto* net = platform::SceneObject::Create("GameManager")->AddComponent<NetManager>();
    long ticks = 0;
    bool joined = false;
    // The first argument is the event's name. Login is requested from inside the connection event,
    // and roomJoin ends the wait below. The lambda holds references to locals of this function, so
    // it must not be called after they are gone.
    net->RegisterRcvListener(platform::reflect::Callable::Of([&](std::span<const Value> args) {
        const auto& name = *args[0].As<std::string>();
        if (name == "connection") net->RequestLogin("bench", "", {});
        if (name == "roomJoin") joined = true;
        if (name == "tick") ticks = onTick(args);
        return platform::reflect::Result<Value>(Value());
    }));
    // The address and port are static settings, so they are filled in before the connection is
    // started.
    Corvix::AppConst::SocketAddress = "127.0.0.1";
    Corvix::AppConst::SocketPort = server.Port();
    net->ConnectedToServer();
    while (!joined) engine.Frames(1, 0);
    for (auto _ : state) {
        // The target is absolute: with 400 ticks counted so far, this iteration ends at 600. A
        // negative count also ends the wait, which would otherwise never finish after a failed
        // listener.
        const long expected = ticks + kBurst;
        net->SendExMessage("burst", BurstRequest(), true);
        while (ticks >= 0 && ticks < expected) engine.Frames(1, 0);
        if (ticks < 0) {
            state.SkipWithError("the listener failed");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
    }
    net->Unload();
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// Uses the same server and burst, but pumps the client directly, with no engine frames and no
// NetManager. Any extension response counts as a tick without a look at its name, which works
// because the script sends nothing else.
void BareClient(benchmark::State& state) {
    Corvix::test::TempDir scripts;
    Corvix::test::RtServer server(BurstServer(scripts));
    rt::Client client;
    long ticks = 0;
    bool joined = false;
    client.AddEventListener(rt::EventType::Connection, [&](const rt::Event&) {
        client.Send(rt::LoginRequest{"bench", "", "Bingo", {}});
    });
    client.AddEventListener(rt::EventType::RoomJoin, [&](const rt::Event&) { joined = true; });
    client.AddEventListener(rt::EventType::ExtensionResponse, [&](const rt::Event&) { ++ticks; });
    client.Connect("127.0.0.1", server.Port());
    while (!joined) client.ProcessEvents();
    for (auto _ : state) {
        const long expected = ticks + kBurst;
        client.Send(rt::ExtensionRequest{"burst", BurstRequest(), "Lobby"});
        while (ticks < expected) client.ProcessEvents();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// The count starts at zero on each run, as ticks does in ThroughNetManager, so the two agree from
// the first delivery.
void IntoListenerCallable(benchmark::State& state) {
    long counted = 0;
    ThroughNetManager(state, [&counted](std::span<const Value>) { return ++counted; });
}

// The extension deliveries reach a Lua function, as a script's listener would receive them.
void IntoLuaListener(benchmark::State& state) {
    // A new state for each run restarts the script's counter at 0. It is declared before the
    // callable taken from it, and so outlives it.
    platform::lua::State lua;
    lua.DoString(R"(
ticks = 0
function OnTick(name, payload, id, group, g) ticks = ticks + 1 return ticks end)");
    const platform::reflect::Callable listener = lua.GetFunction("OnTick").AsCallable();
    ThroughNetManager(state, [&listener](std::span<const Value> args) {
        auto result = listener(args);
        if (!result.IsOk()) return -1L;  // a failed call ends the benchmark with an error
        // A Lua number may arrive as an integer or as a double, so both are tried. A result of any
        // other type counts as a failure, like a failed call.
        if (const auto* i = result.Get().As<std::int64_t>()) return long(*i);
        const auto* d = result.Get().As<double>();
        return d ? long(*d) : -1L;
    });
}

// Wall time is used because an iteration includes waiting for the server's answers, which the CPU
// time of the benchmark's own thread would not fully show.
BENCHMARK(BareClient)->UseRealTime();
BENCHMARK(IntoListenerCallable)->UseRealTime();
BENCHMARK(IntoLuaListener)->UseRealTime();

}  // namespace

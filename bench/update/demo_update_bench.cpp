// The demo's hot update over loopback, with the server answering with the compressed copies that
// corvix-pack published and without them: each iteration is a cold start's verification and the update
// run of what it lists, on a fresh data folder, timed from the verification's start to the run's end.
// Counters: the body bytes the server sent ("wire_bytes"), the decoded bytes of the same bodies
// ("decoded_bytes") and their ratio. Loopback has no bandwidth to save: the time shows what decoding
// costs, the bytes what a phone's network would carry. Run from a Release build.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/update/bench_scripts.h"
#include "host/assets/resource_manager.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/update/download_manager.h"
#include "host/update/game_manager.h"
#include "platform/bundle/bundle.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/web/web_request.h"
#include "tests/support/http_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrameLimit = 100000;

// The demo's content server tree served on loopback, and a host configured for it with the demo's
// built-in content and a private data folder (removed at exit).
struct Demo {
    fs::path scratch;
    Corvix::test::HttpServer server{CORVIX_DEMO_SERVER};
    platform::Engine engine{platform::ClockKind::Manual};
    std::string problem;  // why the demo cannot run, when it cannot

    Demo() {
        std::string pattern = (fs::temp_directory_path() / "corvix-demo-bench-XXXXXX").string();
        scratch = mkdtemp(pattern.data());
        Corvix::LogWriter::SkipWrite = true;
        platform::DeviceProfile profile;
        profile.persistentDataPath = scratch / "persist";
        profile.contentPath = CORVIX_DEMO_CONTENT;
        profile.appDataPath = scratch / "appdata";
        platform::Application::ApplyProfile(profile);
        std::ofstream(scratch / "settings.json") << R"({"WebUrl": ")" + server.Url("/res/") + R"("})";
        if (auto error = Corvix::AppConst::LoadConfiguration(
                fs::path(CORVIX_DEMO_CONTENT) / "Resources/AppConst.json", scratch / "settings.json"))
            problem = *error;
    }
    ~Demo() {
        Corvix::AppConst::ResetConfiguration();
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }

    // Runs frames, waiting for the web between them, until `done` or the frame limit.
    bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < kFrameLimit && !done(); ++i) {
            platform::web::RequestSystem::Shared().Poll(5);
            engine.Step(1.0 / 60);
        }
        return done();
    }

    // One cold start's verification and update run; its time in seconds, or a negative number with the
    // reason in `problem`.
    double ColdUpdate() {
        std::error_code ec;
        fs::remove_all(scratch / "persist", ec);
        Corvix::GameManager::initialize = false;
        auto* managers = platform::SceneObject::Create(std::string(Corvix::ManagerName::Game));
        auto* facade = Corvix::AppFacade::Instance();
        auto* scripts = managers->AddComponent<BenchScripts>();
        facade->AddManager(Corvix::ManagerName::Lua, scripts);
        Corvix::SetScriptCalls(scripts);
        facade->AddManager<Corvix::ResourceManager>(Corvix::ManagerName::Resource);
        auto* game = managers->AddComponent<Corvix::GameManager>();
        facade->AddManager(Corvix::ManagerName::Game, game);
        double seconds = -1;
        if (!Pump([] { return Corvix::GameManager::initialize; })) {
            problem = "the host did not start";
        } else {
            const auto began = Clock::now();
            const auto ended = [scripts] { return scripts->ended || scripts->failed; };
            game->VerifyResource();
            bool ok = Pump(ended) && !scripts->failed && !scripts->ready.empty();
            if (ok) {
                const std::vector<Corvix::Uab*> entries = scripts->ready;
                scripts->Clear();
                game->UpdateResource(entries, 0, "");
                ok = Pump(ended) && !scripts->failed;
            }
            if (ok)
                seconds = std::chrono::duration<double>(Clock::now() - began).count();
            else
                problem = "the update failed: " + scripts->failure;
        }
        Corvix::SetScriptCalls(nullptr);
        platform::Destroy(managers);
        engine.Step(1.0 / 60);
        Corvix::AppFacade::ReleaseInstance();
        ::DownloadManager::ClearSchedule();
        platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
        return seconds;
    }
};

Demo& TheDemo() {
    static Demo demo;
    return demo;
}

void DemoUpdate(benchmark::State& state) {
    Demo& demo = TheDemo();
    if (!demo.problem.empty()) {
        state.SkipWithError(demo.problem.c_str());
        return;
    }
    demo.server.ServeCompressedCopies(state.range(0) != 0);
    std::uint64_t wire = 0, decoded = 0;
    for (auto _ : state) {
        const std::size_t before = demo.server.Requests().size();
        const double seconds = demo.ColdUpdate();
        if (seconds < 0) {
            state.SkipWithError(demo.problem.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        const auto requests = demo.server.Requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            wire += requests[i].bodyBytesSent;
            std::error_code ec;
            const auto size = fs::file_size(
                fs::path(CORVIX_DEMO_SERVER) / requests[i].target.substr(1, requests[i].target.find('?') - 1),
                ec);
            decoded += ec ? 0 : size;
        }
    }
    const double iterations = double(state.iterations());
    state.counters["wire_bytes"] = double(wire) / iterations;
    state.counters["decoded_bytes"] = double(decoded) / iterations;
    state.counters["wire_ratio"] = decoded > 0 ? double(wire) / double(decoded) : 0;
}

BENCHMARK(DemoUpdate)
    ->ArgName("compressed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3);

}  // namespace

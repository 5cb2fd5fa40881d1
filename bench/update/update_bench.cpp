// The game manager's two heavy roads beside the command-line tools doing the same work on the same files:
//   Verify: the start-up verification of a main list of 5,000 files (1 GiB, all up to date) beside one
//           md5sum over the same files;
//   Update: an update run of 1,000 small files from the loopback server beside
//           `curl --parallel --parallel-max 5` fetching them.
// Each iteration times both; "ratio" is our time over the tool's (below 1: we are faster). Everything is
// generated in a private temporary folder at start and removed at exit. Run from a Release build.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/update/bench_scripts.h"
#include "host/assets/resource_manager.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/startup/util.h"
#include "host/update/download_manager.h"
#include "host/update/file_lists.h"
#include "host/update/game_manager.h"
#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/manifest.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/web/web_request.h"
#include "tests/support/http_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kVerifyFiles = 5000;
constexpr std::size_t kVerifyBytes = std::size_t(1) << 30;
constexpr int kUpdateFiles = 1000;
constexpr std::size_t kUpdateFileBytes = 2048;
constexpr int kFrameLimit = 200000;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A private folder for the run, removed with everything in it at exit.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "corvix-update-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void WriteFile(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) bytes[i + b] = char(word >> (8 * b));
    }
    return bytes;
}

// One host on the manual clock with the game manager started, the served files and the tools' inputs.
struct Host {
    Scratch scratch;
    Corvix::test::HttpServer server{scratch.path / "server"};
    platform::Engine engine{platform::ClockKind::Manual};
    BenchScripts* scripts = nullptr;
    Corvix::GameManager* game = nullptr;
    std::vector<std::string> verifyFiles;               // full paths, md5sum's arguments
    std::vector<std::unique_ptr<Corvix::Uab>> entries;  // the update run's files
    std::string curlConfig;
    bool ready = false;

    Host() {
        Corvix::LogWriter::SkipWrite = true;
        platform::DeviceProfile profile;
        profile.persistentDataPath = scratch.path / "persist";
        profile.contentPath = scratch.path / "content";
        profile.appDataPath = scratch.path / "appdata";
        platform::Application::ApplyProfile(profile);
        WriteFile(scratch.path / "settings.json", R"({"WebUrl": ")" + server.Url("/res/") + R"("})");
        if (Corvix::AppConst::LoadConfiguration(scratch.path / "no-template.json",
                                                scratch.path / "settings.json"))
            return;
        Corvix::Util::SetAssetsVersion(platform::Application::Version());
        Corvix::Util::InitDataPath();
        MakeVerifyFiles();
        MakeUpdateFiles();
        MakeManifest();

        auto* managers = platform::SceneObject::Create(std::string(Corvix::ManagerName::Game));
        auto* facade = Corvix::AppFacade::Instance();
        scripts = managers->AddComponent<BenchScripts>();
        facade->AddManager(Corvix::ManagerName::Lua, scripts);
        Corvix::SetScriptCalls(scripts);
        facade->AddManager<Corvix::ResourceManager>(Corvix::ManagerName::Resource);
        game = managers->AddComponent<Corvix::GameManager>();
        facade->AddManager(Corvix::ManagerName::Game, game);
        ready = Pump([] { return Corvix::GameManager::initialize; });
    }
    ~Host() {
        Corvix::SetScriptCalls(nullptr);
        if (auto* managers = Corvix::AppFacade::Instance()->AppGameManager()) platform::Destroy(managers);
        engine.Step(1.0 / 60);
        Corvix::AppFacade::ReleaseInstance();
        ::DownloadManager::ClearSchedule();
        platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
        Corvix::AppConst::ResetConfiguration();
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
    }

    // The files already in the hot-update folder and the server's main list naming them with their MD5.
    void MakeVerifyFiles() {
        std::mt19937_64 random(1);
        std::string list;
        for (int i = 0; i < kVerifyFiles; ++i) {
            const std::size_t size = kVerifyBytes / kVerifyFiles + (i == 0 ? kVerifyBytes % kVerifyFiles : 0);
            const std::string name = "res/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
            const std::string bytes = RandomBytes(random, size);
            verifyFiles.push_back(Corvix::Util::HotDataPath() + name);
            WriteFile(verifyFiles.back(), bytes);
            list += name + "|" + Corvix::Util::md5(bytes) + "|" + std::to_string(size) + "|false\n";
        }
        const std::string address =
            Corvix::MainListAddress(Corvix::AppConst::WebUrl, Corvix::Util::AssetsVersion());
        WriteFile(scratch.path / "server" / address.substr(server.Url("/").size()) / Corvix::kMainList, list);
    }

    // The built-in main bundle with an empty manifest, which the asset bundle manager starts with.
    void MakeManifest() {
        platform::bundle::BundleWriter writer;
        const std::string graph = platform::bundle::BundleManifest::Serialize({});
        writer.Add(std::string(platform::bundle::kManifestAsset), platform::bundle::AssetType::Manifest,
                   {graph.begin(), graph.end()});
        std::string error;
        if (!writer.Write(scratch.path / "content" / std::string(Corvix::kDefaultManifest), error))
            std::fprintf(stderr, "update bench: %s\n", error.c_str());
    }

    // Small files on the server, their entries (downloaded into "ours/") and curl's list (into "curl/").
    void MakeUpdateFiles() {
        std::mt19937_64 random(2);
        const std::string local = (scratch.path / "ours").string() + "/";
        std::string config;
        for (int i = 0; i < kUpdateFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            const std::string bytes = RandomBytes(random, kUpdateFileBytes);
            WriteFile(scratch.path / "server/small" / name, bytes);
            entries.push_back(std::make_unique<Corvix::Uab>(
                server.Url("/small/"), local, name, int(bytes.size()), false, Corvix::Util::md5(bytes)));
            config += "url = \"" + server.Url("/small/" + name) + "\"\noutput = \"" +
                      (scratch.path / "curl" / name).string() + "\"\n";
        }
        fs::create_directories(scratch.path / "curl");
        curlConfig = (scratch.path / "small.curl").string();
        WriteFile(curlConfig, config);
    }

    // Runs frames, waiting for the web between them, until `done` or the frame limit.
    bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < kFrameLimit && !done(); ++i) {
            platform::web::RequestSystem::Shared().Poll(5);
            engine.Step(1.0 / 60);
        }
        return done();
    }

    // Runs one road of the game manager to its end; false when it failed.
    bool Run(const std::function<void()>& start) {
        scripts->Clear();
        start();
        return Pump([this] { return scripts->ended || scripts->failed; }) && !scripts->failed;
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

bool Spawn(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    const bool ok = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// Times ours (the manual time) and the tool's for each iteration.
void Compare(benchmark::State& state, const std::function<void()>& start,
             const std::vector<std::string>& tool, std::int64_t bytes) {
    Host& host = TheHost();
    if (!host.ready) {
        state.SkipWithError("the host did not start");
        return;
    }
    double toolSeconds = 0, ourSeconds = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        if (!host.Run(start)) {
            state.SkipWithError(("our run failed: " + host.scripts->failure).c_str());
            return;
        }
        const double ours = Since(began);
        began = Clock::now();
        if (!Spawn(tool)) {
            state.SkipWithError((tool[0] + " failed").c_str());
            return;
        }
        toolSeconds += Since(began);
        ourSeconds += ours;
        state.SetIterationTime(ours);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    state.counters[tool[0] + "_s"] = benchmark::Counter(toolSeconds, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = toolSeconds > 0 ? ourSeconds / toolSeconds : 0;
}

void Verify(benchmark::State& state) {
    Host& host = TheHost();
    std::vector<std::string> tool{"md5sum", "--"};
    tool.insert(tool.end(), host.verifyFiles.begin(), host.verifyFiles.end());
    Compare(
        state, [&host] { host.game->VerifyResource(); }, tool, std::int64_t(kVerifyBytes));
}

void Update(benchmark::State& state) {
    Host& host = TheHost();
    std::vector<Corvix::Uab*> list;
    for (const auto& entry : host.entries) list.push_back(entry.get());
    Compare(
        state, [&host, &list] { host.game->UpdateResource(list, 0, "bench"); },
        {"curl", "-s", "-f", "--parallel", "--parallel-max", "5", "-K", host.curlConfig},
        std::int64_t(kUpdateFiles * kUpdateFileBytes));
}

BENCHMARK(Verify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(Update)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

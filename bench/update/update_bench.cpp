// The game manager's two heavy roads, each beside the command-line tools doing the same work on the same
// files (the "_Baseline" of each pair, timed in the same program):
//   VerifyCold: the start-up verification of a main list of 5,000 files (1 GiB, all up to date) whose
//               cached digests no longer hold (every file touched), beside md5sum on one process per
//               processor; counter "longest_frame_ms", the longest frame during the verification.
//   VerifyWarm: the same verification again, nothing changed, beside one md5sum over the files.
//   UpdateSmall: an update run of 1,000 files of 2 KiB from the loopback server at 60 frames a second,
//                beside `curl --parallel --parallel-max 5` fetching them into files.
//   UpdateLarge: the same with 20 files of 10 MiB.
//   UpdateHuge: one file of 1 GiB; counter "memory_growth_MiB", the most the resident memory grew during
//               the run; beside curl into a file.
// Everything is generated in a private temporary folder at start and removed at exit. Run from a Release
// build.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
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
constexpr int kSmallFiles = 1000;
constexpr std::size_t kSmallFileBytes = 2048;
constexpr int kLargeFiles = 20;
constexpr std::size_t kLargeFileBytes = std::size_t(10) << 20;
constexpr std::size_t kHugeFileBytes = std::size_t(1) << 30;
constexpr int kFrameLimit = 200000;
constexpr double kFrameStep = 1.0 / 60;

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

// The resident memory of the process in bytes.
std::int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return std::int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// Files an update run fetches: the server's copies, their entries (downloaded into "ours/") and curl's
// list of the same files (into "curl/").
struct UpdateSet {
    std::vector<std::unique_ptr<Corvix::Uab>> entries;
    std::string curlConfig;
    std::vector<Corvix::Uab*> List() const {
        std::vector<Corvix::Uab*> list;
        for (const auto& entry : entries) list.push_back(entry.get());
        return list;
    }
};

// One host on the manual clock with the game manager started, the served files and the tools' inputs.
struct Host {
    Scratch scratch;
    Corvix::test::HttpServer server{scratch.path / "server"};
    platform::Engine engine{platform::ClockKind::Manual};
    BenchScripts* scripts = nullptr;
    Corvix::GameManager* game = nullptr;
    std::vector<std::string> verifyFiles;  // full paths, md5sum's arguments
    std::string verifyFileList;            // the same, NUL-separated, for xargs
    // One set of files at a time lies on the disk (a shared build machine has little to spare).
    enum class Files { None, Verify, Small, Large, Huge };
    Files current = Files::None;
    UpdateSet update;               // of the current set, when it is one to update
    double longestFrame = 0;        // seconds, of the last run
    std::int64_t memoryGrowth = 0;  // bytes, of the last run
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
        MakeManifest();

        auto* managers = platform::SceneObject::Create(std::string(Corvix::ManagerName::Game));
        auto* facade = Corvix::AppFacade::Instance();
        scripts = managers->AddComponent<BenchScripts>();
        facade->AddManager(Corvix::ManagerName::Lua, scripts);
        Corvix::SetScriptCalls(scripts);
        facade->AddManager<Corvix::ResourceManager>(Corvix::ManagerName::Resource);
        game = managers->AddComponent<Corvix::GameManager>();
        facade->AddManager(Corvix::ManagerName::Game, game);
        ready = PumpFast([] { return Corvix::GameManager::initialize; });
    }
    ~Host() {
        Corvix::SetScriptCalls(nullptr);
        if (auto* managers = Corvix::AppFacade::Instance()->AppGameManager()) platform::Destroy(managers);
        engine.Step(kFrameStep);
        Corvix::AppFacade::ReleaseInstance();
        ::DownloadManager::ClearSchedule();
        platform::bundle::AssetBundle::UnloadAllAssetBundles(true);
        Corvix::AppConst::ResetConfiguration();
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
    }

    // Makes `files` the set on the disk, removing the one before.
    void Use(Files files) {
        if (current == files) return;
        std::error_code ec;
        for (const char* folder : {"server/small", "server/large", "server/huge", "ours", "curl"})
            fs::remove_all(scratch.path / folder, ec);
        fs::remove_all(Corvix::Util::HotDataPath() + "res", ec);
        verifyFiles.clear();
        update = {};
        current = files;
        std::mt19937_64 random(2);
        switch (files) {
            case Files::Verify:
                MakeVerifyFiles();
                break;
            case Files::Small:
                update = MakeUpdateSet("small", kSmallFiles,
                                       [&](int) { return RandomBytes(random, kSmallFileBytes); });
                break;
            case Files::Large:
                update = MakeUpdateSet("large", kLargeFiles,
                                       [&](int) { return RandomBytes(random, kLargeFileBytes); });
                break;
            case Files::Huge:
                update = MakeHugeSet();
                break;
            case Files::None:
                break;
        }
    }

    // What the last update run or tool wrote, removed so the next one writes again.
    void RemoveDownloads() {
        std::error_code ec;
        fs::remove_all(scratch.path / "ours", ec);
        for (const auto& folder : fs::directory_iterator(scratch.path / "curl", ec))
            for (const auto& file : fs::directory_iterator(folder.path(), ec)) fs::remove(file.path(), ec);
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
        std::string paths;
        for (const std::string& file : verifyFiles) paths += file + '\0';
        verifyFileList = (scratch.path / "verify.list").string();
        WriteFile(verifyFileList, paths);
        const std::string address =
            Corvix::MainListAddress(Corvix::AppConst::WebUrl, Corvix::Util::AssetsVersion());
        WriteFile(scratch.path / "server" / address.substr(server.Url("/").size()) / Corvix::kMainList, list);
    }

    // Every verification file touched: same bytes, new stamps, so no cached digest holds.
    void TouchVerifyFiles() {
        for (const std::string& file : verifyFiles) ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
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

    template <class MakeBytes>
    UpdateSet MakeUpdateSet(const std::string& folder, int count, MakeBytes makeBytes) {
        UpdateSet set;
        const std::string local = (scratch.path / "ours" / folder).string() + "/";
        std::string config;
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            const std::string bytes = makeBytes(i);
            WriteFile(scratch.path / "server" / folder / name, bytes);
            set.entries.push_back(std::make_unique<Corvix::Uab>(server.Url("/" + folder + "/"), local, name,
                                                                int(bytes.size()), false,
                                                                Corvix::Util::md5(bytes)));
            config += "url = \"" + server.Url("/" + folder + "/" + name) + "\"\noutput = \"" +
                      (scratch.path / "curl" / folder / name).string() + "\"\n";
        }
        fs::create_directories(scratch.path / "curl" / folder);
        set.curlConfig = (scratch.path / (folder + ".curl")).string();
        WriteFile(set.curlConfig, config);
        return set;
    }

    // One sparse file of zeros on the server: no disk space there, a real gigabyte where it lands.
    UpdateSet MakeHugeSet() {
        UpdateSet set;
        const fs::path file = scratch.path / "server/huge/h.bin";
        fs::create_directories(file.parent_path());
        std::ofstream(file).close();
        fs::resize_file(file, kHugeFileBytes);
        set.entries.push_back(std::make_unique<Corvix::Uab>(
            server.Url("/huge/"), (scratch.path / "ours/huge").string() + "/", "h.bin", int(kHugeFileBytes),
            false, Corvix::Util::md5file(file.string()).hex));
        fs::create_directories(scratch.path / "curl/huge");
        set.curlConfig = (scratch.path / "huge.curl").string();
        WriteFile(set.curlConfig, "url = \"" + server.Url("/huge/h.bin") + "\"\noutput = \"" +
                                      (scratch.path / "curl/huge/h.bin").string() + "\"\n");
        return set;
    }

    // Runs frames as fast as they go, waiting briefly for the web between them, until `done` or the frame
    // limit; notes the longest frame and the memory growth.
    bool PumpFast(const std::function<bool()>& done) { return Pump(done, false); }
    // Runs frames at 60 a second, as the host does, until `done` or the frame limit.
    bool PumpPaced(const std::function<bool()>& done) { return Pump(done, true); }

    bool Pump(const std::function<bool()>& done, bool paced) {
        longestFrame = 0;
        memoryGrowth = 0;
        const std::int64_t residentAtStart = ResidentBytes();
        auto next = Clock::now();
        for (int i = 0; i < kFrameLimit && !done(); ++i) {
            if (!paced) platform::web::RequestSystem::Shared().Poll(1);
            const auto began = Clock::now();
            engine.Step(kFrameStep);
            longestFrame = std::max(longestFrame, Since(began));
            memoryGrowth = std::max(memoryGrowth, ResidentBytes() - residentAtStart);
            if (paced) {
                next +=
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameStep));
                const auto now = Clock::now();
                if (next > now)
                    std::this_thread::sleep_until(next);
                else
                    next = now;
            }
        }
        return done();
    }

    // Runs one road of the game manager to its end; false when it failed.
    bool Run(const std::function<void()>& start, bool paced) {
        scripts->Clear();
        start();
        return Pump([this] { return scripts->ended || scripts->failed; }, paced) && !scripts->failed;
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

// Runs a tool to its end with its output discarded (and its input from `input` when given).
bool Spawn(const std::vector<std::string>& args, const std::string& input = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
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

// Times one road of ours per iteration on `files`; `before` runs untimed ahead of each.
void Ours(benchmark::State& state, Host::Files files, const std::function<void()>& start, bool paced,
          std::int64_t bytes, const std::function<void()>& before = nullptr) {
    Host& host = TheHost();
    if (!host.ready) {
        state.SkipWithError("the host did not start");
        return;
    }
    host.Use(files);
    double longestFrame = 0;
    std::int64_t memoryGrowth = 0;
    for (auto _ : state) {
        if (before) before();
        const auto began = Clock::now();
        if (!host.Run(start, paced)) {
            state.SkipWithError(("our run failed: " + host.scripts->failure).c_str());
            return;
        }
        state.SetIterationTime(Since(began));
        longestFrame = std::max(longestFrame, host.longestFrame);
        memoryGrowth = std::max(memoryGrowth, host.memoryGrowth);
        host.RemoveDownloads();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    state.counters["longest_frame_ms"] = longestFrame * 1000;
    state.counters["memory_growth_MiB"] = double(memoryGrowth) / double(1 << 20);
}

// Times the tool per iteration on `files`; `tool` is asked for once they are in place.
void Tool(benchmark::State& state, Host::Files files, const std::function<std::vector<std::string>()>& tool,
          std::int64_t bytes, const std::function<std::string()>& input = nullptr) {
    Host& host = TheHost();
    if (!host.ready) {
        state.SkipWithError("the host did not start");
        return;
    }
    host.Use(files);
    const std::vector<std::string> args = tool();
    const std::string in = input ? input() : std::string();
    for (auto _ : state) {
        const auto began = Clock::now();
        if (!Spawn(args, in)) {
            state.SkipWithError((args[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(Since(began));
        host.RemoveDownloads();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

void VerifyCold(benchmark::State& state) {
    Host& host = TheHost();
    Ours(
        state, Host::Files::Verify, [&host] { host.game->VerifyResource(); }, false,
        std::int64_t(kVerifyBytes), [&host] { host.TouchVerifyFiles(); });
}
void VerifyCold_Baseline(benchmark::State& state) {
    const unsigned processes = std::max(1u, std::thread::hardware_concurrency());
    const unsigned perProcess = (kVerifyFiles + processes - 1) / processes;
    Tool(
        state, Host::Files::Verify,
        [&] {
            return std::vector<std::string>{
                "xargs",  "-0", "-P", std::to_string(processes), "-n", std::to_string(perProcess),
                "md5sum", "--"};
        },
        std::int64_t(kVerifyBytes), [] { return TheHost().verifyFileList; });
}

void VerifyWarm(benchmark::State& state) {
    Host& host = TheHost();
    Ours(
        state, Host::Files::Verify, [&host] { host.game->VerifyResource(); }, false,
        std::int64_t(kVerifyBytes));
}
void VerifyWarm_Baseline(benchmark::State& state) {
    Tool(
        state, Host::Files::Verify,
        [] {
            std::vector<std::string> tool{"md5sum", "--"};
            tool.insert(tool.end(), TheHost().verifyFiles.begin(), TheHost().verifyFiles.end());
            return tool;
        },
        std::int64_t(kVerifyBytes));
}

void Update(benchmark::State& state, Host::Files files, std::int64_t bytes) {
    Host& host = TheHost();
    Ours(
        state, files, [&host] { host.game->UpdateResource(host.update.List(), 0, "bench"); }, true, bytes);
}
void UpdateBaseline(benchmark::State& state, Host::Files files, std::int64_t bytes) {
    Tool(
        state, files,
        [] {
            return std::vector<std::string>{"curl",           "-s", "-f", "--parallel",
                                            "--parallel-max", "5",  "-K", TheHost().update.curlConfig};
        },
        bytes);
}

void UpdateSmall(benchmark::State& state) {
    Update(state, Host::Files::Small, std::int64_t(kSmallFiles * kSmallFileBytes));
}
void UpdateSmall_Baseline(benchmark::State& state) {
    UpdateBaseline(state, Host::Files::Small, std::int64_t(kSmallFiles * kSmallFileBytes));
}
void UpdateLarge(benchmark::State& state) {
    Update(state, Host::Files::Large, std::int64_t(kLargeFiles * kLargeFileBytes));
}
void UpdateLarge_Baseline(benchmark::State& state) {
    UpdateBaseline(state, Host::Files::Large, std::int64_t(kLargeFiles * kLargeFileBytes));
}
void UpdateHuge(benchmark::State& state) {
    Update(state, Host::Files::Huge, std::int64_t(kHugeFileBytes));
}
void UpdateHuge_Baseline(benchmark::State& state) {
    UpdateBaseline(state, Host::Files::Huge, std::int64_t(kHugeFileBytes));
}

#define UPDATE_BENCH(name) \
    BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
UPDATE_BENCH(VerifyCold);
UPDATE_BENCH(VerifyCold_Baseline);
UPDATE_BENCH(VerifyWarm);
UPDATE_BENCH(VerifyWarm_Baseline);
UPDATE_BENCH(UpdateSmall);
UPDATE_BENCH(UpdateSmall_Baseline);
UPDATE_BENCH(UpdateLarge);
UPDATE_BENCH(UpdateLarge_Baseline);
UPDATE_BENCH(UpdateHuge);
UPDATE_BENCH(UpdateHuge_Baseline);

}  // namespace

// Hashing a large file beside the system's md5sum on the same file (the ratio of the two times is the
// figure; aim for 1.1 or less). Log lines are measured in bench/diag beside fprintf.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/startup/util.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = std::size_t(256) << 20;

// A private folder for the run, removed at exit.
const fs::path& Scratch() {
    struct Folder {
        fs::path path;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "corvix-bench-XXXXXX").string();
            path = mkdtemp(pattern.data());
        }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// 256 MiB of pseudo-random bytes, written once per run.
const std::string& LargeFile() {
    static const std::string path = [] {
        const std::string file = (Scratch() / "large.bin").string();
        std::ofstream out(file, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::size_t written = 0; written < kFileBytes; written += block.size() * sizeof(block[0])) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()),
                      std::streamsize(block.size() * sizeof(block[0])));
        }
        return file;
    }();
    return path;
}

void BM_Md5File(benchmark::State& state) {
    const std::string& file = LargeFile();
    for (auto _ : state) {
        Corvix::Util::FileDigest digest = Corvix::Util::md5file(file);
        if (!digest) state.SkipWithError(digest.error.c_str());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileBytes));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the system tool on the same (cached) file, its output discarded.
void BM_Md5Sum(benchmark::State& state) {
    const std::string& file = LargeFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string tool = "md5sum";
    std::vector<char*> argv = {tool.data(), const_cast<char*>(file.c_str()), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "md5sum", &actions, nullptr, argv.data(), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("md5sum failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileBytes));
}
BENCHMARK(BM_Md5Sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

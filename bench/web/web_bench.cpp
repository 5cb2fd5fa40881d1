// Downloads from the loopback server into memory: our request system beside curl's command line fetching
// the same files to /dev/null (the "_Baseline" of each pair): 1,000 files of 2 KiB one after the other,
// and one file of 256 MiB.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_request.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::web::RequestSystem;
using platform::web::WebRequest;

constexpr int kSmallFiles = 1000;
constexpr int kSmallFileBytes = 2048;
constexpr std::uintmax_t kBigFileBytes = std::uintmax_t(256) << 20;

// Members are destroyed in reverse order, so the server goes away before the folder whose path it
// was given.
struct Served {
    Corvix::test::TempDir dir;
    std::unique_ptr<Corvix::test::HttpServer> server;
    std::vector<std::string> smallUrls;
    std::string bigUrl;
    std::string smallConfig;  // curl -K file listing every small file
    std::string bigConfig;

    // The order matters: the files are written first, then the server starts on their folder, and
    // only then can its addresses be collected and written into the curl configs.
    Served() {
        const std::string content(kSmallFileBytes, 's');
        for (int i = 0; i < kSmallFiles; ++i) dir.Write("small/f" + std::to_string(i) + ".bin", content);
        // Sparse: the 256 MiB file costs no disk space and stays out of the repository.
        std::ofstream(dir.Path() / "big.bin").close();
        // resize_file works only on an existing file, hence the empty one created just before; the
        // added 268,435,456 bytes read as zeros.
        std::filesystem::resize_file(dir.Path() / "big.bin", kBigFileBytes);
        server = std::make_unique<Corvix::test::HttpServer>(dir.Path());
        std::string small;
        for (int i = 0; i < kSmallFiles; ++i) {
            smallUrls.push_back(server->Url("/small/f" + std::to_string(i) + ".bin"));
            // Each address gets an output line of its own, since curl pairs them one to one and
            // would print a body without one to stdout.
            small += "url = \"" + smallUrls.back() + "\"\noutput = \"/dev/null\"\n";
        }
        bigUrl = server->Url("/big.bin");
        smallConfig = dir.Write("small.curl", small).string();
        bigConfig = dir.Write("big.curl", "url = \"" + bigUrl + "\"\noutput = \"/dev/null\"\n").string();
    }
};

// Built on the first call and shared by the four benchmarks; callers fetch it before their timing
// loop, so the setup is never measured.
Served& Files() {
    static Served served;
    return served;
}

// One request at a time, like curl's command line with several addresses.
bool FetchAll(RequestSystem& system, const std::vector<std::string>& urls, std::uintmax_t& bytes) {
    for (const std::string& url : urls) {
        auto request = WebRequest::Get(url);
        request->Send(system);
        while (!request->IsDone()) system.Poll(50);
        if (!request->Error().empty()) return false;
        // Adds to the caller's total without resetting it, so the sum runs on over repeated calls.
        bytes += request->Bytes().size();
    }
    return true;
}

// One request system serves every iteration and is created outside the measured span.
void Download(benchmark::State& state, bool big) {
    Served& files = Files();
    const std::vector<std::string> urls = big ? std::vector<std::string>{files.bigUrl} : files.smallUrls;
    RequestSystem system;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!FetchAll(system, urls, bytes)) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Counts the bytes received, not the expected size: one pass over the small files gives 1,000
    // × 2,048 = 2,048,000.
    state.SetBytesProcessed(std::int64_t(bytes));
}

void Curl(benchmark::State& state, bool big) {
    Served& files = Files();
    // With -f an HTTP error gives a non-zero exit status, which the check below relies on; -s
    // silences the progress output.
    const std::string command = "curl -s -f -K '" + (big ? files.bigConfig : files.smallConfig) + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The measured time includes starting the shell and one curl process, which fetches the
        // whole list.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void SmallFiles(benchmark::State& state) {
    Download(state, false);
}
void SmallFiles_Baseline(benchmark::State& state) {
    Curl(state, false);
}
void BigFile(benchmark::State& state) {
    Download(state, true);
}
void BigFile_Baseline(benchmark::State& state) {
    Curl(state, true);
}

// UseManualTime makes the library report what SetIterationTime was given; each of the five
// repetitions calls the function afresh for a single pass.
BENCHMARK(SmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(SmallFiles_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BigFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BigFile_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

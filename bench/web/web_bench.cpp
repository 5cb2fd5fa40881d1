// Downloads from the loopback server: our request system beside curl's command line fetching the same
// files. Each iteration times both; "ratio" is our time over curl's (below 1: we are faster).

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

struct Served {
    Corvix::test::TempDir dir;
    std::unique_ptr<Corvix::test::HttpServer> server;
    std::vector<std::string> smallUrls;
    std::string bigUrl;
    std::string smallConfig;  // curl -K file listing every small file
    std::string bigConfig;

    Served() {
        const std::string content(kSmallFileBytes, 's');
        for (int i = 0; i < kSmallFiles; ++i) dir.Write("small/f" + std::to_string(i) + ".bin", content);
        // Sparse: the 256 MiB file costs no disk space and stays out of the repository.
        std::ofstream(dir.Path() / "big.bin").close();
        std::filesystem::resize_file(dir.Path() / "big.bin", kBigFileBytes);
        server = std::make_unique<Corvix::test::HttpServer>(dir.Path());
        std::string small;
        for (int i = 0; i < kSmallFiles; ++i) {
            smallUrls.push_back(server->Url("/small/f" + std::to_string(i) + ".bin"));
            small += "url = \"" + smallUrls.back() + "\"\noutput = \"/dev/null\"\n";
        }
        bigUrl = server->Url("/big.bin");
        smallConfig = dir.Write("small.curl", small).string();
        bigConfig = dir.Write("big.curl", "url = \"" + bigUrl + "\"\noutput = \"/dev/null\"\n").string();
    }
};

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
        bytes += request->Bytes().size();
    }
    return true;
}

void Download(benchmark::State& state, bool big) {
    Served& files = Files();
    const std::vector<std::string> urls = big ? std::vector<std::string>{files.bigUrl} : files.smallUrls;
    const std::string command = "curl -s -f -K '" + (big ? files.bigConfig : files.smallConfig) + "'";
    RequestSystem system;
    double ours = 0, curl = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!FetchAll(system, urls, bytes)) {
            state.SkipWithError("download failed");
            return;
        }
        const double oursSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        curl += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ours += oursSeconds;
        state.SetIterationTime(oursSeconds);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["curl_s"] = benchmark::Counter(curl, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = curl > 0 ? ours / curl : 0;
}

void SmallFiles(benchmark::State& state) {
    Download(state, false);
}
void BigFile(benchmark::State& state) {
    Download(state, true);
}

BENCHMARK(SmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BigFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Log lines through LuaPrint, written at once (holding:0) or held and flushed once a frame every hundred
// lines (holding:1), beside fprintf of the same line to a file kept open: the cheapest way to log.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/diag/log_writer.h"
#include "platform/core/application.h"
#include "platform/core/device_profile.h"
#include "platform/core/engine.h"
#include "platform/core/key_value_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLinesPerFrame = 100;
constexpr const char* kLine = "player 1234 opened the shop panel with 3 offers";

// The process id in the path keeps two runs at the same time out of each other's files. Removing
// the leaf first means a run starts with an empty folder, even when the same name was used before.
// Callers delete the parent of the returned path, which is the folder for the whole process.
fs::path Scratch(const char* name) {
    const fs::path folder =
        fs::temp_directory_path() / ("corvix-log-bench-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void BM_LogLine(benchmark::State& state) {
    const bool holding = state.range(0) != 0;
    const fs::path folder = Scratch(holding ? "held" : "direct");
    platform::DeviceProfile profile;
    profile.persistentDataPath = folder;
    platform::Application::ApplyProfile(profile);
    platform::KeyValueStore::Shared().Open(folder / "store.db");
    Corvix::LogWriter::Reset();
    {
        // The inner block ends the engine's life before the store is closed and the folder is
        // removed.
        platform::Engine engine(platform::ClockKind::Manual);
        if (holding) Corvix::LogWriter::StartHoldingMode();
        int lines = 0;
        for (auto _ : state) {
            Corvix::LogWriter::LuaPrint(kLine);
            if (holding && ++lines % kLinesPerFrame == 0) engine.Step(1.0 / 60.0);
        }
        Corvix::LogWriter::End();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    Corvix::LogWriter::Reset();
    platform::KeyValueStore::Shared().Close();
    platform::Application::Reset();
    fs::remove_all(folder.parent_path());
}
BENCHMARK(BM_LogLine)->Arg(0)->Arg(1)->ArgName("holding");

void BM_LogLine_Baseline(benchmark::State& state) {
    const fs::path folder = Scratch("fprintf");
    std::FILE* file = std::fopen((folder / "log.txt").c_str(), "ab");
    // The file is neither flushed nor reopened between lines, so stdio's buffer absorbs most
    // writes. The timestamp is a literal, so reading and formatting a clock is not part of this
    // cost.
    for (auto _ : state) std::fprintf(file, "2024/01/01 00:00:00.000\t: %s\n", kLine);
    std::fclose(file);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    fs::remove_all(folder.parent_path());
}
// The function never reads its argument: both runs do the same work, and give each holding row
// above a baseline row with the same label.
BENCHMARK(BM_LogLine_Baseline)->Arg(0)->Arg(1)->ArgName("holding");

}  // namespace

// Replays fuzz inputs without libFuzzer: `fuzz_replay TARGET CORPUS [REGRESSIONS...]` feeds every regular
// file under the folders (or files) named to the target's entry point once, in name order. The first
// folder is the seed corpus and must hold at least one input; the others may be missing or empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Every target's entry point, renamed by the build from LLVMFuzzerTestOneInput.
#define CORVIX_FUZZ_TARGET(name) extern "C" int CorvixFuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef CORVIX_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

#define CORVIX_FUZZ_TARGET(name) {#name, CorvixFuzz_##name},
constexpr Target kTargets[] = {
#include "fuzz_targets.inc"
};
#undef CORVIX_FUZZ_TARGET

std::vector<std::filesystem::path> InputsUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (std::filesystem::is_regular_file(root, ec)) return {root};
    if (!std::filesystem::is_directory(root, ec)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back(entry);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const Target* target = nullptr;
    for (const Target& t : kTargets) {
        if (argc >= 3 && std::strcmp(argv[1], t.name) == 0) target = &t;
    }
    if (!target) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS [REGRESSIONS...]\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const auto files = InputsUnder(argv[i]);
        if (i == 2 && files.empty()) {
            std::fprintf(stderr, "%s: no seed inputs\n", argv[i]);
            return 1;
        }
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
                return 1;
            }
            // A copy of exactly the input's size, so a read one byte past it is caught as in a fuzz run.
            std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            target->run(input.data(), input.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}

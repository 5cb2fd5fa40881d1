// The content server's file lists: split under both line rules, read into entries, and scanned for the
// scene trailer; also the version numbers that lists and settings carry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "host/update/file_lists.h"
#include "platform/core/path_safety.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Corvix;
    const std::string_view text = corvix_fuzz::AsText(data, size);
    for (const ListRule rule : {ListRule::Server, ListRule::BuiltIn}) {
        const std::vector<std::string_view> lines = SplitListLines(text, rule);
        const std::vector<FileEntry> entries = ReadFileList(text, rule, "fuzz");
        // Every entry is a line that reads on its own, and names only safe paths.
        std::size_t parsed = 0;
        for (const std::string_view line : lines) parsed += ParseListLine(line).has_value();
        if (entries.size() != parsed) std::abort();
        for (const FileEntry& entry : entries) {
            if (!platform::IsSafeRelativePath(entry.name)) std::abort();
        }
        // Keys are the text before a trailer line's first ":", so they never span lines.
        for (const auto& [scene, subversion] : ReadSceneTrailer(lines)) {
            if (scene.find('\n') != std::string::npos || subversion < 0) std::abort();
        }
    }
    const int dex = DexVersion(text);
    if (dex < 0) std::abort();
    return 0;
}

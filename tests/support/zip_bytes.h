#pragma once
// Zip archives as a hostile sender makes them: exact entries (links among them) and headers patched
// afterwards to lie about sizes or to break the central directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Corvix::test {

using ZipBytes = std::vector<std::uint8_t>;

struct RawZipEntry {
    std::string name;
    std::string data;
    bool link = false;  // stored as a Unix symbolic link whose target is `data`
};

// An archive with exactly these entries (deflated), written through `scratch` (a file it may replace).
ZipBytes MakeRawZip(const std::filesystem::path& scratch, const std::vector<RawZipEntry>& entries);

// Makes the local and central headers of the entry `name` declare `size` unpacked bytes.
void DeclareEntrySize(ZipBytes& archive, std::string_view name, std::uint32_t size);

// Where the end-of-central-directory record starts, and where it says the central directory starts.
struct ZipDirectory {
    std::size_t end = 0;
    std::size_t central = 0;
};
ZipDirectory FindZipDirectory(const ZipBytes& archive);

// Little-endian fields, as zip headers hold them.
void WriteZip16(ZipBytes& archive, std::size_t at, std::uint16_t value);
void WriteZip32(ZipBytes& archive, std::size_t at, std::uint32_t value);

}  // namespace Corvix::test

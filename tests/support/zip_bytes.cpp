#include "tests/support/zip_bytes.h"

#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <iterator>

namespace Corvix::test {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50,
                        kEndSignature = 0x06054b50;

std::uint32_t Read32(const ZipBytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::size_t Read16(const ZipBytes& b, std::size_t at) {
    return std::size_t(b[at]) | std::size_t(b[at + 1]) << 8;
}

}  // namespace

ZipBytes MakeRawZip(const std::filesystem::path& scratch, const std::vector<RawZipEntry>& entries) {
    std::filesystem::remove(scratch);
    int code = 0;
    zip_t* zip = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return {};
    for (const auto& e : entries) {
        zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        const zip_int64_t at = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (at >= 0 && e.link)
            zip_file_set_external_attributes(zip, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    zip_close(zip);
    std::ifstream in(scratch, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DeclareEntrySize(ZipBytes& archive, std::string_view name, std::uint32_t size) {
    // (signature, offset of the name length, offset of the name, offset of the unpacked size)
    const struct {
        std::uint32_t signature;
        std::size_t nameLength, nameAt, sizeAt;
    } headers[] = {{kLocalSignature, 26, 30, 22}, {kCentralSignature, 28, 46, 24}};
    for (const auto& h : headers)
        for (std::size_t at = 0; at + h.nameAt <= archive.size(); ++at) {
            if (Read32(archive, at) != h.signature) continue;
            const std::size_t length = Read16(archive, at + h.nameLength);
            if (at + h.nameAt + length > archive.size()) continue;
            if (std::string_view(reinterpret_cast<const char*>(archive.data() + at + h.nameAt), length) ==
                name)
                WriteZip32(archive, at + h.sizeAt, size);
        }
}

ZipDirectory FindZipDirectory(const ZipBytes& archive) {
    for (std::size_t at = archive.size() >= 22 ? archive.size() - 22 : 0; at > 0; --at)
        if (Read32(archive, at) == kEndSignature) return {at, Read32(archive, at + 16)};
    return {};
}

void WriteZip16(ZipBytes& archive, std::size_t at, std::uint16_t value) {
    archive[at] = std::uint8_t(value);
    archive[at + 1] = std::uint8_t(value >> 8);
}

void WriteZip32(ZipBytes& archive, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) archive[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

}  // namespace Corvix::test

// Archives made to hurt the bundle reader: sizes that lie, a zip bomb, link entries, cut or forged central
// directories and indexes that no packer writes. Each ends in a clear error (or a harmless load) without
// a crash, a hang or a large allocation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bundle/bundle.h"
#include "tests/platform/bundle/test_media.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/heap_watch.h"
#include "tests/support/temp_dir.h"

namespace platform::bundle {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kCentralSignature = 0x02014b50, kLocalSignature = 0x04034b50,
                        kEndSignature = 0x06054b50;

struct RawEntry {
    std::string name;
    std::string data;
    bool link = false;  // stored as a Unix symbolic link whose target is `data`
};

// A zip archive with exactly these entries, for archives the writer would never make.
Bytes MakeZip(const Corvix::test::TempDir& dir, const std::vector<RawEntry>& entries) {
    const auto path = dir.Path() / "raw.zip";
    std::filesystem::remove(path);
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        const zip_int64_t at = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (e.link)
            zip_file_set_external_attributes(zip, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    zip_close(zip);
    return Corvix::test::ReadBytes(path);
}

std::string Index(const std::string& assets) {
    return R"({"format":"corvix-bundle","version":1,"assets":[)" + assets + "]}";
}

std::uint32_t Read32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
void Write32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void Write16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}
// Positions of a record signature, first to last.
std::vector<std::size_t> Find(const Bytes& b, std::uint32_t signature) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 4 <= b.size(); ++i)
        if (Read32(b, i) == signature) at.push_back(i);
    return at;
}
// Makes both headers of the entry `name` declare `size` uncompressed bytes.
void DeclareSize(Bytes& b, std::string_view name, std::uint32_t size) {
    const auto named = [&](std::size_t at, std::size_t nameLengthAt, std::size_t nameAt) {
        const std::size_t length = std::size_t(b[at + nameLengthAt]) | std::size_t(b[at + nameLengthAt + 1])
                                                                           << 8;
        return std::string_view(reinterpret_cast<const char*>(b.data() + at + nameAt), length) == name;
    };
    for (std::size_t at : Find(b, kLocalSignature))
        if (named(at, 26, 30)) Write32(b, at + 22, size);
    for (std::size_t at : Find(b, kCentralSignature))
        if (named(at, 28, 46)) Write32(b, at + 24, size);
}

class HostileBundleTest : public ::testing::Test {
protected:
    void TearDown() override { AssetBundle::UnloadAllAssetBundles(true); }
    Corvix::test::TempDir dir;
    Corvix::test::LogCapture log;
};

// Entry sizes are checked before anything is read, and a size that lies small is never read past: an
// entry declared at 300 MiB, a 10 MiB entry declared at 16 bytes and an index over its limit cost
// nothing, and the errors name the limits.
TEST_F(HostileBundleTest, EntrySizesAreCappedAndLiesAreNotBelieved) {
    const std::string text = R"({"name":"t","type":"text","entry":"big"})";
    Bytes declaredHuge = MakeZip(dir, {{"corvix-index.json", Index(text)}, {"big", std::string(1000, 'x')}});
    DeclareSize(declaredHuge, "big", 300u << 20);
    Bytes declaredSmall =
        MakeZip(dir, {{"corvix-index.json", Index(text)}, {"big", std::string(10u << 20, '\0')}});
    DeclareSize(declaredSmall, "big", 16);
    const struct {
        const char* name;
        Bytes archive;
        const char* reason;
    } cases[] = {
        {"declared over the payload limit", declaredHuge,
         "entry of 314572800 bytes is over the limit of 268435456 bytes"},
        {"declared smaller than it inflates", declaredSmall, "entry is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Corvix::test::HeapPeak heap;
        auto bundle = AssetBundle::OpenFromBytes(c.archive, "bomb.qab");
        ASSERT_TRUE(bundle) << "the index is sound";
        EXPECT_FALSE(bundle->LoadAsset("t", AssetType::TextAsset));
        heap.Sample();
        EXPECT_LT(heap.Growth(), c.archive.size() + (1u << 20));
        EXPECT_EQ(log.Count(LogType::Error, c.reason), 1);
    }

    // An index over 16 MiB (spaces are valid JSON) is refused before it is parsed.
    std::string error;
    EXPECT_FALSE(AssetBundle::OpenFromBytes(
        MakeZip(dir, {{"corvix-index.json", Index("") + std::string(17u << 20, ' ')}}), "wide.qab", &error));
    EXPECT_NE(error.find("over the limit of 16777216 bytes"), std::string::npos) << error;
}

// A link entry is only bytes to the reader: its asset is the link's target text, never the file it
// names.
TEST_F(HostileBundleTest, LinkEntriesAreNeverFollowed) {
    const std::string text = R"({"name":"t","type":"text","entry":"link"})";
    const auto target = dir.Write("outside.txt", "the linked file");
    const Bytes archive =
        MakeZip(dir, {{"corvix-index.json", Index(text)}, {"link", target.string(), /*link=*/true}});
    const auto path = dir.Path() / "links.qab";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(archive.data(), 1, archive.size(), f);
        std::fclose(f);
    }
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from bytes");
        auto bundle =
            fromFile ? AssetBundle::OpenFromFile(path) : AssetBundle::OpenFromBytes(archive, "links.qab");
        ASSERT_TRUE(bundle);
        const auto asset = bundle->Load<TextAsset>("t", AssetType::TextAsset);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->Text(), target.string());
        bundle->Unload(true);
    }
}

// Archives cut short or with a forged central directory do not open, and say why.
TEST_F(HostileBundleTest, DamagedCentralDirectoriesAreRefused) {
    const Bytes sound =
        MakeZip(dir, {{"corvix-index.json", Index(R"({"name":"t","type":"text","entry":"p"})")},
                      {"p", std::string(3000, 'p')}});
    ASSERT_TRUE(AssetBundle::OpenFromBytes(sound, "sound.qab"));
    const std::size_t end = Find(sound, kEndSignature).back();
    const std::size_t central = Read32(sound, end + 16);
    const auto cut = [&](std::size_t size) {
        return Bytes(sound.begin(), sound.begin() + std::ptrdiff_t(size));
    };
    const auto patched = [&](std::size_t at, std::uint32_t value, int width) {
        Bytes b = sound;
        width == 4 ? Write32(b, at, value) : Write16(b, at, std::uint16_t(value));
        return b;
    };
    // The central directory with its middle record gone, the end record kept.
    Bytes spliced(sound.begin(), sound.begin() + std::ptrdiff_t(central + 10));
    spliced.insert(spliced.end(), sound.begin() + std::ptrdiff_t(end), sound.end());
    const struct {
        const char* name;
        Bytes archive;
    } cases[] = {
        {"end record cut", cut(sound.size() - 10)},
        {"cut inside the central directory", cut(central + 20)},
        {"cut before the central directory", cut(central)},
        {"central directory spliced", spliced},
        {"more entries claimed", patched(end + 10, 65535, 2)},
        {"central directory past the end", patched(end + 16, std::uint32_t(sound.size() + 1000), 4)},
        {"central directory larger than the file", patched(end + 12, 0x7fffffff, 4)},
        {"first record's name runs off the end", patched(central + 28, 0xffff, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(AssetBundle::OpenFromBytes(c.archive, "cut.qab", &error));
        EXPECT_NE(error.find("cut.qab: "), std::string::npos) << error;
    }
}

// Index documents no packer writes: a clear error each.
TEST_F(HostileBundleTest, BadIndexesAreRefused) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* name;
        std::string index;
        const char* reason;
    } cases[] = {
        {"nested a hundred thousand deep", deep, "not a JSON object"},
        {"a number past a double's range", R"({"format":"corvix-bundle","version":444e444,"assets":[]})",
         "not a JSON object"},
        {"a version past an int's range", R"({"format":"corvix-bundle","version":4294967297,"assets":[]})",
         "version"},
        {"asset list of numbers", R"({"format":"corvix-bundle","version":1,"assets":[1,2]})",
         "lacks name, type or entry"},
        {"index not UTF-8", "{\"format\":\"corvix-bundle\xff\",\"version\":1,\"assets\":[]}",
         "not a JSON object"},
        {"empty index", "", "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(
            AssetBundle::OpenFromBytes(MakeZip(dir, {{"corvix-index.json", c.index}}), "bad.qab", &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace platform::bundle

// Archives made to hurt the bundle reader: sizes that lie, a zip bomb, link entries, cut or forged central
// directories and indexes that no packer writes. Each ends in a clear error (or a harmless load) without
// a crash, a hang or a large allocation.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bundle/bundle.h"
#include "tests/platform/bundle/test_media.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/heap_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_bytes.h"

namespace platform::bundle {
namespace {

using Bytes = Corvix::test::ZipBytes;
using Corvix::test::DeclareEntrySize;

std::string Index(const std::string& assets) {
    return R"({"format":"corvix-bundle","version":1,"assets":[)" + assets + "]}";
}

class HostileBundleTest : public ::testing::Test {
protected:
    void TearDown() override { AssetBundle::UnloadAllAssetBundles(true); }
    Bytes MakeZip(const std::vector<Corvix::test::RawZipEntry>& entries) const {
        return Corvix::test::MakeRawZip(dir.Path() / "raw.zip", entries);
    }

    Corvix::test::TempDir dir;
    Corvix::test::LogCapture log;
};

// Entry sizes are checked before anything is read, and a size that lies small is never read past: an
// entry declared at 300 MiB, a 10 MiB entry declared at 16 bytes and an index over its limit cost
// nothing, and the errors name the limits.
TEST_F(HostileBundleTest, EntrySizesAreCappedAndLiesAreNotBelieved) {
    const std::string text = R"({"name":"t","type":"text","entry":"big"})";
    Bytes declaredHuge = MakeZip({{"corvix-index.json", Index(text)}, {"big", std::string(1000, 'x')}});
    DeclareEntrySize(declaredHuge, "big", 300u << 20);
    Bytes declaredSmall =
        MakeZip({{"corvix-index.json", Index(text)}, {"big", std::string(10u << 20, '\0')}});
    DeclareEntrySize(declaredSmall, "big", 16);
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
        MakeZip({{"corvix-index.json", Index("") + std::string(17u << 20, ' ')}}), "wide.qab", &error));
    EXPECT_NE(error.find("over the limit of 16777216 bytes"), std::string::npos) << error;
}

// A link entry is only bytes to the reader: its asset is the link's target text, never the file it
// names.
TEST_F(HostileBundleTest, LinkEntriesAreNeverFollowed) {
    const std::string text = R"({"name":"t","type":"text","entry":"link"})";
    const auto target = dir.Write("outside.txt", "the linked file");
    const Bytes archive =
        MakeZip({{"corvix-index.json", Index(text)}, {"link", target.string(), /*link=*/true}});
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
    const Bytes sound = MakeZip({{"corvix-index.json", Index(R"({"name":"t","type":"text","entry":"p"})")},
                                 {"p", std::string(3000, 'p')}});
    ASSERT_TRUE(AssetBundle::OpenFromBytes(sound, "sound.qab"));
    const auto [end, central] = Corvix::test::FindZipDirectory(sound);
    ASSERT_GT(end, central);
    const auto cut = [&](std::size_t size) {
        return Bytes(sound.begin(), sound.begin() + std::ptrdiff_t(size));
    };
    const auto patched = [&](std::size_t at, std::uint32_t value, int width) {
        Bytes b = sound;
        width == 4 ? Corvix::test::WriteZip32(b, at, value)
                   : Corvix::test::WriteZip16(b, at, std::uint16_t(value));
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
            AssetBundle::OpenFromBytes(MakeZip({{"corvix-index.json", c.index}}), "bad.qab", &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace platform::bundle

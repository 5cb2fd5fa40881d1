// The verification's hash pool and its cache: results in list order, a file re-hashed whenever its key
// moves (a same-size rewrite inside the same second included), unchanged files taken from the cache, and
// a damaged cache file ignored and rebuilt.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/startup/util.h"
#include "host/update/hash_pool.h"
#include "host/update/verify_cache.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for every result of the batch; false after the deadline.
bool WaitAll(const HashBatch& batch) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (std::size_t i = 0; i < batch.Size(); ++i) {
        while (!batch.Ready(i)) {
            if (Clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
    return true;
}

// Waits until the file's stamps are old enough for the cache to trust a digest taken now.
bool WaitUntilTrustable(const std::string& path) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        const auto key = ReadFileKey(path);
        if (!key) return false;
        const bool coarse = key->modifiedNs % 1'000'000'000 == 0 && key->changedNs % 1'000'000'000 == 0;
        const auto window = coarse ? std::chrono::nanoseconds(VerifyCache::kCoarseRacyWindow)
                                   : std::chrono::nanoseconds(VerifyCache::kRacyWindow);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        if (now - std::chrono::nanoseconds(std::max(key->modifiedNs, key->changedNs)) > window) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Overwrites the file in place: same inode, same size.
void Rewrite(const std::string& path, const std::string& content) {
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
        .write(content.data(), std::streamsize(content.size()));
}

struct Checked {
    bool exists;
    std::string md5;
    bool hashed;
};

class HashPoolTest : public ::testing::Test {
protected:
    Checked CheckOne(const std::string& path) {
        auto batch = pool.Check({path}, cache);
        EXPECT_TRUE(WaitAll(*batch));
        const FileCheck& r = batch->Result(0);
        return {r.exists, r.md5, r.hashed};
    }

    TempDir dir;
    HashPool pool{3};
    std::shared_ptr<VerifyCache> cache =
        std::make_shared<VerifyCache>((dir.Path() / VerifyCache::kFileName).string());
};

TEST_F(HashPoolTest, ResultsComeInListOrderWithTheFilesState) {
    std::vector<std::string> paths, expected;
    for (int i = 0; i < 40; ++i) {
        const std::string content(std::size_t(i) * 9973, char('a' + i % 26));
        paths.push_back(dir.Write("f" + std::to_string(i) + ".bin", content).string());
        expected.push_back(Util::md5(content));
    }
    paths.push_back((dir.Path() / "missing.bin").string());
    paths.push_back(dir.Path().string());  // a folder is no file
    auto batch = pool.Check(paths, cache);
    ASSERT_TRUE(WaitAll(*batch));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_TRUE(batch->Result(i).exists);
        EXPECT_EQ(batch->Result(i).md5, expected[i]);
    }
    EXPECT_FALSE(batch->Result(40).exists);
    EXPECT_FALSE(batch->Result(41).exists);
    EXPECT_EQ(batch->Hashed(), expected.size());
}

TEST_F(HashPoolTest, ASameSizeRewriteIsHashedAgainAndAnUnchangedFileIsNot) {
    const std::string path = dir.Write("a.bin", std::string(4096, 'x')).string();
    EXPECT_TRUE(CheckOne(path).hashed);
    // Rewritten at once, inside the same second and likely the same clock tick: the stamps may not move,
    // so the first digest must not have been trusted.
    Rewrite(path, std::string(4096, 'y'));
    Checked second = CheckOne(path);
    EXPECT_TRUE(second.hashed);
    EXPECT_EQ(second.md5, Util::md5(std::string(4096, 'y')));

    ASSERT_TRUE(WaitUntilTrustable(path));
    EXPECT_TRUE(CheckOne(path).hashed);
    Checked unchanged = CheckOne(path);
    EXPECT_FALSE(unchanged.hashed) << "an unchanged key is taken from the cache";
    EXPECT_EQ(unchanged.md5, Util::md5(std::string(4096, 'y')));

    // Same size, same inode, same second as the last look: the change time still moves the key.
    Rewrite(path, std::string(4096, 'z'));
    Checked rewritten = CheckOne(path);
    EXPECT_TRUE(rewritten.hashed);
    EXPECT_EQ(rewritten.md5, Util::md5(std::string(4096, 'z')));

    std::filesystem::remove(path);
    EXPECT_FALSE(CheckOne(path).exists);
    EXPECT_EQ(cache->Size(), 0u) << "a file that is gone leaves the cache";
}

TEST_F(HashPoolTest, TheCacheSurvivesASaveAndADamagedOneIsRebuilt) {
    const std::string path = dir.Write("kept.bin", "kept content").string();
    ASSERT_TRUE(WaitUntilTrustable(path));
    EXPECT_TRUE(CheckOne(path).hashed);
    ASSERT_TRUE(cache->Save());
    const std::string sound = dir.Read(VerifyCache::kFileName);
    ASSERT_FALSE(sound.empty());

    {
        VerifyCache reloaded(cache->File());
        EXPECT_TRUE(reloaded.Load());
        EXPECT_EQ(reloaded.Find(path, *ReadFileKey(path)), Util::md5(std::string("kept content")));
    }

    std::string flipped = sound;
    flipped[flipped.size() / 2] ^= 1;
    const struct {
        const char* name;
        std::string text;
    } damages[] = {
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"one byte changed", flipped},
        {"empty", ""},
        {"another format", "something else entirely\n"},
        {"trailer without lines", "corvix verify cache 1\nend 00000000000000000000000000000000\n"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        dir.Write(VerifyCache::kFileName, damage.text);
        cache = std::make_shared<VerifyCache>(cache->File());
        EXPECT_FALSE(cache->Load());
        EXPECT_EQ(cache->Size(), 0u);
        EXPECT_TRUE(CheckOne(path).hashed) << "nothing of a damaged cache is trusted";
        ASSERT_TRUE(cache->Save());
        VerifyCache rebuilt(cache->File());
        EXPECT_TRUE(rebuilt.Load());
        EXPECT_EQ(rebuilt.Size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(cache->File() + ".tmp")) << "written through a renamed temporary";
}

}  // namespace
}  // namespace Corvix::test

/*
 * Checks which files and folders survive the start-up cache check and the explicit clear, using
 * real files below a temporary data folder. Each test names one content class and its version
 * through UseClass, lays out files with Put, calls CheckClearCache or ClearCache, and asks Has
 * what is left. The device profile has to be applied before Util::InitDataPath, because the data
 * path is worked out from it. Configuration and profile are process-wide state, so TearDown resets
 * both.
 */
#include "host/update/cache_clearing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/core/application.h"
#include "tests/host/update/update_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;

// The data folder is <temp>/persist/corvix/, the application version 1.2.3.
class CacheClearing : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        platform::DeviceProfile profile;
        profile.appVersion = "1.2.3";
        profile.persistentDataPath = temp.Path() / "persist";
        platform::Application::ApplyProfile(profile);
        Util::InitDataPath();
        ASSERT_NE(AppConst::Instance(), nullptr);
    }
    void TearDown() override {
        UpdateTest::TearDown();
        AppConst::ResetConfiguration();
        platform::Application::Reset();
    }
    // Replaces the configured classes with a single one; the class "Scene" at version "3" then
    // belongs to the folder Scene_3.
    void UseClass(const std::string& name, const std::string& version) {
        AppConst::SetSeperateBundleClasses({name});
        AppConst::SetSeperateBundleVersions({version});
    }
    // Writes a file below the data folder.
    void Put(const std::string& relative) { temp.Write("persist/corvix/" + relative, "x"); }
    // The name is appended without a separator, so this relies on DataPath() ending in a slash. It
    // follows links, unlike the symlink_status check used for the link test.
    bool Has(const std::string& relative) const { return fs::exists(Util::DataPath() + relative); }

    Corvix::test::TempDir temp;
};

TEST_F(CacheClearing, StartUpRemovesOlderClassVersions) {
    // Only a window of ten older versions is looked at: for version 15 that is 5 to 14, so 5 and
    // 14 go while 3 and 4 stay. Folder 0 survives version 1, and a version such as "2b" removes
    // nothing.
    const struct {
        const char* name;
        const char* version;
        std::vector<int> present;
        std::vector<int> kept;
    } cases[] = {
        {"version 3", "3", {1, 2, 3}, {3}},
        {"version 15: ten older ones at most", "15", {3, 4, 5, 14, 15}, {3, 4, 15}},
        {"version 1", "1", {0, 1}, {0, 1}},
        {"not a whole number", "2b", {1, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse the same folder names, so leftovers of one row must not reach the next.
        fs::remove_all(Util::DataPath());
        UseClass("Scene", c.version);
        for (int v : c.present) Put("Scene_" + std::to_string(v) + "/sub/a.png");
        CheckClearCache();
        for (int v : c.present) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), v) != c.kept.end();
            EXPECT_EQ(Has("Scene_" + std::to_string(v)), kept) << v;
        }
    }
}

TEST_F(CacheClearing, StreamFolderIsEmptiedOnFirstStartOfAVersionOnly) {
    UseClass("Scene", "1");
    Put("streaming/1_0_0/lua/old.qab");
    CheckClearCache();
    EXPECT_FALSE(Has("streaming/1_0_0/lua/old.qab"));
    EXPECT_TRUE(Has("streaming/1_0_0/lua")) << "folders stay";
    EXPECT_TRUE(fs::is_directory(Util::HotDataPath()));

    // One file goes into the current version's folder and one into an older one. Both survive, so
    // the second start skips the emptying altogether rather than sparing only the current folder.
    Put("streaming/1_2_3/lua/lua_bundles.txt");
    Put("streaming/1_0_0/again.txt");
    CheckClearCache();
    EXPECT_TRUE(Has("streaming/1_2_3/lua/lua_bundles.txt")) << "second start of the same version";
    EXPECT_TRUE(Has("streaming/1_0_0/again.txt"));
}

TEST_F(CacheClearing, ClearWithoutRestartKeepsCurrentClassFolders) {
    UseClass("Scene", "2");
    for (const char* f : {"Scene_2/a.png", "Scene_2/deep/b.png", "Scene_1/a.png", "streaming/1_2_3/x.txt",
                          "top.txt", "Other_1/y.txt"})
        Put(f);
    ClearCache(false);
    EXPECT_TRUE(Has("Scene_2/a.png"));
    EXPECT_TRUE(Has("Scene_2/deep/b.png"));
    for (const char* f : {"Scene_1/a.png", "streaming/1_2_3/x.txt", "top.txt", "Other_1/y.txt"})
        EXPECT_FALSE(Has(f)) << f;
    EXPECT_TRUE(Has("Scene_1")) << "folders stay";
    EXPECT_TRUE(pipeline->extractRestarts.empty());
}

TEST_F(CacheClearing, ClearWithRestartEmptiesEverythingAndRestarts) {
    UseClass("Scene", "2");
    Put("Scene_2/a.png");
    Put("top.txt");
    ClearCache(true);
    EXPECT_FALSE(Has("Scene_2/a.png"));
    EXPECT_FALSE(Has("top.txt"));
    EXPECT_EQ(pipeline->extractRestarts, std::vector<bool>{true});
}

TEST_F(CacheClearing, LinksAreNeverFollowedOutOfTheDataFolder) {
    const fs::path outside = temp.Write("outside/keep.txt", "precious").parent_path();
    UseClass("Scene", "3");
    Put("placeholder.txt");
    // Scene_2 looks like an older version of Scene 3 and is a target of the start-up check; Linked
    // has no class name and puts a link in the way of the two ClearCache calls.
    fs::create_directory_symlink(outside, Util::DataPath() + "Scene_2");
    fs::create_directory_symlink(outside, Util::DataPath() + "Linked");
    CheckClearCache();
    EXPECT_FALSE(fs::exists(fs::symlink_status(Util::DataPath() + "Scene_2"))) << "the link itself goes";
    ClearCache(false);
    ClearCache(true);
    EXPECT_EQ(temp.Read("outside/keep.txt"), "precious");
}

}  // namespace
}  // namespace Corvix::test

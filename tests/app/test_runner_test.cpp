// `corvix test` as game teams run it: snapshot checks leave the pictures a reviewer needs and
// --update-snapshots accepts them; release runs never see the development module.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Corvix::test::ProcessResult;
using Corvix::test::RunProcess;
using Corvix::test::TempDir;
using platform::render::Image;

const fs::path kSuite = fs::path(CORVIX_SOURCE_DIR) / "tests" / "app" / "devtest";

// The badge of card.template.json in the desktop profile's 1080 x 1920 frame: 400 x 400 at the centre.
constexpr int kBadgeLeft = 340, kBadgeTop = 760, kBadgeSize = 400;

bool InBadge(int x, int y) {
    return x >= kBadgeLeft && x < kBadgeLeft + kBadgeSize && y >= kBadgeTop && y < kBadgeTop + kBadgeSize;
}

std::array<int, 3> Rgb(const Image& image, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

Image Picture(const fs::path& file) {
    auto image = platform::render::ReadPng(file);
    EXPECT_TRUE(image.has_value()) << file;
    return image.value_or(Image{});
}

// The snapshot tests and their reference, copied into a folder of the test's own: failing checks write
// beside the references.
class SnapshotRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"snapshot_test.lua", "card.template.json", "snapshots/card.png"}) {
            fs::create_directories((suite / file).parent_path());
            fs::copy_file(kSuite / file, suite / file);
        }
    }
    ProcessResult Run(const std::string& filter, bool update = false) {
        std::vector<std::string> args = {CORVIX_PROGRAM, "test", suite.string(), "--filter", filter};
        if (update) args.push_back("--update-snapshots");
        return RunProcess(args);
    }
    fs::path Snapshot(const std::string& name) const { return suite / "snapshots" / name; }

    TempDir temp;
    const fs::path suite = temp.Path() / "suite";
};

TEST_F(SnapshotRun, ADifferenceIsShownAndTheReferenceKept) {
    const auto run = Run("snapshot_test/a frame that differs");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("FAIL snapshot_test/a frame that differs from its picture: "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("0 passed, 1 failed\n"), std::string::npos) << run.out;

    // Red exactly where the badge changed colour; the rest is the new frame, darkened.
    const Image diff = Picture(Snapshot("card.diff.png"));
    ASSERT_EQ(diff.width, 1080);
    ASSERT_EQ(diff.height, 1920);
    long red = 0, misplaced = 0;
    for (int y = 0; y < diff.height; ++y) {
        for (int x = 0; x < diff.width; ++x) {
            const bool marked = Rgb(diff, x, y) == std::array<int, 3>{255, 0, 0};
            red += marked;
            misplaced += marked != InBadge(x, y);
        }
    }
    EXPECT_EQ(red, long(kBadgeSize) * kBadgeSize);
    EXPECT_EQ(misplaced, 0);

    // The new picture shows the green badge; the reference still shows the red one.
    EXPECT_EQ(Rgb(Picture(Snapshot("card.new.png")), 540, 960), (std::array<int, 3>{51, 204, 77}));
    EXPECT_EQ(Rgb(Picture(Snapshot("card.png")), 540, 960), (std::array<int, 3>{230, 51, 51}));
}

TEST_F(SnapshotRun, UpdateAcceptsNewAndMissingPictures) {
    // Leftovers of an earlier failing run, which a pass or an accepted picture clears.
    for (const char* leftover : {"card.new.png", "card.diff.png"})
        fs::copy_file(Snapshot("card.png"), Snapshot(leftover));

    // The matching frame changes nothing; the differing one and the one without a reference are accepted.
    const auto update = Run("snapshot_test/a ", true);
    EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_NE(update.out.find("updated " + Snapshot("card.png").string() + "\n"), std::string::npos)
        << update.out;
    EXPECT_NE(update.out.find("updated " + Snapshot("never taken.png").string() + "\n"), std::string::npos)
        << update.out;
    EXPECT_NE(update.out.find("3 passed, 0 failed\n"), std::string::npos) << update.out;
    EXPECT_EQ(Rgb(Picture(Snapshot("card.png")), 540, 960), (std::array<int, 3>{51, 204, 77}));
    for (const char* leftover : {"card.new.png", "card.diff.png", "never taken.new.png"}) {
        EXPECT_FALSE(fs::exists(Snapshot(leftover))) << leftover;
    }

    // The accepted picture is the reference from now on: the green badge passes, the red one fails.
    const auto again = Run("snapshot_test/a frame that");
    EXPECT_EQ(again.exitCode, 1) << again.out;
    EXPECT_NE(again.out.find("FAIL snapshot_test/a frame that matches its picture: "), std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("ok   snapshot_test/a frame that differs from its picture\n"), std::string::npos)
        << again.out;
}

// The same scripts, from their bundles in a release run and as loose files in a development run: only the
// development run has Corvix.DevTest and the devtest table.
TEST(DevTestModule, AbsentFromReleaseRuns) {
    TempDir temp;
    temp.Write("game/lua/Main.lua", R"(function Main()
  Routine.Start(function()
    Routine.NextFrame()
    Routine.NextFrame()
    print("development tools: " .. tostring(Corvix.DevTest ~= nil) .. " " .. tostring(devtest ~= nil))
  end)
end
)");
    temp.Write("game/lua/Logic/PGame.lua", "PGame = { Start = function() end }\n");
    temp.Write("settings.json", "{}\n");
    fs::create_directories(temp.Path() / "app");
    const auto pack = RunProcess({CORVIX_PACK_PROGRAM, temp.Str() + "/game", temp.Str() + "/content"});
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;

    const auto run = [&](const std::string& data, std::vector<std::string> extra) {
        std::vector<std::string> args = {CORVIX_PROGRAM, "run",
                                         "--content",    temp.Str() + "/content",
                                         "--app-data",   temp.Str() + "/app",
                                         "--settings",   temp.Str() + "/settings.json",
                                         "--data",       temp.Str() + "/" + data,
                                         "--frames",     "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProcess(args);
    };
    const struct {
        const char* name;
        std::vector<std::string> flags;
        const char* printed;
    } cases[] = {
        {.name = "release", .flags = {}, .printed = "print: development tools: false false\n"},
        {.name = "scripts",
         .flags = {"--scripts", temp.Str() + "/game/lua"},
         .printed = "print: development tools: true true\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run(c.name, c.flags);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(c.printed), std::string::npos) << result.err;
    }
}

}  // namespace

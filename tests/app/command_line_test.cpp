/*
 * Feeds word lists to ParseCommandLine and checks which variant alternative comes back and what
 * its fields hold. A first word such as run, test, api or new picks the alternative, the words
 * after it fill the fields, and bad input comes back as a UsageError value. The exception to that
 * mapping is test with --child, which yields RunOptions, because a child of the test runner is an
 * ordinary host run. Nothing is run and no file is read for these checks.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace Corvix::app {
namespace {

TEST(CommandLine, RunFlags) {
    // Flags that take a value consume the next word, while --debug, --quiet and --window stand
    // alone. The numbers respect the rules checked in Errors: --step comes with --frames, and
    // snapshot frame 2 lies within the 3 frames.
    auto command = ParseCommandLine({"run",
                                     "--content",
                                     "c",
                                     "--data",
                                     "d",
                                     "--app-data",
                                     "a",
                                     "--settings",
                                     "s",
                                     "--profile",
                                     "p",
                                     "--scripts",
                                     "lua",
                                     "--debug",
                                     "--quiet",
                                     "--frames",
                                     "3",
                                     "--step",
                                     "0.02",
                                     "--window",
                                     "--snapshot",
                                     "shot.png",
                                     "--snapshot-frame",
                                     "2"});
    // get_if gives null when the variant holds another alternative, such as UsageError, so the
    // assertion must stop the test before the pointer is used.
    auto* run = std::get_if<RunOptions>(&command);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->content, std::filesystem::path("c"));
    EXPECT_EQ(run->data, std::filesystem::path("d"));
    EXPECT_EQ(run->appData, std::filesystem::path("a"));
    EXPECT_EQ(run->settings, std::filesystem::path("s"));
    EXPECT_EQ(run->profile, std::filesystem::path("p"));
    EXPECT_EQ(run->scripts, std::filesystem::path("lua"));
    EXPECT_TRUE(run->debug);
    EXPECT_TRUE(run->quiet);
    EXPECT_EQ(run->frames, 3);
    EXPECT_DOUBLE_EQ(run->step, 0.02);
    EXPECT_TRUE(run->window);
    EXPECT_EQ(run->snapshot, std::filesystem::path("shot.png"));
    EXPECT_EQ(run->snapshotFrame, 2);

    // A bare run is valid. Unset options stay empty instead of receiving a default here, which
    // lets later code tell "not given" from a given value.
    auto plain = std::get<RunOptions>(ParseCommandLine({"run"}));
    EXPECT_FALSE(plain.content.has_value());  // the profile or the default decides
    EXPECT_FALSE(plain.frames.has_value());
    EXPECT_FALSE(plain.window);
    EXPECT_FALSE(plain.snapshot.has_value());
    EXPECT_FALSE(plain.snapshotFrame.has_value());  // the last of --frames, else the first
}

TEST(CommandLine, TestFlags) {
    // The suite folder is the one positional word. Unlike run, test accepts --step without
    // --frames.
    auto command =
        ParseCommandLine({"test", "suite", "--filter", "scroll", "--junit", "out.xml", "--step", "0.05"});
    auto* tests = std::get_if<TestOptions>(&command);
    ASSERT_NE(tests, nullptr);
    EXPECT_EQ(tests->dir, std::filesystem::path("suite"));
    EXPECT_EQ(tests->filter, "scroll");
    EXPECT_EQ(tests->junit, std::filesystem::path("out.xml"));
    EXPECT_DOUBLE_EQ(tests->step, 0.05);
    EXPECT_FALSE(tests->updateSnapshots);
    EXPECT_TRUE(
        std::get<TestOptions>(ParseCommandLine({"test", "suite", "--update-snapshots"})).updateSnapshots);

    // A child host of the runner: a development run of fixed frames on the suite's loose scripts, with the
    // work folder's own data.
    auto child =
        std::get<RunOptions>(ParseCommandLine({"test", "suite", "--child", "a_test.lua", "r.txt", "w",
                                               "--filter", "x", "--step", "0.1", "--update-snapshots"}));
    // The three words after --child are, in order, the script file, the results file and the work
    // folder. The assertion guards the dereferences of testFile below.
    ASSERT_TRUE(child.testFile.has_value());
    EXPECT_EQ(child.testFile->file, std::filesystem::path("a_test.lua"));
    EXPECT_EQ(child.testFile->results, std::filesystem::path("r.txt"));
    EXPECT_EQ(child.testFile->filter, "x");
    // The reference pictures belong to the suite, not to the work folder, so an update made by a
    // child changes the suite's own snapshots.
    EXPECT_EQ(child.testFile->snapshots.folder, std::filesystem::path("suite") / "snapshots");
    EXPECT_TRUE(child.testFile->snapshots.update);
    EXPECT_EQ(child.scripts, std::filesystem::path("suite"));
    // Loose scripts alone do not switch debug on; it stays off unless asked for.
    EXPECT_FALSE(child.debug);
    // Both folders are derived from the work folder: "w" gives w/data and w/app, which keeps a
    // child's files apart from those of a normal run.
    EXPECT_EQ(child.data, std::filesystem::path("w") / "data");
    EXPECT_EQ(child.appData, std::filesystem::path("w") / "app");
    // No --frames was given; the child gets the fixed limit, so a script that never finishes still
    // has a bounded run.
    EXPECT_EQ(child.frames, kTestFrameLimit);
    EXPECT_DOUBLE_EQ(child.step, 0.1);
}

TEST(CommandLine, Api) {
    auto print = ParseCommandLine({"api"});
    ASSERT_TRUE(std::holds_alternative<ShowApi>(print));
    // An empty updateDocs means the API is only shown; a folder after --update-docs fills it.
    EXPECT_FALSE(std::get<ShowApi>(print).updateDocs.has_value());
    auto update = ParseCommandLine({"api", "--update-docs", "checkout"});
    ASSERT_TRUE(std::holds_alternative<ShowApi>(update));
    EXPECT_EQ(std::get<ShowApi>(update).updateDocs, std::filesystem::path("checkout"));
}

TEST(CommandLine, Errors) {
    // Each row breaks one rule. A number must use its whole word ("3x" fails), --step for run
    // needs --frames, --snapshot-frame needs --snapshot, starts at 1 and may not pass --frames (3
    // of 2 fails), and --child needs all three words as well as the suite folder. The views point
    // at string literals, so they stay valid for the whole loop.
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        {"fly"},
        {"run", "--frames"},
        {"run", "--frames", "-1"},
        {"run", "--frames", "3x"},
        {"run", "--frames", "3", "--step", "0"},
        {"run", "--step", "0.1"},
        {"run", "--data"},
        {"run", "--colour"},
        {"run", "--snapshot"},
        {"run", "--snapshot", "a.png", "--snapshot-frame", "0"},
        {"run", "--snapshot", "a.png", "--snapshot-frame", "x"},
        {"run", "--snapshot-frame", "2"},
        {"run", "--frames", "2", "--snapshot", "a.png", "--snapshot-frame", "3"},
        {"run", "--scripts"},
        {"new"},
        {"new", "a", "b"},
        {"new", "--force"},
        {"test"},
        {"test", "a", "b"},
        {"test", "a", "--junit"},
        {"test", "a", "--step", "-1"},
        {"test", "a", "--colour"},
        {"test", "suite", "--child", "a_test.lua", "r.txt"},
        {"test", "--child", "a_test.lua", "r.txt", "w"},
    };
    for (const auto& args : cases) {
        // The joined words label a failure with its row, for example "run --frames 3x "; the empty
        // row gives an empty label.
        std::string joined;
        for (auto a : args) joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine(args)));
    }
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine({"api", "--update-docs"})));
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine({"api", "--colour"})));
    // Help wins over missing arguments: "new" alone is an error in the table above, yet "new
    // --help" shows help.
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"--help"})));
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"run", "--help"})));
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"new", "--help"})));
}

TEST(CommandLine, NewTakesOneFolder) {
    const auto command = ParseCommandLine({"new", "games/mine"});
    const auto* game = std::get_if<NewGame>(&command);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->folder, std::filesystem::path("games/mine"));
}

}  // namespace
}  // namespace Corvix::app

#include "app/command_line.h"

#include <gtest/gtest.h>

namespace corvix::app {
namespace {

TEST(CommandLine, RunFlags) {
    auto command =
        ParseCommandLine({"run", "--content", "c", "--data", "d", "--app-data", "a", "--settings", "s",
                          "--profile", "p", "--debug", "--quiet", "--frames", "3", "--step", "0.02"});
    auto* run = std::get_if<RunOptions>(&command);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->content, std::filesystem::path("c"));
    EXPECT_EQ(run->data, std::filesystem::path("d"));
    EXPECT_EQ(run->appData, std::filesystem::path("a"));
    EXPECT_EQ(run->settings, std::filesystem::path("s"));
    EXPECT_EQ(run->profile, std::filesystem::path("p"));
    EXPECT_TRUE(run->debug);
    EXPECT_TRUE(run->quiet);
    EXPECT_EQ(run->frames, 3);
    EXPECT_DOUBLE_EQ(run->step, 0.02);

    auto plain = std::get<RunOptions>(ParseCommandLine({"run"}));
    EXPECT_FALSE(plain.content.has_value());  // the profile or the default decides
    EXPECT_FALSE(plain.frames.has_value());
}

TEST(CommandLine, Api) {
    auto print = ParseCommandLine({"api"});
    ASSERT_TRUE(std::holds_alternative<ShowApi>(print));
    EXPECT_FALSE(std::get<ShowApi>(print).updateDocs.has_value());
    auto update = ParseCommandLine({"api", "--update-docs", "checkout"});
    ASSERT_TRUE(std::holds_alternative<ShowApi>(update));
    EXPECT_EQ(std::get<ShowApi>(update).updateDocs, std::filesystem::path("checkout"));
}

TEST(CommandLine, Errors) {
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
    };
    for (const auto& args : cases) {
        std::string joined;
        for (auto a : args) joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine(args)));
    }
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine({"api", "--update-docs"})));
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine({"api", "--colour"})));
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"--help"})));
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(ParseCommandLine({"run", "--help"})));
}

}  // namespace
}  // namespace corvix::app

/*
 * Runs WriteNewGame on real folders below a temporary root and checks both its answer and what is
 * on disk afterwards. An empty optional means success; otherwise the result is the message, which
 * starts with the folder's path. The steps share one root, so the final listing covers the
 * leftovers of the successful and the refused calls together.
 */
#include "app/new_game.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"

namespace Corvix::app {
namespace {

// Names of the entries directly below a folder.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    // directory_iterator gives no fixed order, so the names are sorted to make them comparable
    // with a literal list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NewGame, WritesIntoANewOrEmptyFolderAndLeavesEverythingElseAlone) {
    test::TempDir root;
    ASSERT_EQ(WriteNewGame(root.Path() / "games" / "first"), std::nullopt);  // parents are created
    EXPECT_EQ(Entries(root.Path() / "games" / "first"),
              (std::vector<std::string>{"Hello", "README.md", "lua", "pack.json", "settings.json"}));
    // The last part of the path, "first", is written into the script as a Lua string literal.
    EXPECT_NE(root.Read("games/first/lua/Main.lua").find("the scripts of \" .. \"first\""),
              std::string::npos);

    std::filesystem::create_directories(root.Path() / "empty");
    // With the trailing slash the path's filename() is empty, so this also covers finding the
    // game's name in such a path.
    ASSERT_EQ(WriteNewGame(root.Path() / "empty/"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "empty/lua/Logic/PGame.lua"));

    // A quote in the folder's name stays inside the scripts' strings.
    ASSERT_EQ(WriteNewGame(root.Path() / "say \"hi\""), std::nullopt);
    // The raw string keeps its backslashes: the file must hold "say \"hi\"" with the inner quotes
    // escaped, or the Lua string would end early.
    EXPECT_NE(root.Read("say \"hi\"/lua/Logic/Game.lua").find(R"("say \"hi\"")"), std::string::npos);

    const struct {
        const char* name;
        std::string file;  // written below the root first
        std::string folder;
        std::string problem;
    } refused[] = {
        {"folder with files", "full/mine.txt", "full", ": the folder is not empty; nothing was written"},
        {"a file", "plain.txt", "plain.txt", ": exists and is not a folder"},
    };
    // In the second row file and folder are the same path, so a plain file stands where the game
    // folder would go. Reading the file back shows that a refusal leaves its content alone.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        root.Write(c.file, "mine");
        EXPECT_EQ(WriteNewGame(root.Path() / c.folder), (root.Path() / c.folder).string() + c.problem);
        EXPECT_EQ(root.Read(c.file), "mine");
    }
    // Nothing is left behind: no scratch folders beside the games.
    EXPECT_EQ(Entries(root.Path()),
              (std::vector<std::string>{"empty", "full", "games", "plain.txt", "say \"hi\""}));
}

}  // namespace
}  // namespace Corvix::app

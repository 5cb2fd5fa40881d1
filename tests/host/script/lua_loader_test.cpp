/*
 * Checks how a script name becomes a bundle key and an asset name, and how the loader then finds
 * the text in loose files, packed bundles or single texts. The naming tests need no loader at all.
 * The others build one with false to read from search folders, or with true to read from bundles
 * that SetUp has packed beforehand. Reads go through ReadFile, whose empty optional stands for a
 * missing and for a refused name alike, and PlacesTried words the same search for an error
 * message.
 */
#include "host/script/lua_loader.h"

#include <gtest/gtest.h>

#include "platform/bundle/bundle.h"
#include "tests/host/script/script_fixture.h"

namespace {

using Corvix::LuaLoader;
using platform::bundle::AssetBundle;

// The folder part of the name picks the bundle and the last part picks the asset. For
// "Logic/Ui/Main" the folder "Logic/Ui" is lowered and joined with "_" behind "lua", giving
// "lua_logic_ui", and "Main" gains ".lua.bytes". A ".lua" already present is not doubled, and a
// ".pb" name gains only ".bytes".
TEST(LuaLoaderNames, KeysAndAssetNames) {
    const struct {
        const char* script;
        const char* key;
        const char* asset;
    } cases[] = {
        {"Logic/Game", "lua_logic", "Game.lua.bytes"},
        {"Main", "lua", "Main.lua.bytes"},
        {"Main.lua", "lua", "Main.lua.bytes"},
        {"Logic/Ui/Main", "lua_logic_ui", "Main.lua.bytes"},
        {"proto/msg.pb", "lua_proto", "msg.pb.bytes"},
        {"/Rooted", "lua", "Rooted.lua.bytes"},  // a "/" at index 0 is no folder part
        {"corvix/frame_events", "lua_corvix", "frame_events.lua.bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(LuaLoader::BundleKey(c.script), c.key);
        // Only the key is lowered; the asset name keeps the case of the script name.
        EXPECT_EQ(LuaLoader::AssetName(c.script), c.asset);
    }
}

// A bundle's file name must land on the key that BundleKey computes for its scripts. Dropping the
// folder and ".qab" and lowering the rest turns "lua/Lua_Logic_UI.qab" into "lua_logic_ui", the
// key of "Logic/Ui/Main". A bare key passes through unchanged.
TEST(LuaLoaderNames, KeysOfBundleFiles) {
    const struct {
        const char* file;
        const char* key;
    } cases[] = {
        {"lua/lua_logic.qab", "lua_logic"},
        {"lua/Lua_Logic_UI.qab", "lua_logic_ui"},
        {"lua_logic", "lua_logic"},
        {"lua/lua.qab", "lua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(LuaLoader::BundleKeyOfFile(c.file), c.key);
    }
}

TEST(LuaLoader, TheNewestLoaderIsCurrent) {
    // Holds only while no loader is alive, so a loader left over from an earlier test would show
    // up here.
    EXPECT_EQ(LuaLoader::Current(), nullptr);
    {
        LuaLoader first(false);
        EXPECT_EQ(LuaLoader::Current(), &first);
        {
            LuaLoader second(true);
            EXPECT_EQ(LuaLoader::Current(), &second);
        }
        // The first loader is still alive, yet it does not become current again: destroying the
        // current loader leaves none, not the one before it.
        EXPECT_EQ(LuaLoader::Current(), nullptr);
    }
}

class LuaLoaderFiles : public scripttest::ScriptHostTest {};

// AddSearchPath answers whether the folder was new. Paths are compared after backslashes become
// slashes and a closing slash is added, so both spellings here become "C:/game/Lua/" and the
// second is turned down.
TEST_F(LuaLoaderFiles, SearchFoldersAreNormalisedAndListedOnce) {
    LuaLoader loader(false);
    EXPECT_TRUE(loader.AddSearchPath("C:\\game\\Lua"));
    EXPECT_FALSE(loader.AddSearchPath("C:/game/Lua/"));
    // With true the folder goes to the front of the list and is therefore searched before the ones
    // added earlier.
    EXPECT_TRUE(loader.AddSearchPath("/first", true));
    EXPECT_EQ(loader.SearchPaths(), (std::vector<std::string>{"/first/", "C:/game/Lua/"}));
}

TEST_F(LuaLoaderFiles, FileModeReads) {
    root.Write("a/Logic/Game.lua", "game-a");
    root.Write("b/Logic/Game.lua", "game-b");
    root.Write("b/only_b.lua", "b");
    root.Write("a/proto/msg.pb", "schema");
    root.Write("a/lower/case.lua", "lower");
    LuaLoader loader(false);
    // The order of these two calls decides which copy of Logic/Game.lua is read, since both
    // folders hold one.
    loader.AddSearchPath((root.Path() / "a").string());
    loader.AddSearchPath((root.Path() / "b").string());
    const struct {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"Logic/Game", "game-a"},      // first folder wins
        {"Logic/Game.lua", "game-a"},  // with the extension
        {"only_b", "b"},
        {"proto/msg.pb", "schema"},  // schemas keep their extension
        {"Lower/Case", "lower"},     // the lower-cased name is the fallback
        {"Logic/Missing", std::nullopt},
        {"", std::nullopt},
        {"../a/Logic/Game", std::nullopt},
        {"Logic/../Logic/Game", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "../a/Logic/Game" would reach an existing file from folder a, so its empty result shows
        // that the name itself is refused, not that the file is missing.
        EXPECT_EQ(loader.ReadFile(c.name), c.text);
    }
    // The explicit length of 12 keeps the zero byte and the "x" after it in the name. Built from
    // the plain literal, the view would end at "Logic/Game" and the read would find "game-a".
    EXPECT_EQ(loader.ReadFile(std::string_view("Logic/Game\0x", 12)), std::nullopt);
}

// The lower-case round is listed only when it differs from the name as written: "Main.lua" in two
// folders gives four places, while "logic/game" gives two.
TEST_F(LuaLoaderFiles, PlacesTriedListEveryFileInTheOrderTheyAreRead) {
    LuaLoader loader(false);
    EXPECT_EQ(loader.PlacesTried("Main.lua"), "no script folder is set");
    loader.AddSearchPath("/game/lua");
    loader.AddSearchPath("/support");
    const struct {
        const char* name;
        const char* places;
    } cases[] = {
        // As written in every folder first, then in lower case.
        {"Main.lua", "/game/lua/Main.lua, /support/Main.lua, /game/lua/main.lua, /support/main.lua"},
        {"logic/game", "/game/lua/logic/game.lua, /support/logic/game.lua"},
        {"proto/msg.pb", "/game/lua/proto/msg.pb, /support/proto/msg.pb"},
        {"../secret", "nowhere, the name is refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loader.PlacesTried(c.name), c.places);
    }
}

class LuaLoaderBundles : public scripttest::ScriptHostTest {
protected:
    // Each script folder becomes a bundle of its own, so these four scripts end up in lua.qab,
    // lua_logic.qab, lua_logic_ui.qab and lua_proto.qab.
    void SetUp() override {
        Pack({{"Main.lua", "return 'main'"},
              {"Logic/Game.lua", "return 'game'"},
              {"Logic/Ui/Main.lua", "return 'ui main'"},
              {"proto/msg.pb", "schema bytes"}});
    }
    // Turns an empty result into a visible word, so that a failed comparison prints readable text
    // on both sides.
    std::string Read(LuaLoader& loader, std::string_view name) {
        return loader.ReadFile(name).value_or("<none>");
    }
};

TEST_F(LuaLoaderBundles, ReadsScriptsFromPackedBundles) {
    LuaLoader loader(true);
    for (const char* bundle :
         {"lua/lua.qab", "lua/lua_logic.qab", "lua/lua_logic_ui.qab", "lua/lua_proto.qab"}) {
        bool loaded = false;
        // The callback gets the name exactly as it was passed in, and it has run by the time
        // AddBundle returns, which is why the flag can be checked on the next line.
        loader.AddBundle(bundle, [&](const std::string& name) { loaded = name == bundle; });
        EXPECT_TRUE(loaded) << bundle;
    }
    EXPECT_EQ(Read(loader, "Main.lua"), "return 'main'");
    EXPECT_EQ(Read(loader, "Logic/Game"), "return 'game'");
    EXPECT_EQ(Read(loader, "Logic/Ui/Main"), "return 'ui main'");
    EXPECT_EQ(Read(loader, "proto/msg.pb"), "schema bytes");
    EXPECT_EQ(Read(loader, "Logic/Missing"), "<none>");
    // A bundle is dropped by key or by file name alike.
    loader.RemoveLuaBundle("lua_logic.qab");
    EXPECT_EQ(Read(loader, "Logic/Game"), "<none>");
    loader.RemoveLuaBundle("lua_logic_ui");
    EXPECT_EQ(Read(loader, "Logic/Ui/Main"), "<none>");
    // Removal also closes the bundle; it does not merely forget it. FindOpen goes by the file name
    // without its folder.
    EXPECT_FALSE(AssetBundle::FindOpen("lua_logic_ui.qab"));
}

TEST_F(LuaLoaderBundles, PlacesTriedNameTheBundleTheDownloadedFileAndTheSingleText) {
    Configure(false);
    LuaLoader loader(true);
    // The places follow the order of the search: the bundle, the file in the data folder, then the
    // single text. Once the bundle is loaded the file in the data folder drops out of the list, as
    // the second check shows.
    EXPECT_EQ(loader.PlacesTried("Logic/Game"), "the script bundle lua_logic (not loaded), " + DataPath() +
                                                    "lua/lua_logic.qab, the single text Game.lua.bytes");
    loader.AddBundle("lua/lua_logic.qab", nullptr);
    EXPECT_EQ(loader.PlacesTried("Logic/Game"),
              "Game.lua.bytes in the script bundle lua_logic, the single text Game.lua.bytes");
}

TEST_F(LuaLoaderBundles, LoadedTestAndReload) {
    LuaLoader loader(true);
    int reports = 0;
    const auto count = [&](const std::string&) { ++reports; };
    loader.AddBundle("lua/lua_logic.qab", count);
    // This handle tests true only while its bundle is open, so it can tell a kept bundle from a
    // reopened one.
    const auto first = AssetBundle::FindOpen("lua_logic.qab");
    ASSERT_TRUE(first);
    loader.AddBundle("lua/lua_logic.qab", count);  // loaded: reported at once, nothing opened
    EXPECT_TRUE(first);
    EXPECT_EQ(AssetBundle::FindOpen("lua_logic.qab"), first);
    // The last argument forces the reload. The old bundle is closed first, so handles taken
    // earlier go dead and have to be looked up again.
    loader.AddBundle("lua/lua_logic.qab", count, LuaLoader::kMainManifest, {}, true);  // reload
    EXPECT_FALSE(first);
    EXPECT_TRUE(AssetBundle::FindOpen("lua_logic.qab"));
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(Read(loader, "Logic/Game"), "return 'game'");
}

TEST_F(LuaLoaderBundles, BundlesThatCannotBeOpenedAreReportedAndNotStored) {
    root.Write("content/lua/lua_broken.qab", "not a zip archive");
    LuaLoader loader(true);
    // An empty reasonPart accepts whatever reason is given, because find of an empty text succeeds
    // at position 0. The last two rows expect the refusal of the path itself.
    const struct {
        const char* bundle;
        const char* reasonPart;
    } cases[] = {
        {"lua/lua_broken.qab", ""},
        {"lua/lua_absent.qab", ""},
        {"../content/lua/lua.qab", "safe"},
        {"/lua/lua.qab", "safe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        // Each case expects exactly one error line, so lines from the case before must not be
        // counted.
        log.Clear();
        bool loaded = false;
        std::string failedName, reason;
        loader.AddBundle(
            c.bundle, [&](const std::string&) { loaded = true; }, LuaLoader::kMainManifest, {}, false,
            [&](const std::string& name, const std::string& why) { failedName = name, reason = why; });
        EXPECT_FALSE(loaded);
        EXPECT_EQ(failedName, c.bundle);
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        EXPECT_EQ(log.Count(platform::LogType::Error, "script bundle " + std::string(c.bundle)), 1);
        EXPECT_FALSE(
            loader.IsBundleLoaded(LuaLoader::BundleKeyOfFile(c.bundle), LuaLoader::kMainManifest, false));
    }
}

TEST_F(LuaLoaderBundles, DownloadedBundlesServeOneReadAndAreClosedAgain) {
    // A bundle in the data folder that was never added is opened for the read and unloaded after it.
    const std::string packed = root.Read("content/lua/lua_logic.qab");
    root.Write("persist/corvix/lua/lua_logic.qab", packed);
    LuaLoader loader(true);
    // The text is returned as a string of its own, so it stays usable after the bundle it came
    // from is closed.
    EXPECT_EQ(Read(loader, "Logic/Game"), "return 'game'");
    EXPECT_FALSE(loader.IsBundleLoaded("lua_logic", LuaLoader::kMainManifest, false));
    EXPECT_FALSE(AssetBundle::FindOpen("lua_logic.qab"));
}

TEST_F(LuaLoaderBundles, SingleTextsServeWhatNoBundleSupplies) {
    LuaLoader loader(true);
    platform::bundle::TextAsset single("Game.lua.bytes", {'s', 'i', 'n', 'g', 'l', 'e'});
    loader.AddSingleText("Game.lua.bytes", single);
    EXPECT_EQ(Read(loader, "Logic/Game"), "single");
    EXPECT_EQ(Read(loader, "Other/Game"), "single");  // found by asset name alone
    loader.AddBundle("lua/lua_logic.qab", nullptr);
    // The same name now answers from the bundle: a single text is used only when the bundle has
    // nothing to give.
    EXPECT_EQ(Read(loader, "Logic/Game"), "return 'game'");
    loader.UnloadAll();
    // UnloadAll drops the single texts as well as the bundles; otherwise this read would fall back
    // to "single".
    EXPECT_EQ(Read(loader, "Logic/Game"), "<none>");
    EXPECT_FALSE(AssetBundle::FindOpen("lua_logic.qab"));
}

}  // namespace

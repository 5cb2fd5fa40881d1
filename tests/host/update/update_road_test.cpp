// The whole road with content built by the content builder: a cold start on built-in version 1 against a
// server holding version 2, the verification, the downloads and the start of the game; then a second start.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "host/update/file_lists.h"
#include "tests/host/update/pipeline_fixture.h"
#include "tools/corvix-pack/pack.h"

namespace Corvix::test {
namespace {

Source Version2() {
    Source v2 = BuiltInVersion();
    v2["Login/title.txt"] = "Login two";  // changed
    v2["Shop/bundle.json"] = "{}";        // new
    v2["Shop/price.txt"] = "9";
    v2["lua/Logic/Game.lua"] = "Game = {}";          // changes the logic script bundle
    v2["scenes/scene_1/map.txt"] = "the first map";  // the first scene's files
    return v2;
}

std::map<std::string, std::string> Digests(const std::string& text) {
    std::map<std::string, std::string> out;
    for (const FileEntry& e : ReadFileList(text, ListRule::BuiltIn, "list")) out[e.name] = e.md5;
    return out;
}

using UpdateRoad = PipelineTest;

TEST_F(UpdateRoad, ColdStartDownloadsExactlyWhatChangedAndReachesTheGame) {
    PackVersions(BuiltInVersion(), Version2());
    // What must be fetched, read from the builder's own lists: server entries whose built-in copy differs
    // or is missing, and the first scene's files.
    auto builtIn = Digests(root.Read("content/files1.txt"));
    builtIn.merge(Digests(root.Read("content/files2.txt")));
    std::set<std::string> expected;
    for (const auto& [name, md5] : Digests(root.Read("server/res/AppCoins/1.0.0/files1.txt"))) {
        const auto found = builtIn.find(name);
        if (found == builtIn.end() || found->second != md5) expected.insert(name);
    }
    ASSERT_TRUE(expected.contains("login.qab") && expected.contains("shop.qab"));
    ASSERT_FALSE(expected.contains("common.qab"));
    std::set<std::string> sceneFiles;
    for (const auto& [name, md5] : Digests(root.Read("server/res/Android/Scene_1/scene_md5")))
        sceneFiles.insert(name);
    ASSERT_TRUE(sceneFiles.contains("scene_1/map.txt"));

    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    EXPECT_EQ(lua->scripts, std::vector<std::string>{"Logic/PGame"});
    EXPECT_EQ(lua->Functions(), std::vector<std::string>{"PGame.Start"});
    EXPECT_EQ(game->LocalFileUabs().size(), builtIn.size()) << "the inventory holds both built-in lists";

    game->VerifyResource();
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateReady"); }));
    const auto ready = lua->Events().back();
    ASSERT_EQ(ready.function, "UpdateReady");
    EXPECT_EQ(*ready.args[1].As<std::int64_t>(), 0);
    std::vector<Uab*> entries;
    std::set<std::string> main, scene;
    for (const ScriptValue& v : *ready.args[0].As<ScriptValue::List>()) {
        auto* entry = dynamic_cast<Uab*>(v.AsObject());
        ASSERT_NE(entry, nullptr);
        entries.push_back(entry);
        (entry->LocalPath() == HotFolder() ? main : scene).insert(entry->FileName());
    }
    EXPECT_EQ(main, expected);
    EXPECT_EQ(scene, sceneFiles);

    const std::size_t before = lua->Events().size();
    game->UpdateResource(entries, 0, "");
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateFinish") || Raised("UpdateFail"); }));
    const auto all = lua->Events();
    std::vector<FakeLua::Call> run(all.begin() + std::ptrdiff_t(before), all.end());
    // Per file: UpdateDownload, any number of byte counts, UpdateProgress, the byte count after the file.
    std::int64_t total = 0, finished = 0;
    for (const Uab* e : entries) total += e->FileSize();
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i]->FileName());
        ASSERT_LT(at, run.size());
        ASSERT_EQ(run[at].function, "UpdateDownload");
        EXPECT_EQ(*run[at].args[0].As<std::string>(), "DOWNLOAD_ING");
        EXPECT_EQ(*run[at].args[1].As<std::string>(), entries[i]->FileName());
        EXPECT_EQ(*run[at].args[2].As<std::string>(), GameManager::FormatSize(entries[i]->FileSize()));
        for (++at; at < run.size() && run[at].function == "UpdateDownBytes"; ++at) {
        }
        ASSERT_LT(at + 1, run.size());
        ASSERT_EQ(run[at].function, "UpdateProgress");
        EXPECT_EQ(*run[at].args[0].As<std::int64_t>(), std::int64_t(i + 1));
        EXPECT_EQ(*run[at].args[1].As<std::int64_t>(), std::int64_t(entries.size()));
        EXPECT_EQ(run[at].args[2].AsObject(), entries[i])
            << "the event hands back the entry the script passed";
        finished += entries[i]->FileSize();
        ASSERT_EQ(run[at + 1].function, "UpdateDownBytes");
        EXPECT_EQ(*run[at + 1].args[0].As<std::int64_t>(), finished);
        EXPECT_EQ(*run[at + 1].args[1].As<std::int64_t>(), total);
        at += 2;
        const std::string local = entries[i]->LocalPath() + entries[i]->FileName();
        EXPECT_EQ(Util::md5file(local).hex, entries[i]->MD5());
    }
    ASSERT_EQ(at + 1, run.size());
    EXPECT_EQ(run[at].function, "UpdateFinish");
    EXPECT_EQ(*run[at].args[0].As<std::string>(), "DOWNLOAD_SUCCESS");

    // The downloaded bundle shadows the built-in one; an unchanged one still comes from the built-in folder.
    bool local = false;
    EXPECT_EQ(Util::GetFinalPath("login.qab", false, local), HotFolder() + "login.qab");
    EXPECT_TRUE(local);
    EXPECT_EQ(Util::GetFinalPath("common.qab", false, local).find(Util::HotDataPath()), std::string::npos);

    game->StartGame(false);
    ASSERT_TRUE(RunUntil([&] { return lua->Functions().back() == "Game.OnInitOK"; }));
    EXPECT_EQ(lua->scripts, (std::vector<std::string>{"Logic/PGame", "Logic/Game"}));

    // A second start finds nothing to fetch.
    StopHost();
    GameManager::initialize = false;
    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    game->VerifyResource();
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateNotRequired") || Raised("UpdateReady"); }));
    const auto events = lua->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].function, "UpdateNotRequired");
    EXPECT_EQ(*events[0].args[0].As<std::string>(), "");
    EXPECT_EQ(log.Count(platform::LogType::Warning, GameManager::kNoListsWarning), 0);
}

TEST_F(UpdateRoad, AServerWithNoneOfTheListsIsSaidOnceAndTheEventsStayTheSame) {
    PackVersions(BuiltInVersion(), Version2());
    // The tree's parent instead of its root: every list answers 404.
    AppConst::WebUrl = server.Url("/");
    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    game->VerifyResource();
    ASSERT_TRUE(RunUntil([&] {
        const auto events = lua->Events();
        return !events.empty() && events.back().args[0] == platform::reflect::Value(std::string());
    }));
    std::vector<std::string> seen;
    for (const auto& event : lua->Events()) {
        const std::string list = *event.args[0].As<std::string>();
        seen.push_back(event.function + " " + list.substr(0, list.find('?')));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"UpdateNotRequired files1.txt", "UpdateNotRequired scene_md5",
                                              "UpdateNotRequired "}));
    const std::string warning = std::string(GameManager::kNoListsWarning) + server.Url("/") + " (asked for ";
    EXPECT_EQ(log.Count(platform::LogType::Warning, warning), 1);
    EXPECT_EQ(log.Count(platform::LogType::Warning, "/AppCoins/1.0.0/files1.txt, "), 1);
}

// A script builds its own entries (Corvix.Uab) and keeps only some: the events hand back the very objects
// it passed, and an entry it let go of during the run is still downloaded, with a stand-in in its events.
TEST_F(UpdateRoad, ARunHandsBackTheScriptsOwnEntries) {
    PackVersions(BuiltInVersion(), Version2());
    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    const std::string base = server.Url(ServerMain());
    // Sizes as the list gives them: a download stops at its entry's size.
    const auto size = [&](const char* file) {
        return int(
            std::filesystem::file_size(root.Path() / "server" / ("res/AppCoins/1.0.0/" + std::string(file))));
    };
    auto kept = std::make_unique<Uab>(base, HotFolder(), "login.qab", size("login.qab"), false);
    auto dropped = std::make_unique<Uab>(base, HotFolder(), "shop.qab", size("shop.qab"), false);
    const Uab* droppedAddress = dropped.get();
    const std::size_t before = lua->Events().size();
    game->UpdateResource({kept.get(), dropped.get()}, 0, "own");
    dropped.reset();
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateFinish") || Raised("UpdateFail"); }));
    const auto all = lua->Events();
    std::vector<const Uab*> progressed;
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].function == "UpdateProgress")
            progressed.push_back(dynamic_cast<Uab*>(all[i].args[2].AsObject()));
    ASSERT_EQ(progressed.size(), 2u);
    EXPECT_EQ(progressed[0], kept.get());
    ASSERT_NE(progressed[1], nullptr);
    EXPECT_NE(progressed[1], droppedAddress);
    EXPECT_EQ(progressed[1]->FileName(), "shop.qab");
    EXPECT_TRUE(Util::FileExists(HotFolder() + "shop.qab"));
    EXPECT_EQ(all.back().function, "UpdateFinish");
}

}  // namespace
}  // namespace Corvix::test

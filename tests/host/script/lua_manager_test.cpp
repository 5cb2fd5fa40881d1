/*
 * Takes the Lua manager through its whole life: start in bundle or file mode, refused starts,
 * bundle refresh, calls in both directions between C++ and Lua, and closing. A test prepares the
 * scripts on disk, calls Configure, adds the manager and then calls InitStart, whose callback
 * reports a finished start. The scripts note what reaches them in the global table Seen, and the
 * tests read it back by running small chunks in the same Lua state. Log lines and the reasons
 * given to the start-failed handler show the failures.
 */
#include "host/script/lua_manager.h"

#include <gtest/gtest.h>

#include "host/startup/app_const.h"
#include "host/startup/facade.h"
#include "host/startup/util.h"
#include "platform/bundle/bundle.h"
#include "platform/core/scene_object.h"
#include "tests/host/script/script_fixture.h"
#include "tools/corvix-pack/pack.h"

namespace {

using Corvix::LuaManager;
using platform::LogType;
using platform::lua::Value;

// Scripts that record what reaches them in the global table Seen.
constexpr const char* kMain = R"lua(
Seen = { events = {} }
PGame = {}
function PGame.OnEvent(name, a, b)
  table.insert(Seen.events, tostring(name) .. ":" .. tostring(a) .. ":" .. tostring(b))
end
function Main()
  Seen.main = true
  Seen.helper = Corvix.LuaHelper.GetLuaManager() ~= nil
end
)lua";

// Wraps the start sequence and the reading of Seen. Seen and Events use the lua pointer without
// testing it, so a test must have added a manager before it calls either.
class LuaManagerTest : public scripttest::ScriptHostTest {
protected:
    // The named value of Seen in Lua.
    Value Seen(const std::string& field) {
        // The "Seen and" guard yields nil when the script never created the table, and a chunk
        // that fails yields an empty value, so either case ends as a failed comparison with a
        // readable value.
        auto r = lua->GetLuaState()->DoString("return Seen and Seen." + field);
        return r ? r.First() : Value();
    }
    std::string Events() {
        // Joins the recorded events with commas, each as name:a:b. With no events the result is an
        // empty text, which stays distinct from "<error>" for a chunk that failed.
        auto r = lua->GetLuaState()->DoString("return table.concat(Seen.events, ',')");
        return r ? std::string(r.First().As<std::string>() ? *r.First().As<std::string>() : "") : "<error>";
    }
    // Starts in bundle mode on content packed from `scripts`; whether initOK was called.
    bool StartInBundleMode(const std::map<std::string, std::string>& scripts) {
        // The bundles and their lists have to exist before InitStart, because the start reads
        // them.
        Pack(scripts);
        Configure(false);
        lua = AddLuaManager();
        bool ready = false;
        // The flag is returned straight after the call, so true means that the start finished
        // inside InitStart; one that finished on a later frame would count as not ready.
        lua->InitStart([&] { ready = true; });
        return ready;
    }

    LuaManager* lua = nullptr;
};

TEST_F(LuaManagerTest, BundleModeStartRunsMainAndAttachesTheDriver) {
    EXPECT_TRUE(StartInBundleMode({{"Main.lua", kMain}, {"Logic/Game.lua", "Game = { ok = true }"}}));
    EXPECT_EQ(Seen("main"), Value(true));
    // Main itself asked for the manager, so this shows that the manager can already be reached
    // from Lua while Main runs.
    EXPECT_EQ(Seen("helper"), Value(true));
    ASSERT_NE(lua->GetLuaLooper(), nullptr);
    EXPECT_EQ(lua->GetLuaLooper()->Owner(), lua->Owner());
    // A search folder is set in bundle mode too: the lua folder under the data path.
    EXPECT_EQ(lua->GetLoader()->SearchPaths(), (std::vector<std::string>{DataPath() + "lua/"}));
    EXPECT_TRUE(lua->DoFile("Logic/Game"));
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST_F(LuaManagerTest, StartStopsWithoutMainOrWithoutTheListsAndSaysWhy) {
    std::vector<std::string> reasons;
    // The handler belongs to the class, not to one manager, and it writes to the local vector, so
    // it is taken away again at the end of the test.
    LuaManager::SetStartFailed([&](std::string_view reason) { reasons.emplace_back(reason); });
    const struct {
        const char* name;
        std::map<std::string, std::string> scripts;
        bool removeLists;
        std::string reason;  // the start of what the handler hears
    } cases[] = {
        {"no Main function", {{"Main.lua", "x = 1"}}, false, "Main.lua defines no function Main"},
        {"error in Main",
         {{"Main.lua", "function Main() error('boom') end"}},
         false,
         "Main failed: Main.lua:1: boom"},
        {"syntax error", {{"Main.lua", "x = = 1"}}, false, "Main.lua:1: unexpected symbol"},
        {"no Main.lua",
         {{"Other.lua", "x = 1"}},
         false,
         "cannot find script 'Main.lua' (searched, in order: Main.lua.bytes in the script bundle lua, the "
         "single text Main.lua.bytes)"},
        {"missing lists", {{"Main.lua", kMain}}, true, "the script bundle list "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pack(c.scripts);
        // Only the list goes; the packed bundles stay, so the failure can come from nothing but
        // the missing list.
        if (c.removeLists) std::filesystem::remove(root.Path() / "content/lua/lua_bundles_lite.txt");
        Configure(false);
        auto* manager = AddLuaManager();
        bool ready = false;
        reasons.clear();
        manager->InitStart([&] { ready = true; });
        // Two more frames give a late callback or a second report the chance to show up before the
        // checks.
        engine.Frames(2);
        EXPECT_FALSE(ready);
        // The per-frame driver is attached only by a start that succeeds.
        EXPECT_EQ(manager->GetLuaLooper(), nullptr);
        ASSERT_EQ(reasons.size(), 1u);
        // Asking rfind for a match at position 0 only is a "starts with" test, so the expected
        // text may leave out whatever follows, such as the token Lua names after "unexpected
        // symbol".
        EXPECT_EQ(reasons[0].rfind(c.reason, 0), 0u) << reasons[0];
        EXPECT_EQ(reasons[0].find('\n'), std::string::npos)
            << reasons[0];  // one line; the log has the traceback
        EXPECT_EQ(log.Count(LogType::Error, "the Lua start stops: " + reasons[0]), 1);
        // Each case needs a new manager and empty folders. If the packed sources stayed, the "no
        // Main.lua" case would still find the Main.lua of the case before it and fail for another
        // reason.
        Corvix::AppFacade::Instance()->RemoveManager(Corvix::ManagerName::Lua);
        std::filesystem::remove_all(root.Path() / "src");
        std::filesystem::remove_all(root.Path() / "content");
        log.Clear();
    }
    LuaManager::SetStartFailed(nullptr);
}

TEST_F(LuaManagerTest, ADevelopmentScriptsFolderReplacesTheFrameworkFolder) {
    root.Write("game/lua/Main.lua", kMain);
    Configure(true);
    // This setting is shared by all managers. It must be in place before InitStart reads it, and
    // it is cleared right after the start so that later tests get the framework folder again.
    LuaManager::SetDevelopmentScripts((root.Path() / "game/lua").string());
    lua = AddLuaManager();
    bool ready = false;
    lua->InitStart([&] { ready = true; });
    LuaManager::SetDevelopmentScripts({});
    EXPECT_TRUE(ready);
    EXPECT_EQ(Seen("main"), Value(true));
    // The given folder takes the first place, where a plain file mode start has the framework's
    // Lua folder. LuaSupport stays behind it, so the support scripts are still found.
    EXPECT_EQ(lua->GetLoader()->SearchPaths(),
              (std::vector<std::string>{(root.Path() / "game/lua").string() + "/",
                                        Corvix::AppConst::FrameworkRoot() + "/LuaSupport/"}));
    // Loose scripts need no bundle list: a refresh is done at once (the game start waits for it).
    bool refreshed = false;
    lua->RefreshLuaBundle([&] { refreshed = true; });
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST_F(LuaManagerTest, ABrokenBundleIsReportedAndTheListLoadCompletesWithoutIt) {
    ASSERT_TRUE(StartInBundleMode({{"Main.lua", kMain}, {"Logic/Game.lua", "Game = {}"}}));
    // The bad bundle appears only after a clean start, so the error counted below comes from the
    // refresh.
    root.Write("content/lua/lua_broken.qab", "not a bundle");
    const std::string list = root.Read("content/lua/lua_bundles.txt");
    // The list holds one bundle name to a line, and the refresh reads it again from disk.
    root.Write("content/lua/lua_bundles.txt", list + "lua/lua_broken.qab\n");
    bool refreshed = false;
    lua->RefreshLuaBundle([&] { refreshed = true; });
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(log.Count(LogType::Error, "script bundle lua/lua_broken.qab"), 1);
    // Lua hears of the failure through PGame.OnEvent. The call passes one value, so the second
    // argument arrives as nil and is recorded as "nil".
    EXPECT_EQ(Events(), "OnLoadAssetError:lua/lua_broken.qab:nil");
    EXPECT_TRUE(lua->DoFile("Logic/Game"));  // the good bundles were loaded again
}

TEST_F(LuaManagerTest, FileModeStartReadsLooseScripts) {
    root.Write("appdata/Corvix/Lua/Main.lua", kMain);
    root.Write("appdata/Corvix/Lua/Logic/Helper.lua", "return { value = 7 }");
    Configure(true);
    lua = AddLuaManager();
    bool ready = false;
    lua->InitStart([&] { ready = true; });
    EXPECT_TRUE(ready);
    EXPECT_EQ(Seen("main"), Value(true));
    // From here on this local string hides the fixture's folder object of the same name, so files
    // have to be written above this line.
    const std::string root = Corvix::AppConst::FrameworkRoot();
    EXPECT_EQ(lua->GetLoader()->SearchPaths(),
              (std::vector<std::string>{root + "/Lua/", root + "/LuaSupport/"}));
    // The dot in the module name stands for a folder, so require reads Logic/Helper.lua from the
    // first search folder.
    auto r = lua->GetLuaState()->DoString("return require('Logic.Helper').value");
    ASSERT_TRUE(r.Ok()) << r.Failure().Text();
    EXPECT_EQ(r.First(), Value(7));
}

TEST_F(LuaManagerTest, NamedCallsAndTheEventCall) {
    ASSERT_TRUE(StartInBundleMode({{"Main.lua", std::string(kMain) + R"lua(
Network = {}
function Network.OnSocket(kind, data) Seen.socket = kind .. "/" .. data end
function Add(a, b) return a + b, "sum" end
function Fail() error("bad call") end
)lua"}}));

    // The answer has two levels: an empty optional means that no such function was found, while a
    // filled one holds either the results or the Lua error. Both return values of Add come back, 2
    // + 3 = 5 and "sum".
    auto sum = lua->CallFunction("Add", std::vector<Value>{Value(2), Value(3)});
    ASSERT_TRUE(sum && sum->Ok());
    EXPECT_EQ(sum->Results(), (std::vector<Value>{Value(5), Value(std::string("sum"))}));

    // Missing functions: nothing, and a line naming the function.
    for (const char* missing : {"Game.OnInitOK", "Nothing", "PGame.Missing"}) {
        SCOPED_TRACE(missing);
        // It makes no difference where the lookup ends: the table Game does not exist, while PGame
        // exists and lacks the function. Neither is treated as a Lua error.
        EXPECT_EQ(lua->CallFunction(missing, {}), std::nullopt);
        EXPECT_EQ(log.Count(LogType::Warning, missing), 1);
    }

    auto failed = lua->CallFunction("Fail", {});
    ASSERT_TRUE(failed.has_value());
    ASSERT_FALSE(failed->Ok());
    EXPECT_NE(failed->Failure().message.find("bad call"), std::string::npos);
    EXPECT_FALSE(failed->Failure().traceback.empty());

    // The managers' event call and the named call of the utilities reach Lua through this manager.
    lua->OnMessage("UpdateProgress", 0.5, std::string("files"));
    EXPECT_TRUE(Corvix::Util::CallMethod("Network", "OnSocket",
                                         {Value(std::string("Connect")), Value(std::string("x"))}));
    // Fail is a function and has no members, so there is nothing to call and the answer is false.
    EXPECT_FALSE(Corvix::Util::CallMethod("Fail", "Nope"));
    EXPECT_EQ(Events(), "UpdateProgress:0.5:files");
    EXPECT_EQ(Seen("socket"), Value(std::string("Connect/x")));

    // From Lua, CallFunction answers the results, and a Lua error is raised again in the caller.
    auto fromLua = lua->GetLuaState()->DoString(R"lua(
      local m = Corvix.LuaHelper.GetLuaManager()
      local results = m:CallFunction("Add", {4, 5})
      local ok, err = pcall(function() return m:CallFunction("Fail") end)
      return results[1], ok, tostring(err):find("bad call") ~= nil
    )lua");
    ASSERT_TRUE(fromLua.Ok()) << fromLua.Failure().Text();
    // The arguments went in as the table {4, 5} and the results came back as a table, so
    // results[1] is 9. The false is pcall's answer, which shows that the error crossed
    // CallFunction and could be caught by the calling script.
    EXPECT_EQ(fromLua.Results(), (std::vector<Value>{Value(9), Value(false), Value(true)}));
}

TEST_F(LuaManagerTest, SchemaBuffersAndSingleTexts) {
    // The length of 8 is given because the schema holds a zero byte; without it the text would end
    // after "pb" and the test would not notice a truncated buffer.
    ASSERT_TRUE(StartInBundleMode({{"Main.lua", kMain}, {"proto/msg.pb", std::string("pb\0bytes", 8)}}));
    auto* state = lua->GetLuaState();
    ASSERT_TRUE(state->DoString("function OnPb(b) Seen.pb = b end"));
    // The leading "lua/" is dropped before the lookup. Kept, it would count as a folder and lead
    // to a bundle other than lua_proto.
    lua->LoadPbBuffer("lua/proto/msg.pb", state->GetFunction("OnPb"));
    EXPECT_EQ(Seen("pb"), Value(std::string("pb\0bytes", 8)));
    lua->LoadPbBuffer("proto/none.pb", state->GetFunction("OnPb"));
    EXPECT_EQ(log.Count(LogType::Error, "proto/none.pb"), 1);

    // Text assets of an ordinary bundle become single texts; the bundle is closed after the read.
    root.Write("src2/Extra/bundle.json",
               R"({"assets": [{"file": "Extra.lua", "name": "Extra.lua.bytes", "type": "text"}]})");
    root.Write("src2/Extra/Extra.lua", "return 'extra'");
    std::string error;
    // Packs into a separate folder, so the content the manager started from stays as it is; only
    // extra.qab is then copied over.
    ASSERT_TRUE(Corvix::pack::Pack({root.Path() / "src2", root.Path() / "content2", std::nullopt}, error))
        << error;
    std::filesystem::copy_file(root.Path() / "content2/extra.qab", root.Path() / "content/extra.qab");
    ASSERT_TRUE(state->DoString("function OnTexts(list) Seen.texts = #list end"));
    // The bundle is named as scripts name bundles ("Extra"), or by its file name.
    for (const char* bundle : {"Extra", "Extra.qab"}) {
        SCOPED_TRACE(bundle);
        // Clearing the value keeps the second round from passing on the result of the first.
        ASSERT_TRUE(state->DoString("Seen.texts = nil"));
        lua->AddSingleTexts(bundle, {"Extra.lua.bytes", "Absent.lua.bytes"}, state->GetFunction("OnTexts"));
        // Two names were asked for and one exists: the absent asset is left out of the list, and
        // the callback still runs.
        EXPECT_EQ(Seen("texts"), Value(1));
        EXPECT_FALSE(platform::bundle::AssetBundle::FindOpen("extra.qab"));
    }
    // No lua_logic bundle was packed here, so the read falls through to the single text, which is
    // found by its asset name Extra.lua.bytes whatever the folder.
    EXPECT_EQ(lua->GetLoader()->ReadFile("Logic/Extra"), "return 'extra'");
}

TEST_F(LuaManagerTest, CloseEndsEverything) {
    ASSERT_TRUE(StartInBundleMode({{"Main.lua", kMain}}));
    platform::lua::Function held = lua->GetLuaState()->GetFunction("Main");
    lua->Close();
    // Closing twice is allowed; the second call finds nothing left to end.
    lua->Close();
    EXPECT_EQ(lua->GetLuaState(), nullptr);
    EXPECT_EQ(lua->GetLuaLooper(), nullptr);
    EXPECT_EQ(lua->GetLoader(), nullptr);
    // A function handle may outlive the Lua state. It turns invalid when the state closes, and
    // releasing it afterwards is still permitted.
    EXPECT_FALSE(held.IsValid());
    held.Release();
    // With the state gone, calls answer as if the function or script did not exist, so callers
    // need no check of their own during shutdown.
    EXPECT_EQ(lua->CallFunction("Main", {}), std::nullopt);
    EXPECT_FALSE(lua->DoFile("Main.lua"));
    lua->LuaGC();
    Corvix::Util::ClearMemory();
}

}  // namespace

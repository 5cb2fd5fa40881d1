// The asset bundle manager: the request routine and its counts, dependencies, shared request lists,
// load failures and unloading.

#include "host/assets/resource_manager.h"

#include <gtest/gtest.h>

#include "host/script/lua_behaviour.h"
#include "platform/bundle/template.h"
#include "platform/lua/state.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"
#include "tests/host/assets/assets_fixture.h"

namespace Corvix::test {
namespace {

namespace bundle = platform::bundle;
using platform::LogType;
using platform::reflect::Value;

// The texts of delivered text assets; "-" for an empty entry.
std::vector<std::string> Texts(const AssetList& assets) {
    // Keeps one entry per asset, in order, so a missing asset shows up at its own position and
    // does not shift the others.
    std::vector<std::string> texts;
    for (const auto& asset : assets) {
        auto text = asset.Cast<bundle::TextAsset>();
        texts.push_back(text ? std::string(text->Text()) : "-");
    }
    return texts;
}

// A stand-in for a Lua function: records the one list argument it is called with.
platform::lua::Function Recorder(std::vector<std::vector<std::string>>& calls) {
    // The returned function holds a reference to the caller's vector, so that vector must live as
    // long as the manager may still call the function.
    return platform::lua::Function(platform::reflect::Callable::Of(
        [&calls](std::span<const Value> args) -> platform::reflect::Result<Value> {
            // A call with no argument, or with one that is not a list, is recorded as an empty
            // vector. The number of entries is therefore the number of calls, whatever was passed.
            std::vector<std::string> texts;
            if (!args.empty())
                if (const auto* list = args[0].As<Value::List>())
                    for (const Value& v : *list) {
                        auto* text = dynamic_cast<bundle::TextAsset*>(v.AsObject());
                        texts.push_back(text ? std::string(text->Text()) : "-");
                    }
            calls.push_back(std::move(texts));
            return Value();
        }));
}

// base <- common <- ui; lone (in ui/) stands alone; missing is listed but has no file.
class ResourceManagerTest : public AssetsTest {
protected:
    // The manifest names bundles without their folder: the file lies at ui/lone.qab but is listed,
    // and later counted, as lone.qab. Files and manifest must be in place before
    // InitializeManifest reads the list.
    void SetUp() override {
        AssetsTest::SetUp();
        WriteManifest({{"base.qab", {}},
                       {"common.qab", {"base.qab"}},
                       {"ui.qab", {"common.qab"}},
                       {"lone.qab", {}},
                       {"missing.qab", {}}});
        WriteBundle("base.qab", {{"b", "base text"}});
        WriteBundle("common.qab", {{"c", "common text"}});
        WriteBundle("ui.qab", {{"u", "ui text"}});
        WriteBundle("ui/lone.qab", {{"a", "alpha"}, {"z", "zeta"}});
        InitializeManifest();
    }
};

TEST_F(ResourceManagerTest, FreshLoadCountsEveryRequestServed) {
    std::vector<std::vector<std::string>> hostCalls;
    std::vector<std::vector<std::string>> luaCalls;
    // Two requests in one frame under different spellings of the same bundle: one open, count 2.
    res->LoadTextAssets("ui/Lone", {"a", "nope", "z"},
                        [&](const AssetList& l) { hostCalls.push_back(Texts(l)); });
    res->LoadTextAssets("UI/lone.qab", {"z"}, Recorder(luaCalls));
    // No frame has run yet, so both requests are waiting in the list and the bundle is not held,
    // which the count shows as -1.
    EXPECT_EQ(Count("lone.qab"), -1) << "the load waits for the file";
    ASSERT_TRUE(RunUntil([&] { return !luaCalls.empty(); }));
    // The asset "nope" does not exist. It takes an empty entry between the other two and does not
    // make the request fail.
    EXPECT_EQ(hostCalls, (std::vector<std::vector<std::string>>{{"alpha", "-", "zeta"}}));
    EXPECT_EQ(luaCalls, (std::vector<std::vector<std::string>>{{"zeta"}}));
    EXPECT_EQ(Count("lone.qab"), 2);
    // A loaded bundle is served at once and adds 1.
    res->LoadTextAssets("ui/lone", {"a"}, Recorder(luaCalls));
    // Checked without running a frame: for a loaded bundle the callback runs inside the call.
    EXPECT_EQ(luaCalls.size(), 2u);
    EXPECT_EQ(Count("lone.qab"), 3);
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST_F(ResourceManagerTest, DependenciesLoadFirstAndUnloadAfter) {
    // Loading ui pulls in common, and common pulls in base. In the second case the earlier request
    // leaves common and base at 1 each, ui's load raises both to 2, and unloading ui brings them
    // back to 1.
    const struct {
        const char* name;
        bool commonFirst;  // common loaded by an earlier request
        int baseCount, commonCount;
        int baseAfter, commonAfter;  // once ui is unloaded
    } cases[] = {
        // base: 1 for its fresh load, 1 from common's own dependency list; both go with ui.
        {"fresh", false, 2, 1, -1, -1},
        // The earlier holders keep theirs: ui's 1 on each is given back.
        {"dependency already loaded", true, 2, 2, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.commonFirst) {
            bool done = false;
            res->LoadTextAssets("common", {"c"}, [&](const AssetList&) { done = true; });
            ASSERT_TRUE(RunUntil([&] { return done; }));
        }
        bool depsReady = false;
        std::vector<std::string> texts;
        res->LoadTextAssets("ui", {"u"}, [&](const AssetList& l) {
            // The counts are read inside the callback. Read after the wait, they would not show
            // whether the dependencies were there before the asset was delivered.
            depsReady = Count("base.qab") > 0 && Count("common.qab") > 0;
            texts = Texts(l);
        });
        ASSERT_TRUE(RunUntil([&] { return !texts.empty(); }));
        EXPECT_TRUE(depsReady);
        EXPECT_EQ(texts, std::vector<std::string>{"ui text"});
        EXPECT_EQ(Count("ui.qab"), 1);
        EXPECT_EQ(Count("base.qab"), c.baseCount);
        EXPECT_EQ(Count("common.qab"), c.commonCount);

        // Lowers ui's count by 1, from 1 to 0, which drops the bundle and passes the release on to
        // its dependencies. The third argument leaves loaded objects alive.
        res->UnloadAssetBundle("ui", std::string(kDefaultManifest), false, 1);
        EXPECT_EQ(Count("ui.qab"), -1);
        EXPECT_EQ(Count("common.qab"), c.commonAfter);
        EXPECT_EQ(Count("base.qab"), c.baseAfter);
        // Looks at the open bundles of the platform and not at the manager's counts, so a bundle
        // forgotten but left open would be noticed.
        EXPECT_FALSE(bundle::AssetBundle::FindOpen("ui.qab"));
        // Clears all that this case still holds, so the next one starts from unloaded bundles.
        res->UnloadAll(true);
    }
}

TEST_F(ResourceManagerTest, UnloadKeepsCountedAndRequestedBundles) {
    std::vector<std::vector<std::string>> luaCalls;
    // Two requests in one frame share one load and leave a count of 2, which the first unload
    // below needs.
    res->LoadTextAssets("ui/lone", {"a"}, Recorder(luaCalls));
    res->LoadTextAssets("ui/lone", {"z"}, Recorder(luaCalls));
    ASSERT_TRUE(RunUntil([&] { return luaCalls.size() == 2; }));
    res->UnloadAssetBundle("ui/lone", std::string(kDefaultManifest), false, 1);
    EXPECT_EQ(Count("lone.qab"), 1) << "count 2 lowered by 1 stays loaded";

    // While a request list exists (the routine serves it), even a count below 0 keeps the bundle.
    res->UnloadAll(false);
    bool stayed = false;
    res->LoadTextAssets("ui/lone", {"a"}, [&](const AssetList&) {
        // Runs while the first of two queued requests is being served. The count stands at 1, and
        // 1 - 5 = -4 would normally drop the bundle; then the second request would find nothing to
        // read from.
        res->UnloadAssetBundle("ui/lone", std::string(kDefaultManifest), false, 5);
        stayed = Count("lone.qab") == -4;
    });
    res->LoadTextAssets("ui/lone", {"z"}, Recorder(luaCalls));
    // Two calls were recorded at the start of the test, so the third entry is the one from this
    // load.
    ASSERT_TRUE(RunUntil([&] { return luaCalls.size() == 3; }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(luaCalls.back(), std::vector<std::string>{"zeta"}) << "the next request still finds it";

    // Unloading with its objects destroys what was loaded; without, they outlive the bundle.
    for (const bool thorough : {false, true}) {
        SCOPED_TRACE(thorough);
        // The step before left the count below 0 or the bundle unloaded; clearing everything makes
        // each pass load the bundle anew with a count of 1.
        res->UnloadAll(false);
        AssetList kept;
        // Copying the list copies handles and not the objects, so the entry can turn false when
        // the unload destroys the asset.
        res->LoadTextAssets("ui/lone", {"a"}, [&](const AssetList& l) { kept = l; });
        ASSERT_TRUE(RunUntil([&] { return !kept.empty(); }));
        res->UnloadAssetBundle("ui/lone", std::string(kDefaultManifest), thorough, 1);
        EXPECT_EQ(Count("lone.qab"), -1);
        EXPECT_EQ(bool(kept[0]), !thorough);
    }
}

TEST_F(ResourceManagerTest, AssetAndBundleRequestsShareOneList) {
    // The request that comes first starts the routine, and this routine serves whatever is added
    // to the list meanwhile. The order of two otherwise equal requests thus decides the final
    // count and what the asset request receives.
    const struct {
        const char* name;
        bool bundleFirst;
        int count;  // an asset routine counts every request; a bundle routine keeps the fresh load's 1
    } cases[] = {{"asset routine serves both", false, 2}, {"bundle routine serves both", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the bundle loaded by the first, be served at
        // once and never share a list.
        res->UnloadAll(false);
        std::vector<std::vector<std::string>> assetCalls, bundleCalls;
        platform::Handle<bundle::AssetBundle> delivered;
        auto assetRequest = [&] { res->LoadTextAssets("ui/lone", {"a"}, Recorder(assetCalls)); };
        auto bundleRequest = [&] {
            res->LoadAssetBundle(
                "ui/lone", [&](platform::Handle<bundle::AssetBundle> b) { delivered = b; },
                Recorder(bundleCalls));
        };
        if (c.bundleFirst) {
            bundleRequest();
            assetRequest();
        } else {
            assetRequest();
            bundleRequest();
        }
        ASSERT_TRUE(RunUntil([&] { return assetCalls.size() == 1 && bundleCalls.size() == 1; }));
        EXPECT_EQ(bundleCalls[0], std::vector<std::string>{})
            << "a bundle request's function gets an empty list";
        // A bundle routine loads no assets, so an asset request in its list is called back with an
        // empty list and not with "alpha".
        EXPECT_EQ(assetCalls[0],
                  c.bundleFirst ? std::vector<std::string>{} : std::vector<std::string>{"alpha"});
        EXPECT_EQ(Count("lone.qab"), c.count);
        // Checked for this order alone; when the asset routine serves the list, nothing is claimed
        // about the bundle callback.
        if (c.bundleFirst) {
            EXPECT_TRUE(delivered) << "the bundle routine hands over the bundle";
        }
    }
}

TEST_F(ResourceManagerTest, LoadFailuresDropTheRequestsAndTellLua) {
    // The event text splits the path into file and folder: "ui/missing" becomes "missing.qab at
    // ui/", and "absent" has an empty folder. In the third case the bundle's file exists, and the
    // load fails because no manifest called Other was read.
    const struct {
        const char* name;
        const char* path;
        const char* manifest;
        const char* where;
    } cases[] = {
        {"listed without a file", "ui/missing", "StreamingAssets", "missing.qab at ui/"},
        {"unknown to the manifest", "absent", "StreamingAssets", "absent.qab at "},
        {"manifest not initialised", "ui/lone", "Other", "lone.qab at ui/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lua->calls.clear();
        log.Clear();
        int called = 0;
        for (int round = 0; round < 2; ++round) {  // the second round finds nothing left in a stuck state
            // Events from the first round are still listed, so the second round waits for the
            // count to rise above its value at the start.
            const std::size_t before = Events().size();
            res->LoadTextAssets(
                c.path, {"a"}, [&](const AssetList&) { ++called; }, c.manifest);
            // The second request joins the first one's list, so dropping the list has to drop
            // both; neither callback may run.
            res->LoadTextAssets(
                c.path, {"a"}, [&](const AssetList&) { ++called; }, c.manifest);
            ASSERT_TRUE(RunUntil([&] { return Events().size() > before; }));
        }
        // Leaves room for a callback that might follow the event, before the zero is checked.
        engine.Frames(3);
        EXPECT_EQ(called, 0);
        const auto events = Events();
        const std::pair<std::string, std::string> expected{"OnLoadAssetError", c.where};
        for (const auto& e : events) EXPECT_EQ(e, expected);
        // The number of events is not fixed here; what must hold is that each has its own log line
        // with the same text.
        EXPECT_EQ(log.Count(LogType::Error, std::string("OnLoadAsset--->>>") + c.where), int(events.size()));
    }
    // A bundle request reports the name only and raises no event.
    lua->calls.clear();
    bool called = false;
    // The empty braces pass a Lua function that refers to nothing, so the host callback is the one
    // that could be called.
    res->LoadAssetBundle("absent", [&](platform::Handle<bundle::AssetBundle>) { called = true; }, {});
    // Neither a callback nor an event marks the end of this failure, so a fixed number of frames
    // is run in place of a wait for a condition.
    engine.Frames(5);
    EXPECT_FALSE(called);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(log.Count(LogType::Error, "OnLoadAsset--->>>absent.qab"), 1);
}

TEST_F(ResourceManagerTest, UnloadBundleForgetsEveryDependency) {
    // After loading ui the counts are ui 1, common 1 and base 2. With the dependency lists
    // forgotten, unloading ui removes ui alone and leaves the others at 1 and 2, where an ordinary
    // unload would have taken all three away.
    const struct {
        const char* name;
        const char* target;
        bool answer;
    } cases[] = {{"held bundle", "ui.qab", true}, {"bundle not held", "nothere.qab", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dependencies stay loaded after a case, so the counts would start too high for the
        // next one without this.
        res->UnloadAll(false);
        bool done = false;
        res->LoadTextAssets("ui", {"u"}, [&](const AssetList&) { done = true; });
        ASSERT_TRUE(RunUntil([&] { return done; }));
        // The answer tells whether the named bundle was held. The false for an unknown name does
        // not mean that nothing happened, as the counts below show.
        EXPECT_EQ(res->UnloadBundle(c.target), c.answer);
        // Dependencies are forgotten either way: unloading ui no longer releases them.
        res->UnloadAssetBundle("ui", std::string(kDefaultManifest), false, 1);
        EXPECT_EQ(Count("ui.qab"), -1);
        EXPECT_EQ(Count("common.qab"), 1);
        EXPECT_EQ(Count("base.qab"), 2);
    }
}

TEST_F(ResourceManagerTest, ManifestLifecycle) {
    EXPECT_EQ(Count("StreamingAssets"), -1) << "the manifest bundle is let go once read";
    bool again = false;
    // The callback runs inside the call, so the flag can be checked without a frame.
    res->Initialize(std::string(kDefaultManifest), [&] { again = true; });
    EXPECT_TRUE(again) << "a known manifest answers at once";

    // Script bundles unload with UnloadLuaBundle; UnloadMainfest forgets the manifest, so ordinary bundles
    // cannot load until it is read again.
    WriteBundle("lua/lua_logic.qab", {{"Main.lua.bytes", "return 1"}});
    platform::Handle<bundle::AssetBundle> scripts;
    res->LoadAssetBundle("lua/lua_logic", [&](platform::Handle<bundle::AssetBundle> b) { scripts = b; }, {});
    ASSERT_TRUE(RunUntil([&] { return bool(scripts); }));
    // Shows that the bundle is open and readable, so the handle turning false below is due to
    // UnloadLuaBundle.
    ASSERT_TRUE(scripts->Load<bundle::TextAsset>("Main.lua.bytes", bundle::AssetType::TextAsset));
    res->UnloadLuaBundle();
    EXPECT_FALSE(scripts);
    res->UnloadMainfest();
    // There is no callback to wait for, so the error in the log is the sole sign that the load was
    // refused.
    res->LoadTextAssets("ui/lone", {"a"}, nullptr);
    engine.Frames(3);
    EXPECT_EQ(log.Count(LogType::Error, "OnLoadAsset--->>>lone.qab"), 1);
    // Reading the manifest again is enough to make the same request work, so the refusal left no
    // stuck state for lone.qab.
    InitializeManifest();
    std::vector<std::vector<std::string>> calls;
    res->LoadTextAssets("ui/lone", {"a"}, Recorder(calls));
    ASSERT_TRUE(RunUntil([&] { return !calls.empty(); }));
}

TEST_F(ResourceManagerTest, UIPrefabGoesUnderItsParent) {
    WriteBundle(
        "ui/panels.qab",
        {{"Panel", R"({"version": 1, "root": {"name": "Panel", "rect": {"anchoredPosition": [5, 7]}}})"}},
        bundle::AssetType::Template);
    WriteManifest({{"panels.qab", {}}});
    // SetUp has already read a manifest, and a known one is answered without reading. It has to be
    // forgotten first, or the list just written would not be seen and panels.qab would stay
    // unknown.
    res->UnloadMainfest();
    InitializeManifest();
    auto* parent = platform::SceneObject::Create("Root");
    std::vector<platform::Object*> copies;
    auto onCopy = platform::lua::Function(
        platform::reflect::Callable::Of([&](std::span<const Value> args) -> platform::reflect::Result<Value> {
            copies.push_back(args.empty() ? nullptr : args[0].AsObject());
            return Value();
        }));
    // Both requests name the same bundle in one frame. The one for the missing template logs its
    // name and calls nothing, so a single copy is expected for two requests.
    res->LoadUIPrefab("ui/panels", "Panel", parent, {}, onCopy);
    res->LoadUIPrefab("ui/panels", "Nope", parent, {}, onCopy);
    ASSERT_TRUE(RunUntil([&] { return !copies.empty(); }));
    engine.Frames(2);
    ASSERT_EQ(copies.size(), 1u) << "a missing template calls nothing";
    ASSERT_EQ(parent->ChildCount(), 1);
    // The function receives the copy placed under the parent, the same object and not a second
    // one.
    EXPECT_EQ(copies[0], parent->Child(0));
    auto* rect = parent->Child(0)->GetComponent<platform::ui::UiElement>();
    ASSERT_TRUE(rect);
    // The template places the panel at (5, 7); under the parent the copy's position has been set
    // to (0, 0).
    EXPECT_EQ(rect->AnchoredPosition(), (platform::Vector2{0, 0}));
    EXPECT_EQ(log.Count(LogType::Error, "Nope"), 1);

    // Without a parent the template itself is handed over.
    copies.clear();
    // The bundle is loaded by now, so the function is called before LoadUIPrefab returns and no
    // frame is needed.
    res->LoadUIPrefab("ui/panels", "Panel", onCopy);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(dynamic_cast<bundle::Template*>(copies[0]));
}

// Requests for atlases nobody loaded are heard once the manager started, logged, and left unanswered; once
// the manager is gone nobody hears them.
TEST_F(ResourceManagerTest, AtlasRequestsAreLoggedAndNotAnswered) {
    // The log goes to a file in this test, so the folder for persistent data is created before
    // writing is switched on.
    std::filesystem::create_directories(platform::Application::PersistentDataPath());
    LogWriter::Reset();
    LogWriter::SkipWrite = false;
    bool supplied = false;
    const auto supply = [&supplied](platform::Handle<platform::ui::SpriteAtlas>) { supplied = true; };
    // The manager begins to listen when it starts, which takes a frame; a request made earlier
    // would not be heard.
    engine.Frames(1);
    platform::ui::SpriteAtlas::RequestAtlas("icons", supply);
    // From here on the fixture's pointer to the manager must not be used. The request that follows
    // is made with the same callback, so only the listener has changed.
    platform::Destroy(res);
    platform::ui::SpriteAtlas::RequestAtlas("after", supply);
    const std::string text = Util::GetFileText(LogWriter::CurrentLogPath());
    EXPECT_NE(text.find("onAtlasRequested: icons"), std::string::npos) << text;
    EXPECT_EQ(text.find("onAtlasRequested: after"), std::string::npos);
    EXPECT_FALSE(supplied);
    LogWriter::Reset();
    // The switch is global to the program, so file writing is turned off again for the tests that
    // follow.
    LogWriter::SkipWrite = true;
}

TEST_F(ResourceManagerTest, ScriptTablesReachTheBehaviourBridge) {
    WriteBundle("ui/panels.qab", {{"Panel", R"({"version": 1, "root": {"name": "Panel"}})"}},
                bundle::AssetType::Template);
    WriteManifest({{"panels.qab", {}}});
    res->UnloadMainfest();
    InitializeManifest();
    // Registration comes before BindClasses so that the script can call the manager's methods.
    platform::reflect::Register<ResourceManager>();
    platform::lua::State lua;
    lua.BindClasses();
    // Both calls ask for the same panel. The first passes a table and the second nil in its place,
    // so the difference between the two children comes from that argument.
    ASSERT_TRUE(lua.DoString(R"(
        panel = {name = 'shop'}
        function Open(res, parent)
            res:LoadUIPrefab('ui/panels', 'Panel', parent, panel, function(copy) opened = copy end)
            res:LoadUIPrefab('ui/panels', 'Panel', parent, nil, function(copy) plain = copy end, 'StreamingAssets', true)
        end)"));
    auto* parent = platform::SceneObject::Create("Root");
    const Value args[] = {Value(res), Value(parent)};
    const auto opened = lua.CallFunction("Open", args);
    // Two failures are told apart: an empty optional means there is no function called Open, while
    // a present but false result carries the error text of a failed call.
    ASSERT_TRUE(opened && *opened) << (opened && !*opened ? opened->Failure().Text() : "missing");
    // The script's callbacks set globals that are read later; the children under the parent show
    // from the C++ side that both copies were made.
    ASSERT_TRUE(RunUntil([&] { return parent->ChildCount() == 2; }));
    // Only the call with a table gets a bridge, holding the script's own table.
    const auto attached = parent->Child(0)->GetComponents<LuaBehaviour>();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_TRUE(parent->Child(1)->GetComponents<LuaBehaviour>().empty());
    EXPECT_FALSE(attached[0]->resumeUpdateEnable);
    // The table is changed after the bridge was attached. Seeing the new name through the bridge
    // proves that it refers to the script's table and did not copy it.
    ASSERT_TRUE(lua.DoString("panel.name = 'bank'"));
    EXPECT_EQ(attached[0]->luaTable.Get("name"), Value("bank"));
    // Globals are fields of _G, so this reads the variable set by the script's callback and
    // compares it with the first child.
    EXPECT_EQ(lua.GetTable("_G").Get("opened"), Value(parent->Child(0)));
}

}  // namespace
}  // namespace Corvix::test

namespace Corvix::test {
namespace {

TEST_F(ResourceManagerTest, ScriptsReachEveryForm) {
    const auto& info = platform::reflect::Register<ResourceManager>();
    // Scripts pick a form by their arguments, so every overload must be registered. Adding or
    // removing one in the manager changes the number expected here.
    const struct {
        const char* method;
        std::size_t overloads;
    } cases[] = {{"LoadPrefab", 3}, {"LoadUIPrefab", 2}, {"LoadTextAssets", 2}, {"UnloadMainfest", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const auto* method = info.FindMethod(c.method);
        ASSERT_TRUE(method);
        EXPECT_EQ(method->overloads.size(), c.overloads);
    }
    // A single name with a delegate takes the single-asset form, with the default manifest.
    std::vector<std::string> names;
    const auto delegate =
        platform::reflect::Callable::Of([&](std::span<const Value> args) -> platform::reflect::Result<Value> {
            // Records the length of the list and not its content. An argument that is no list
            // records nothing, so the wait below would run out and fail the test.
            if (const auto* list = args.empty() ? nullptr : args[0].As<Value::List>())
                names.push_back(std::to_string(list->size()));
            return Value();
        });
    // The asset is given as one string and not as a list, and no manifest name follows. The call
    // has to be matched to the single-asset form by these types, and the delegate then gets a list
    // of length 1.
    const Value args[] = {Value("ui/lone"), Value("a"), Value(delegate)};
    ASSERT_TRUE(info.Call(res, "LoadPrefab", args));
    ASSERT_TRUE(RunUntil([&] { return !names.empty(); }));
    EXPECT_EQ(names, std::vector<std::string>{"1"});
    const Value unload[] = {Value("nothere")};
    // The answer has two layers: the call itself must succeed, and the value inside it is the
    // false that UnloadBundle returns for a bundle it does not hold.
    const auto answer = info.Call(res, "UnloadBundle", unload);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.Get(), Value(false));
}

}  // namespace
}  // namespace Corvix::test

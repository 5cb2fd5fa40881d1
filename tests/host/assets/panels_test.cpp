/*
 * Creates panels, looks up and copies child objects, and exercises two kinds of pool. The panel
 * tests write a template bundle, read the manifest, then request panels and pump frames until a
 * recording callback has the result; what the manager holds is read back through GetPanel and the
 * behaviour bridge. The child and pool tests need no bundles and work on a small tree built in
 * memory, with the captured log showing which misuse was reported. Several tests run a sequence on
 * one object, so their expected counts depend on the steps before.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/assets/object_pool.h"
#include "host/assets/panel_manager.h"
#include "host/assets/ui_interface.h"
#include "host/script/lua_behaviour.h"
#include "platform/ui/element.h"
#include "tests/host/assets/assets_fixture.h"

namespace Corvix::test {
namespace {

namespace bundle = platform::bundle;
using platform::LogType;
using platform::SceneObject;
using platform::reflect::Value;

// Builds the smallest template document: Doc("ShopRoot") gives {"version": 1, "root": {"name":
// "ShopRoot"}}. The name is pasted in unescaped, so it must not contain quotes or backslashes. The
// root names differ from the asset names on purpose of the checks, which expect a panel to carry
// the asset's name.
std::string Doc(const std::string& rootName) {
    return R"({"version": 1, "root": {"name": ")" + rootName + R"("}})";
}

class PanelManagerTest : public AssetsTest {
protected:
    // The base fixture comes first because the panel manager is attached to the game object found
    // by name. The bundle and the manifest that lists it must be written before InitializeManifest
    // reads them.
    void SetUp() override {
        AssetsTest::SetUp();
        panels = platform::SceneObject::Find(ManagerName::Game)->AddComponent<PanelManager>();
        AppFacade::Instance()->AddManager(ManagerName::Panel, panels);
        WriteBundle("shop.qab", {{"ShopPanel", Doc("ShopRoot")}, {"ShopPanelBig", Doc("BigRoot")}},
                    bundle::AssetType::Template);
        WriteManifest({{"shop.qab", {}}});
        InitializeManifest();
        root = SceneObject::Create("Canvas");
    }
    // A Lua-style callback that records the panel it receives.
    platform::lua::Function Recorder() {
        return platform::lua::Function(platform::reflect::Callable::Of(
            [this](std::span<const Value> args) -> platform::reflect::Result<Value> {
                // A call without arguments, or with something that is no scene object, is recorded
                // as null, so the size of the list is the number of calls.
                received.push_back(args.empty() ? nullptr : dynamic_cast<SceneObject*>(args[0].AsObject()));
                return Value();
            }));
    }

    PanelManager* panels = nullptr;
    SceneObject* root = nullptr;
    std::vector<SceneObject*> received;
};

using Uses = std::map<std::string, std::int32_t, std::less<>>;
// The bundle uses held by the one behaviour bridge on `panel`; nothing unless it has exactly one.
std::optional<Uses> BridgeUses(SceneObject* panel) {
    // Two bridges would mean the panel was set up twice; that gives nullopt, which compares
    // unequal to any expected map.
    const auto bridges = panel->GetComponents<LuaBehaviour>();
    if (bridges.size() != 1) return std::nullopt;
    return bridges[0]->dict_abNames;
}

TEST_F(PanelManagerTest, CreatesOnceClosesAndCreatesAgain) {
    panels->CreatePanel("Shop", root, {}, Recorder());
    // Comes before any frame has run, while the first request is still loading.
    panels->CreatePanel("Shop", root, {}, Recorder());
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    // The wait ends at the first callback, so a few more frames give a wrong second one the chance
    // to show up.
    engine.Frames(3);
    ASSERT_EQ(received.size(), 1u) << "the second request in the same frame gets no callback";
    SceneObject* first = received[0];
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name(), "ShopPanel");
    EXPECT_EQ(first->Parent(), root);
    EXPECT_EQ(first->Layer(), platform::kUiLayer);
    EXPECT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(panels->GetPanel("Shop"), first);
    // The bridge notes one use of shop.qab and the manager counts one, so the dropped second
    // request has not raised either number.
    EXPECT_EQ(BridgeUses(first), (Uses{{"shop.qab", 1}}));
    EXPECT_EQ(Count("shop.qab"), 1);

    // A panel that exists already is not made again.
    panels->CreatePanel("Shop", root, {}, Recorder());
    engine.Frames(3);
    EXPECT_EQ(received.size(), 1u);

    // The handle is taken while the panel is alive, because the raw pointer cannot tell afterwards
    // whether its object is gone. It turns false as soon as the panel is destroyed, and ClosePanel
    // does that without waiting for a frame.
    const platform::Handle<SceneObject> firstHandle(first);
    panels->ClosePanel("Shop");
    EXPECT_FALSE(firstHandle);
    EXPECT_EQ(panels->GetPanel("Shop"), nullptr);
    panels->CreatePanel("Shop", root, {}, Recorder());
    // The list still holds the closed panel at index 0, so the new one is awaited as the second
    // entry.
    ASSERT_TRUE(RunUntil([&] { return received.size() == 2; }));
    ASSERT_TRUE(received[1]);
    EXPECT_TRUE(received[1]->IsAlive());
    EXPECT_EQ(panels->GetPanel("Shop"), received[1]);

    panels->ClearPanels();
    EXPECT_FALSE(platform::Handle<SceneObject>(received[1]));
    EXPECT_EQ(panels->GetPanel("Shop"), nullptr);
}

TEST_F(PanelManagerTest, SuffixPicksTheAssetAndTheName) {
    // The asset name is the panel name, "Panel" and the suffix: Shop and Big give ShopPanelBig,
    // taken from the same shop.qab. The lookup key stays plain "Shop", as the last check shows.
    panels->CreatePanel("Shop", root, {}, Recorder(), "Big");
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    ASSERT_TRUE(received[0]);
    EXPECT_EQ(received[0]->Name(), "ShopPanelBig");
    EXPECT_EQ(panels->GetPanel("Shop"), received[0]);
}

TEST_F(PanelManagerTest, DownloadReusesTheChildInTheScene) {
    // The child must already bear the name the manager would give, DownloadPanel. No bundle for it
    // is written in this test, so a callback can come only from reusing the child.
    SceneObject* existing = SceneObject::Create("DownloadPanel", root);
    panels->CreatePanel("Download", root, {}, Recorder());
    ASSERT_EQ(received.size(), 1u) << "no load is needed";
    EXPECT_EQ(received[0], existing);
    EXPECT_EQ(root->ChildCount(), 1);
    EXPECT_EQ(panels->GetPanel("Download"), existing);
    // The bridge records a use of download.qab although nothing was loaded, just as it would for a
    // loaded panel.
    EXPECT_EQ(BridgeUses(existing), (Uses{{"download.qab", 1}}));
}

// Neither mail.qab nor a manifest entry for it exists. The second request, five frames after the
// first, gets no callback either, and no half-made object is left under the root.
TEST_F(PanelManagerTest, MissingTemplateStaysLoading) {
    panels->CreatePanel("Mail", root, {}, Recorder());
    engine.Frames(5);
    panels->CreatePanel("Mail", root, {}, Recorder());
    engine.Frames(5);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(panels->GetPanel("Mail"), nullptr);
}

// --- child lookup

class UIInterfaceTest : public Corvix::test::EngineTest {
protected:
    // Builds List with Row0, active and holding Leaf, and Row1, inactive. The template Item is
    // inactive and outside the list, so a copy that comes out active under the list must have been
    // changed by the code under test.
    void SetUp() override {
        parent = SceneObject::Create("List");
        parent->SetLayer(platform::kUiLayer);
        SceneObject::Create("Row0", parent);
        SceneObject::Create("Row1", parent)->SetActive(false);
        SceneObject::Create("Leaf", parent->Child(0))->AddComponent<platform::ui::UiElement>();
        prefab = SceneObject::Create("Item");
        prefab->SetActive(false);
    }
    SceneObject* parent = nullptr;
    SceneObject* prefab = nullptr;
};

TEST_F(UIInterfaceTest, FindAndGetReportWhatIsMissing) {
    EXPECT_EQ(UIInterface::FindChild(parent, 1), parent->Child(1));
    EXPECT_EQ(UIInterface::FindChild(parent, "Row0/Leaf"), parent->Child(0)->Child(0));
    EXPECT_TRUE(UIInterface::GetChild<platform::ui::UiElement>(parent, "Row0/Leaf"));
    // Confirms that successful lookups log nothing, before the misses below are counted by their
    // text.
    EXPECT_EQ(log.Count(LogType::Error), 0);

    EXPECT_EQ(UIInterface::FindChild(parent, 7), nullptr);
    EXPECT_EQ(log.Count(LogType::Error, "Can't find child by index :7"), 1);
    EXPECT_EQ(UIInterface::FindChild(nullptr, "Row0"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error, "Can't find child by name: Row0"), 1);
    EXPECT_EQ(UIInterface::GetChild<platform::ui::UiElement>(parent, "Row9"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error, "Can't get correct Component by name: Row9"), 1);
    // Present but without that component: nothing, and no error.
    EXPECT_EQ(UIInterface::GetChild<platform::ui::UiElement>(parent, "Row0"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error, "Can't get correct Component by name: Row0"), 0);

    // With a template given, a missing name is no error: a copy is made, named, activated and
    // moved to the parent's layer. The parent got the UI layer in SetUp so that this can be seen.
    SceneObject* made = UIInterface::FindChild(parent, "Row2", prefab);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Name(), "Row2");
    EXPECT_EQ(made->Parent(), parent);
    EXPECT_TRUE(made->IsActiveSelf());
    EXPECT_EQ(made->Layer(), platform::kUiLayer);
    EXPECT_FALSE(prefab->IsActiveSelf()) << "the template stays as it was";
}

TEST_F(UIInterfaceTest, AddChildMtpReusesOrCreates) {
    // All cases work on one parent, so the child counts build up: 2, 2, then 3 and 4. An index of
    // 9 with three children does not leave a gap; the copy becomes the fourth child.
    const struct {
        const char* name;
        int index;
        const char* expected;
        int childCount;
    } cases[] = {
        {"existing active child", 0, "Row0", 2},
        {"existing inactive child is activated", 1, "Row1", 2},
        {"index equal to the count creates", 2, "New", 3},
        {"index beyond the count creates", 9, "New", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* child = UIInterface::AddChildMtp(parent, c.index, prefab, "New");
        ASSERT_TRUE(child);
        EXPECT_EQ(child->Name(), c.expected);
        EXPECT_TRUE(child->IsActiveSelf());
        EXPECT_EQ(child->Parent(), parent);
        EXPECT_EQ(parent->ChildCount(), c.childCount);
    }
    // A template matters only when a copy has to be made: index 0 exists and is returned, while
    // index 10 yields null and leaves the count at 4.
    EXPECT_EQ(UIInterface::AddChildMtp(parent, 0, nullptr, "New"), parent->Child(0)) << "no template needed";
    EXPECT_EQ(UIInterface::AddChildMtp(parent, 10, nullptr, "New"), nullptr) << "nothing to copy";
    EXPECT_EQ(parent->ChildCount(), 4);
}

TEST_F(UIInterfaceTest, HideSpareChildFromStart) {
    // Rows from the start index on are hidden and those before it keep their state: start 1 leaves
    // Row0 active and hides Row1 and Row2. A start of 3 is past the end and hides nothing without
    // an error, but -1 is reported and changes nothing.
    const struct {
        const char* name;
        int start;
        std::vector<bool> active;  // of Row0, Row1, Row2 afterwards
        int errors;
    } cases[] = {
        {"from the first", 0, {false, false, false}, 0}, {"from the middle", 1, {true, false, false}, 0},
        {"at the last", 2, {true, true, false}, 0},      {"beyond the last", 3, {true, true, true}, 0},
        {"negative", -1, {true, true, true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // Every case gets a new list, since rows hidden by one case would stay hidden for the
        // next.
        SceneObject* list = SceneObject::Create("Rows");
        for (const char* row : {"Row0", "Row1", "Row2"}) SceneObject::Create(row, list);
        UIInterface::HideSpareChild(list, c.start);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Child(i)->IsActiveSelf(), c.active[i]) << i;
        EXPECT_EQ(log.Count(LogType::Error), c.errors);
    }
}

// --- pools

TEST_F(UIInterfaceTest, ObjectPoolReportsMisuse) {
    std::vector<std::string> calls;
    int a = 0, b = 0;
    ObjectPool<int*> pool([&](int* const& e) { calls.push_back(e == &a ? "get a" : "get b"); },
                          [&](int* const& e) { calls.push_back(e == &a ? "release a" : "release b"); });
    // The total is set by hand because the pool creates nothing itself. The active count is the
    // total less the inactive ones: 3 - 3 = 0 after the three releases and 3 - 0 = 3 once all are
    // taken.
    pool.countAll = 3;

    // An empty pool answers with nullopt and an error, and runs no get callback: the recorded
    // calls begin with "release a".
    EXPECT_EQ(pool.Get(), std::nullopt);
    EXPECT_EQ(log.Count(LogType::Error, kPoolEmpty), 1);

    pool.Release(&a);
    pool.Release(&b);
    pool.Release(&b);
    EXPECT_EQ(log.Count(LogType::Error, kPoolReleasedTwice), 1);
    EXPECT_EQ(pool.countInactive(), 3) << "a double release is reported, not refused";
    EXPECT_EQ(pool.countActive(), 0);
    // The entry released last comes out first. The releases a, b, b therefore return as b, b, a,
    // and the double release hands out b twice.
    EXPECT_EQ(pool.Get(), &b);
    EXPECT_EQ(pool.Get(), &b);
    EXPECT_EQ(pool.Get(), &a);
    EXPECT_EQ(pool.countActive(), 3);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"release a", "release b", "release b", "get b", "get b", "get a"}));
}

TEST_F(UIInterfaceTest, SceneObjectPoolNeverGrows) {
    SceneObject* poolRoot = SceneObject::Create("Pool");
    // The pool starts with two objects and is given 5 as its maximum, yet the third request below
    // returns null.
    SceneObjectPool pool("coins", prefab, 2, 5, poolRoot);
    ASSERT_EQ(poolRoot->ChildCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(poolRoot->Child(i)->IsActiveSelf());

    SceneObject* first = pool.NextAvailableObject();
    SceneObject* second = pool.NextAvailableObject();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsActiveSelf());
    EXPECT_EQ(pool.NextAvailableObject(), nullptr);
    EXPECT_EQ(log.Count(LogType::Warning, "No object available & cannot grow pool: coins"), 1);

    // Moved away from the pool's root so that a refused return, which leaves it here, can be told
    // from an accepted one, which moves it back and deactivates it.
    first->SetParent(parent);
    pool.ReturnObjectToPool("gems", first);
    EXPECT_EQ(log.Count(LogType::Error, "Trying to add object to incorrect pool coins "), 1);
    EXPECT_EQ(first->Parent(), parent);
    pool.ReturnObjectToPool("coins", first);
    EXPECT_EQ(first->Parent(), poolRoot);
    EXPECT_FALSE(first->IsActiveSelf());

    // The second object is still handed out, so the destroyed one is all the pool could offer, and
    // the request has to come back empty.
    platform::Destroy(first);
    EXPECT_EQ(pool.NextAvailableObject(), nullptr) << "a pooled object destroyed meanwhile is skipped";
}

}  // namespace
}  // namespace Corvix::test

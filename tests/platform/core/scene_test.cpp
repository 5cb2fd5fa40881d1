/*
 * Checks the object tree and the components on it: parents and sibling order, searches,
 * activation, cloning and scene loads. The tests build small trees with SceneObject::Create,
 * change them and read the result back through the public calls; where the order of hooks matters,
 * Recorder components write each hook into the fixture's journal. Destroyed objects drop out of
 * counts and searches at once, without a frame being stepped. Cloning needs a ComponentCloner
 * registered beforehand, and each test that registers one takes it out again after the clone.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "tests/platform/core/recorder.h"
#include "tests/support/engine_fixture.h"

namespace platform {
namespace {

using core_test::Journal;
using core_test::Recorder;
// Recorders write into `journal`, which outlives the engine's shutdown.
class SceneTree : public Corvix::test::EngineTest {
protected:
    Journal journal;
};

std::vector<std::string> ChildNames(const SceneObject* o) {
    std::vector<std::string> names;
    // Child() gives null past the end, so the loop stays within ChildCount() because it reads a
    // name from each result.
    for (int i = 0; i < o->ChildCount(); ++i) names.push_back(o->Child(i)->Name());
    return names;
}

TEST_F(SceneTree, ParentsSiblingsAndPaths) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* a = SceneObject::Create("a", root);
    SceneObject* b = SceneObject::Create("b", root);
    SceneObject* c = SceneObject::Create("c", root);
    SceneObject* deep = SceneObject::Create("deep", SceneObject::Create("mid", a));

    c->SetAsFirstSibling();
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "a", "b"}));
    c->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c"}));
    // The index counts after the object is taken out: [a, b, c] without a is [b, c], and putting a
    // in at 1 gives [b, a, c].
    a->SetSiblingIndex(1);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(a->SiblingIndex(), 1);

    const struct {
        const char* path;
        SceneObject* expected;
    } paths[] = {{"a/mid/deep", deep}, {"a", a}, {"", root}, {"a/missing", nullptr}, {"mid", nullptr}};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        // A path is followed one child level at a time from the starting object. "mid" therefore
        // finds nothing, as it is a grandchild, and the empty path gives the starting object
        // itself.
        EXPECT_EQ(root->FindChild(p.path), p.expected);
    }

    // `deep` lies below `a`, so this move would close a loop in the tree; it is refused with
    // false, as is making an object its own parent.
    EXPECT_FALSE(a->SetParent(deep));  // under itself
    EXPECT_FALSE(root->SetParent(root));
    EXPECT_TRUE(deep->SetParent(nullptr));
    EXPECT_EQ(deep->Parent(), nullptr);
    EXPECT_EQ(deep->Root(), deep);
    EXPECT_TRUE(b->SetParent(deep));
    // The order was b, a, c before b moved away, so the remaining two keep their places relative
    // to each other.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(deep->Child(0), b);
    EXPECT_EQ(deep->Child(1), nullptr);
}

// Siblings taken out one after another (destroyed, moved away) leave the others in order, whatever reads
// or moves come between the removals.
TEST_F(SceneTree, SiblingsKeepTheirOrderAcrossRemovals) {
    SceneObject* root = SceneObject::Create("root");
    // Holds the children in creation order, so kids[4] is e throughout, however the tree itself is
    // rearranged.
    std::vector<SceneObject*> kids;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) kids.push_back(SceneObject::Create(name, root));
    SceneObject* elsewhere = SceneObject::Create("elsewhere");

    Destroy(kids[1]);
    Destroy(kids[3]);
    EXPECT_EQ(root->ChildCount(), 4);  // at once, before any read
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "c", "e", "f"}));
    // With b and d gone the order is a, c, e, f, which moves e from index 4 to 2.
    EXPECT_EQ(kids[4]->SiblingIndex(), 2);
    Destroy(kids[0]);
    // Destroying a left c, e, f; f now goes to the front, so a reorder directly after a removal
    // has to work on the live siblings only.
    kids[5]->SetAsFirstSibling();
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"f", "c", "e"}));
    EXPECT_TRUE(kids[2]->SetParent(elsewhere));
    Destroy(kids[5]);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"e"}));
    EXPECT_EQ(ChildNames(elsewhere), (std::vector<std::string>{"c"}));
    EXPECT_EQ(kids[4]->SiblingIndex(), 0);

    // Roots behave the same: Find walks the live ones in order.
    std::vector<SceneObject*> roots;
    for (const char* name : {"r1", "r2", "r3"}) roots.push_back(SceneObject::Create(name));
    Destroy(roots[0]);
    Destroy(roots[1]);
    EXPECT_EQ(SceneObject::Find("r3"), roots[2]);
    EXPECT_EQ(SceneObject::Find("r1"), nullptr);
    EXPECT_EQ(roots[2]->SiblingIndex(), 2);  // after root and elsewhere
    // Stepping a frame after the removals must not disturb the remaining children either.
    engine.Frames(1);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"e"}));
}

TEST_F(SceneTree, ReparentingRunsActivationHooks) {
    SceneObject* inactive = SceneObject::Create("inactive");
    inactive->SetActive(false);
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<Recorder>(&journal, "");
    o->SetParent(inactive);
    o->SetParent(nullptr);
    // Moving under an inactive parent disables the component and moving out enables it again,
    // though `o` itself was never switched off. Create runs only once, and no start appears
    // because no frame is stepped. The empty label leaves the hook names without a prefix.
    EXPECT_EQ(journal, (Journal{"create", "enable", "disable", "enable"}));
}

TEST_F(SceneTree, FindSkipsInactiveAndDestroyed) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* hidden = SceneObject::Create("hidden", root);
    SceneObject* target = SceneObject::Create("target", root);
    // Has the same name as `target` and sits under the first child, so Find has to pass over it to
    // return the right object.
    SceneObject::Create("target", hidden);  // inactive through its parent
    hidden->SetActive(false);
    target->SetTag("Player");
    EXPECT_EQ(SceneObject::Find("target"), target);
    EXPECT_EQ(SceneObject::FindWithTag("Player"), target);
    EXPECT_EQ(SceneObject::Find("hidden"), nullptr);
    Destroy(target);
    EXPECT_EQ(SceneObject::Find("target"), nullptr);
    EXPECT_EQ(SceneObject::FindWithTag("Player"), nullptr);
    EXPECT_EQ(root->FindChild("hidden/target")->Name(), "target");  // child paths see inactive objects
}

TEST_F(SceneTree, Layers) {
    const struct {
        int layer;
        std::string_view name;
    } cases[] = {{0, "Default"}, {5, "UI"}, {2, "Ignore Raycast"}, {3, ""}, {31, ""}, {32, ""}, {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(LayerToName(c.layer), c.name);
        // Layers without a name cannot be mapped back: 3, 31, 32 and -1 all give an empty name,
        // and looking up the empty name gives -1.
        if (!c.name.empty()) {
            EXPECT_EQ(NameToLayer(c.name), c.layer);
        }
    }
    EXPECT_EQ(NameToLayer("nope"), -1);
    EXPECT_EQ(NameToLayer(""), -1);
    SceneObject* o = SceneObject::Create("o");
    o->SetLayer(kUiLayer);
    o->SetLayer(40);  // ignored
    EXPECT_EQ(o->Layer(), kUiLayer);
}

TEST_F(SceneTree, ComponentQueries) {
    struct Marker : Component {};
    struct Other : Component {};
    SceneObject* root = SceneObject::Create("root");
    SceneObject* off = SceneObject::Create("off", root);
    off->SetActive(false);
    auto* hiddenMarker = off->AddComponent<Marker>();
    SceneObject* on = SceneObject::Create("on", root);
    auto* marker = on->AddComponent<Marker>();
    auto* second = on->AddComponent<Marker>();
    // GetComponent looks at the object itself only, so the markers on the children do not count.
    EXPECT_EQ(root->GetComponent<Marker>(), nullptr);
    // `off` comes first but is inactive, so the search passes it and finds the marker on `on`.
    // With `true`, in the next check, inactive objects are included and the earlier one wins.
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), marker);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(true), hiddenMarker);
    EXPECT_EQ(root->GetComponentInChildren<Other>(true), nullptr);
    EXPECT_EQ(on->GetComponents<Marker>(), (std::vector<Marker*>{marker, second}));
    Destroy(marker);
    EXPECT_EQ(on->GetComponents<Marker>(), (std::vector<Marker*>{second}));
}

// A component holding a reference, and a cloner that knows it, as the reflection layer would provide.
struct Pointer : Component {
    // Typed as Object so that it can refer to a scene object or to a component; the clone test
    // uses both.
    Handle<Object> target;
    int value = 0;
};

// Copies Pointer components in two passes. Copy duplicates the fields, so a new component still
// refers to objects in the original tree. Remap then replaces those references using a map from
// each original to its copy, which can be complete only once the whole tree has been copied.
class PointerCloner : public ComponentCloner {
public:
    Component* Copy(const Component& source, SceneObject& target) override {
        const auto* p = dynamic_cast<const Pointer*>(&source);
        // Null tells Clone that this type cannot be copied; the component is then left out of the
        // copy and a warning is logged.
        if (!p) return nullptr;
        auto* copy = target.AddComponent<Pointer>();
        copy->target = p->target;
        copy->value = p->value;
        return copy;
    }
    void Remap(Component& copy, const std::unordered_map<const Object*, Object*>& map) override {
        // The cast is unchecked and relies on Remap being given only components that Copy
        // returned, which are Pointers.
        auto& p = static_cast<Pointer&>(copy);
        // A target that is not in the map lies outside the cloned tree, so the copy goes on
        // sharing it with the original.
        if (auto it = map.find(p.target.Get()); it != map.end()) p.target = it->second;
    }
};

TEST_F(SceneTree, CloneCopiesTheTreeAndRepointsInnerReferences) {
    struct Uncopyable : Component {};
    PointerCloner cloner;
    SetComponentCloner(&cloner);
    SceneObject* outside = SceneObject::Create("outside");
    SceneObject* original = SceneObject::Create("panel");
    SceneObject* label = SceneObject::Create("label", original);
    SceneObject* hidden = SceneObject::Create("hidden", original);
    hidden->SetActive(false);
    hidden->SetLayer(kUiLayer);
    hidden->SetTag("Secret");
    auto* toChild = original->AddComponent<Pointer>();
    toChild->target = label;
    toChild->value = 7;
    auto* toComponent = label->AddComponent<Pointer>();
    // Points up from the child to a component on its parent, while `toChild` points down. Together
    // they check that references are remapped in both directions and for components as well as
    // objects.
    toComponent->target = toChild;
    label->AddComponent<Pointer>()->target = outside;
    label->AddComponent<Uncopyable>()->SetEnabled(false);
    hidden->AddComponent<Pointer>()->SetEnabled(false);

    SceneObject* copy = Clone(*original, outside);
    // The cloner is a local that was registered by address, so it has to be unregistered before it
    // goes out of scope. Doing it before the ASSERT covers the early return as well.
    SetComponentCloner(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), outside);
    EXPECT_EQ(copy->Name(), "panel");
    EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"label", "hidden"}));
    // Children are copied in order, so index 0 is the label and index 1 the hidden object.
    SceneObject* copyLabel = copy->Child(0);
    SceneObject* copyHidden = copy->Child(1);
    EXPECT_FALSE(copyHidden->IsActiveSelf());
    EXPECT_EQ(copyHidden->Layer(), kUiLayer);
    EXPECT_EQ(copyHidden->Tag(), "Secret");
    EXPECT_FALSE(copyHidden->GetComponent<Pointer>()->IsEnabled());

    auto* copyToChild = copy->GetComponent<Pointer>();
    EXPECT_EQ(copyToChild->value, 7);
    EXPECT_EQ(copyToChild->target.Get(), copyLabel);
    const auto labelPointers = copyLabel->GetComponents<Pointer>();
    ASSERT_EQ(labelPointers.size(), 2u);
    EXPECT_EQ(labelPointers[0]->target.Get(), copyToChild);
    EXPECT_EQ(labelPointers[1]->target.Get(), outside);  // outside the tree: unchanged
    EXPECT_EQ(copyLabel->GetComponent<Uncopyable>(), nullptr);
    EXPECT_EQ(log.Count(LogType::Warning, "cannot be copied"), 1);
    EXPECT_EQ(toChild->target.Get(), label);  // the original is untouched
}

TEST_F(SceneTree, CloneRunsHooksOnlyOnceTheCopyIsComplete) {
    struct Cloner : ComponentCloner {
        Journal* journal;
        Component* Copy(const Component&, SceneObject& target) override {
            // During a clone, adding a component does not run its hooks yet; the journal checked
            // below shows "copied a" ahead of "a:create".
            auto* r = target.AddComponent<Recorder>(journal, target.Name());
            journal->push_back("copied " + target.Name());
            return r;
        }
        void Remap(Component&, const std::unordered_map<const Object*, Object*>&) override {
            journal->push_back("remap");
        }
    } cloner;
    cloner.journal = &journal;
    SetComponentCloner(&cloner);
    SceneObject* original = SceneObject::Create("a");
    SceneObject::Create("b", original);
    original->AddComponent<Recorder>(&journal, "a");
    original->Child(0)->AddComponent<Recorder>(&journal, "b");
    // Drops the create and enable lines of the originals, so the journal holds only what the clone
    // causes.
    journal.clear();
    Clone(*original, nullptr);
    SetComponentCloner(nullptr);
    // The steps come in three groups: both components are copied, both are remapped, and only then
    // do the hooks run, parent before child. A hook can therefore rely on its references already
    // pointing into the copy.
    EXPECT_EQ(journal, (Journal{"copied a", "copied b", "remap", "remap", "a:create", "a:enable", "b:create",
                                "b:enable"}));
}

TEST_F(SceneTree, SceneLoads) {
    // Registering only stores the function; it builds the scene's objects when the scene is
    // loaded.
    engine->RegisterScene(1,
                          [&] { SceneObject::Create("level")->AddComponent<Recorder>(&journal, "level"); });
    engine->RegisterScene(2, [&] { SceneObject::Create("overlay"); });
    SceneObject* keeper = SceneObject::Create("keeper");
    SceneObject* keptChild = SceneObject::Create("kept child", keeper);
    keptChild->MarkSurviveSceneLoad();  // marks its root
    // Held through a handle because the object is destroyed by the load below, after which a plain
    // pointer could not be asked about it.
    Handle<SceneObject> doomed = SceneObject::Create("doomed");
    engine.Frames(3, 0.5);
    // Three frames of 0.5 s; the load below sets this clock back to 0.
    EXPECT_DOUBLE_EQ(Time::TimeSinceSceneLoad(), 1.5);

    // Without the second argument a load replaces what is there: `doomed` and scene 0 go, while
    // the keeper stays because its root was marked.
    EXPECT_TRUE(engine->LoadScene(1));
    EXPECT_DOUBLE_EQ(Time::TimeSinceSceneLoad(), 0);
    EXPECT_TRUE(doomed.IsEmptyOrDestroyed());
    EXPECT_EQ(SceneObject::Find("keeper"), keeper);
    EXPECT_FALSE(engine->IsSceneLoaded(0));
    EXPECT_TRUE(engine->IsSceneLoaded(1));
    EXPECT_EQ(engine->ActiveScene(), 1);

    // Passing true adds the scene beside the loaded ones, so `level` is still found afterwards.
    // The two refused loads that follow leave both scenes in place.
    EXPECT_TRUE(engine->LoadScene(2, true));
    EXPECT_FALSE(engine->LoadScene(2, true));  // already loaded
    EXPECT_FALSE(engine->LoadScene(9));        // not registered
    EXPECT_NE(SceneObject::Find("overlay"), nullptr);
    EXPECT_TRUE(engine->UnloadScene(2));
    EXPECT_FALSE(engine->UnloadScene(2));
    EXPECT_EQ(SceneObject::Find("overlay"), nullptr);
    EXPECT_NE(SceneObject::Find("level"), nullptr);

    EXPECT_TRUE(engine->UnloadScene(1));
    EXPECT_EQ(SceneObject::Find("level"), nullptr);
    // The keeper outlives the unload of scene 1 too, as it was not created by that scene.
    EXPECT_EQ(SceneObject::Find("keeper"), keeper);
    // No start or update appears because no frame is stepped after the scene is loaded.
    EXPECT_EQ(journal, (Journal{"level:create", "level:enable", "level:disable", "level:destroy"}));
}

}  // namespace
}  // namespace platform

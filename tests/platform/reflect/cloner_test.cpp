/*
 * Clones a small object tree and checks what the component cloner copies, what it skips and where
 * references in the copy lead. The fixture registers the sample classes and installs the cloner
 * before the test, then removes it afterwards. The tree mixes references to its own members with
 * references to an object outside it, because the two must be treated differently.
 */
#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/reflect/reflect.h"
#include "tests/platform/reflect/sample_classes.h"
#include "tests/support/engine_fixture.h"

namespace platform::reflect {
namespace {

using sample::FancyGauge;
using sample::Gauge;

// Not registered: the cloner cannot copy it.
class Unbound : public Component {};

class ReflectionClonerTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        sample::RegisterClasses();
        InstallComponentCloner();
    }
    // The cloner is a global setting, so it is cleared to keep it from acting in later tests.
    void TearDown() override { SetComponentCloner(nullptr); }
};

TEST_F(ReflectionClonerTest, CopiesFieldsAndRepointsReferencesInsideTheTree) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* child = SceneObject::Create("child", root);
    // Has no parent and so is not part of the cloned tree.
    SceneObject* outside = SceneObject::Create("outside");
    Gauge* a = root->AddComponent<Gauge>();
    root->AddComponent<Unbound>();
    Gauge* b = child->AddComponent<Gauge>();
    FancyGauge* fancy = child->AddComponent<FancyGauge>();
    Gauge* far = outside->AddComponent<Gauge>();

    a->count = 11;
    a->label = "copied";
    a->numbers = {1, 2};
    a->mode = sample::Mode::Slow;
    a->SetWidth(99);  // behind a property: not copied
    a->transform = [](int x) { return x + 1; };
    a->peer = b;
    a->target = child;
    // One entry for each outcome: a component in the tree, one outside it, the owner itself, and
    // null.
    a->watched = {b, far, a, nullptr};
    a->SetEnabled(false);
    b->peer = far;
    fancy->partner = a;
    fancy->stars = 4;

    SceneObject* copy = Clone(*root);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->ChildCount(), 1);
    SceneObject* childCopy = copy->Child(0);
    // Components keep the order in which they were added, so they can be picked by index once the
    // sizes have been asserted.
    const auto rootComponents = copy->ComponentsSnapshot();
    ASSERT_EQ(rootComponents.size(), 1u);  // the unbound component is skipped
    EXPECT_EQ(log.Count(LogType::Warning, "cannot be copied"), 1);
    auto* ca = dynamic_cast<Gauge*>(rootComponents[0]);
    const auto childComponents = childCopy->ComponentsSnapshot();
    ASSERT_EQ(childComponents.size(), 2u);
    auto* cb = dynamic_cast<Gauge*>(childComponents[0]);
    auto* cfancy = dynamic_cast<FancyGauge*>(childComponents[1]);
    // A cast to the wrong class gives null, so this guards the dereferences below.
    ASSERT_TRUE(ca && cb && cfancy);
    EXPECT_NE(ca, a);

    EXPECT_EQ(ca->count, 11);
    EXPECT_EQ(ca->label, "copied");
    EXPECT_EQ(ca->numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(ca->mode, sample::Mode::Slow);
    // 10 is the width of a fresh gauge; the 99 set on the original stayed behind.
    EXPECT_EQ(ca->Width(), 10);
    ASSERT_TRUE(ca->transform);
    // The copied function still works: 1 + 1 is 2.
    EXPECT_EQ(ca->transform(1), 2);
    EXPECT_FALSE(ca->IsEnabled());
    EXPECT_EQ(cfancy->stars, 4);

    // Inside the tree: re-pointed to the copies (also inside lists); outside: kept.
    EXPECT_EQ(ca->peer, cb);
    EXPECT_EQ(ca->target.Get(), childCopy);
    ASSERT_EQ(ca->watched.size(), 4u);
    EXPECT_EQ(ca->watched[0].Get(), cb);
    EXPECT_EQ(ca->watched[1].Get(), far);
    EXPECT_EQ(ca->watched[2].Get(), ca);
    EXPECT_EQ(ca->watched[3].Get(), nullptr);
    // References to the outside object are kept in the child's copy as well as in the root's.
    EXPECT_EQ(cb->peer, far);
    EXPECT_EQ(cfancy->partner, ca);  // an inherited class's own reference field

    // The original is untouched.
    EXPECT_EQ(a->peer, b);
    // Re-pointing must happen in the copy alone, so the source's list still refers to the source.
    EXPECT_EQ(a->watched[2].Get(), a);
    EXPECT_EQ(fancy->partner, a);
}

}  // namespace
}  // namespace platform::reflect

/*
 * Checks that handles stop giving out a target once it is marked dead, even before its memory is
 * freed, and that two live objects have different ids.
 */
#include "platform/core/object.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class Thing : public Object {
public:
    // Lets a test mark the object dead without freeing it, so the two steps can be checked apart.
    void Kill() { MarkDead(); }
};

TEST(Handle, ReportsDestroyedTargets) {
    Handle<Thing> empty;
    EXPECT_TRUE(empty.IsEmptyOrDestroyed());

    auto thing = std::make_unique<Thing>();
    Handle<Thing> h(thing.get());
    Handle<Object> base = h;
    EXPECT_EQ(h.Get(), thing.get());
    EXPECT_TRUE(base == h.Cast<Object>());

    thing->Kill();  // dead while its memory is still held
    EXPECT_TRUE(h.IsEmptyOrDestroyed());
    EXPECT_EQ(base.Get(), nullptr);

    thing.reset();
    // The handle now outlives the memory, so it has to answer without reading the object.
    EXPECT_TRUE(h.IsEmptyOrDestroyed());
}

TEST(Object, IdsAreUnique) {
    Thing a, b;
    EXPECT_NE(a.Id(), b.Id());
}

}  // namespace
}  // namespace platform

/*
 * Opens and destroys panels in turn and checks that just the newest surviving one is active.
 * Destroyed panels keep their map entry as an empty handle, which Shown skips.
 */
#include "host/widgets/input/independent_control.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::SceneObject;

class IndependentControlTest : public Corvix::test::EngineTest {
protected:
    void Open(const std::string& name) {
        panels[name] = SceneObject::Create(name);
        panels[name]->AddComponent<IndependentControl>();
    }
    // The names of the active panels, in name order.
    std::string Shown() const {
        // Two active panels would give both names, as in "BC", so a match with one letter also
        // proves the others hidden.
        std::string shown;
        for (const auto& [name, panel] : panels)
            if (panel && panel->IsActiveSelf()) shown += name;
        return shown;
    }

    std::map<std::string, platform::Handle<SceneObject>> panels;
};

TEST_F(IndependentControlTest, OnlyTheNewestPanelShows) {
    for (const char* name : {"A", "B", "C"}) Open(name);
    engine.Frames(1);
    EXPECT_EQ(Shown(), "C");
    platform::Destroy(panels["C"].Get());
    // No frame runs between the destruction and this check, so the panel before it has to come
    // back at once.
    EXPECT_EQ(Shown(), "B");
    platform::Destroy(panels["A"].Get());  // a hidden one leaving changes nothing
    EXPECT_EQ(Shown(), "B");
    Open("D");
    engine.Frames(1);
    EXPECT_EQ(Shown(), "D");
    platform::Destroy(panels["D"].Get());
    // B was hidden again by D, and with A gone it is the only panel left.
    EXPECT_EQ(Shown(), "B");
}

}  // namespace

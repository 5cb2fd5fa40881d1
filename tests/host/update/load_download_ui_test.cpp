/*
 * Runs one frame with a LoadDownloadUI in the scene and looks at what landed under its parent: a
 * copy of the first template, or nothing when the template list is empty.
 */
#include "host/update/load_download_ui.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace Corvix {
namespace {

using platform::SceneObject;

class LoadDownloadUITest : public Corvix::test::EngineTest {};

TEST_F(LoadDownloadUITest, PlacesACopyOfTheFirstTemplateOnItsFirstFrame) {
    auto* first = SceneObject::Create("Loading");
    SceneObject::Create("Bar", first);
    auto* second = SceneObject::Create("Other");
    auto* parent = SceneObject::Create("Canvas");
    auto* loader = SceneObject::Create("Start")->AddComponent<LoadDownloadUI>();
    loader->templates = {first, second};
    loader->parent = parent;
    // AddComponent alone places nothing, which leaves time to set the fields before the first
    // frame does the work.
    EXPECT_EQ(parent->ChildCount(), 0);

    engine.Frames(1);
    SceneObject* panel = parent->FindChild(LoadDownloadUI::kPanelName);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel, first);
    EXPECT_NE(panel->FindChild("Bar"), nullptr);
    // One child in all: the second template got no panel.
    EXPECT_EQ(parent->ChildCount(), 1);
}

TEST_F(LoadDownloadUITest, AnEmptyListIsReportedAndPlacesNothing) {
    auto* parent = SceneObject::Create("Canvas");
    SceneObject::Create("Start")->AddComponent<LoadDownloadUI>()->parent = parent;
    engine.Frames(1);
    EXPECT_EQ(parent->ChildCount(), 0);
}

}  // namespace
}  // namespace Corvix

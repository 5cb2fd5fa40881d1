#pragma once
// WrapScroll lists built from a UI template on an overlay canvas with an event system, with their items
// instantiated from an item template and added the way scripts add them.
//
// Layout: the list is `size` large, its centre `at` from the screen centre; each item is as large as the
// list, so the current item covers it. Items are named "item0", "item1", ... in the order added.

#include <string>
#include <string_view>

#include "host/widgets/scroll/wrap_scroll.h"
#include "platform/core/scene_object.h"
#include "platform/math/math.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/touch_script.h"

namespace Corvix::test {

struct ListOptions {
    bool horizontal = true;
    bool wrap = true;
    int items = 10;
    bool clickItems = false;  // each item carries a ClickPointer bound to the list
    platform::Vector2 size{300, 200};
    platform::Vector2 at{0, 0};
    std::string name = "List";
};

// Registers the UI and widget classes and adds an event system and an overlay canvas; answers the canvas.
platform::SceneObject* MakeWidgetCanvas();
// The tree of a template document (JSON) instantiated under `parent`; nullptr, failing the test, when the
// document does not parse or build. `name` names the template in error texts.
platform::SceneObject* BuildTemplate(const std::string& document, std::string_view name,
                                     platform::SceneObject* parent);
// A vector as template data: "[x, y]".
std::string TemplateVector(platform::Vector2 v);
// An item instantiated from the item template under `canvas`, not yet added to any list.
platform::SceneObject* MakeListItem(platform::SceneObject* canvas, const ListOptions& options,
                                    const std::string& name);
// The list under `canvas`, with its items added and arranged; it starts in the next frame.
WrapScroll* MakeList(platform::SceneObject* canvas, const ListOptions& options);

// The screen point of the list's centre.
platform::Vector2 ListCentre(const WrapScroll& list);
// The item names in the list's current order, comma-separated.
std::string ItemOrder(const WrapScroll& list);
// The names of the active items in the list's current order, comma-separated.
std::string ShownItems(const WrapScroll& list);
// The content's local position along the list's axis.
float ContentAlong(const WrapScroll& list);

class ScrollListTest : public EngineTest {
protected:
    void SetUp() override { canvas = MakeWidgetCanvas(); }

    // The list after one frame (it has started), on its first item with the others hidden, as scripts
    // leave a list they have filled.
    WrapScroll* MakeList(const ListOptions& options);

    // Runs frames of `step` until the list's scroll request (made between frames) has ended; the seconds
    // its tweens ran, to within a step (-1 when it had not ended after `limit` frames).
    double SettleSeconds(const WrapScroll& list, double step = 0.01, int limit = 2000);

    platform::SceneObject* canvas = nullptr;
    TouchScript touch{engine};
};

}  // namespace Corvix::test

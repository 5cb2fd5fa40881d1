#pragma once
// Light scroll views and variable-size lists built from UI templates on an overlay canvas, with a journal
// of the callbacks they make.
//
// Layout: the view is `viewport` large, centred `at` from its parent's centre, and its content starts at
// the viewport's start: a vertical content hangs from the viewport's top (stretched across its width), a
// horizontal one grows right from its left edge (stretched across its height). Item templates anchor and
// pivot at the content's start the same way, so an item at anchored (0, -s) or (s, 0) begins s units in.

#include <memory>
#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/touch_script.h"

namespace litetest {

struct ViewOptions {
    std::string cls = "LiteScroll";  // the view component's class
    bool vertical = true;
    platform::Vector2 viewport{300, 200};
    float contentLength = 1200;  // along the axis
    platform::Vector2 at{0, 0};
    std::string name = "View";
    std::string fields = "";  // more fields of the view component, as template data: R"("boundsLock": true)"
    platform::SceneObject* parent = nullptr;  // the canvas when null
};

class LiteScrollTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override;

    // The view's component (of the class the options name) as T; it starts in the next frame.
    template <class T = LiteScroll>
    T* MakeView(const ViewOptions& options) {
        platform::SceneObject* root = Build(options);
        return root ? root->GetComponent<T>() : nullptr;
    }
    // An inactive item template under the canvas: a RecurWrapScrollItem of `size`, anchored for the axis.
    platform::SceneObject* MakeTemplate(const std::string& name, platform::Vector2 size,
                                        bool vertical = true);
    // A scroll bar beside the view: a track of `track` with a thumb, bound to the view as its sliderBar.
    LiteScrollSlider* AddSlider(LiteScroll& view, platform::Vector2 track);

    // A callback standing in for a Lua function: appends `name` and its arguments ("name(1,0)") to the
    // journal. The token lives as long as some copy of any of these functions.
    platform::lua::Function Note(std::string name);
    // The journal's entries whose text starts with `prefix`, comma-separated.
    std::string Notes(const std::string& prefix = "") const;

    // The screen point of the view's centre.
    static platform::Vector2 Centre(const LiteScroll& view);
    // The content position along the axis (anchored y for a vertical view, minus anchored x otherwise).
    static float Along(const LiteScroll& view);

    platform::SceneObject* canvas = nullptr;
    Corvix::test::TouchScript touch{engine};
    std::vector<std::string> journal;
    std::shared_ptr<int> token = std::make_shared<int>();

private:
    platform::SceneObject* Build(const ViewOptions& options);
};

}  // namespace litetest

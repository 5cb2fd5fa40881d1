#pragma once
// PageView: pages laid out end to end along one axis that move a whole page at a time. A flick moves to
// the neighbouring page, a slower release snaps to the page nearest the view (magnetic snap), and with
// enableWrap the pages wrap like a carousel: dragging past either end brings the page at the far end
// round to the near end. Lua hears which page becomes current.
//
// Layout (fixed when the view is created): the content and every page are pinned by their top-left
// corners (pivot and anchors (0, 1)); horizontal page i sits at anchored (sum of the widths before it, 0),
// vertical page i at (0, -sum of the heights before it), and page i fills the view when the content's
// anchored position is minus that.
//
// States: Idle; Scrolling (isScrolling) from an accepted begin-drag or page request until the page
// animation ends. Main thread only. Missing elements and requests for pages outside the list are ignored.

#include <vector>

#include "host/widgets/scroll/drag_interface.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/tween/tween.h"
#include "platform/ui/element.h"

class PageView : public DragInterface {
public:
    enum class WrapScrollType { Vertival = 0, Horizontal = 1 };

    // Seconds of a page animation started by a release or by default.
    static constexpr double fAutoScrollTime = 0.1;
    // Drag samples the release speed is measured over.
    static constexpr int NUMBER_OF_TOUCH_DELTA = 5;

    platform::Handle<platform::ui::UiElement> content;   // holds the pages
    platform::Handle<platform::ui::UiElement> viewport;  // the visible window; ClearItems fits its width
    WrapScrollType scrollType = WrapScrollType::Vertival;
    std::vector<platform::Handle<platform::ui::UiElement>> m_listElts;      // pages in wrapped order
    std::vector<platform::Handle<platform::ui::UiElement>> m_oriItemOrder;  // pages in the order given
    bool enableDrag = true;
    bool enableWrap = false;
    bool isScrolling = false;
    platform::Vector2 m_rectViewPort;  // own rectangle size, measured when created
    int m_nCurIndex = 0;               // current page's index in m_listElts
    std::vector<platform::Vector2>
        _touchMoveDelta;                 // the last NUMBER_OF_TOUCH_DELTA drag deltas, oldest first
    std::vector<float> _touchTimeDelta;  // seconds between those drag events
    float _prevTouchTimestamp = 0;       // game clock at the last drag event
    platform::Handle<platform::tween::Tween> _scrollTween;
    platform::lua::Function m_luaOnItemChanged;

    bool Scrolling() const { return isScrolling; }
    // The current page's index in the order the pages were given; 0 when it is not there.
    int PageIndex() const;
    int PageCount() const { return int(m_listElts.size()); }

    // With enableDrag: stops the page animation and enters Scrolling.
    void OnBeginDrag(platform::ui::PointerData& eventData) override;
    // With enableDrag: moves the content by the event's delta, wraps at the ends, records the sample.
    void OnDrag(platform::ui::PointerData& eventData) override;
    // With enableDrag: a release at 1000 units per second or more goes to the neighbouring page in the
    // direction of travel (when there is one); any other release snaps to the nearest page.
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    // Makes the element a child of the content (keeping its local placement), pins it by its top-left
    // corner and appends it to both orders. Lua lays the pages out with ArrageItems once it added them.
    void AddListItem(platform::ui::UiElement* rtElt);
    // Places the pages end to end along the axis and sizes the content to hold them.
    void ArrageItems();
    // Animates the content to a page (`index` counting in the order the pages were given) over `duration`
    // with the default easing, makes it current and tells the listener; Scrolling until it arrives.
    void ScrollToIndex(int index, float duration = float(fAutoScrollTime));
    // Destroys every page's object and forgets the pages; the content returns to the origin with the
    // viewport's width.
    void ClearItems();
    // Called with the target page's scene object at every page request, as it starts; replaces (and lets
    // go of) the previous listener.
    void SetItemsChangeListener(platform::lua::Function luaFunc);

    static void Describe(platform::reflect::ClassBuilder<PageView>& c);

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    bool IsHorizontal() const { return scrollType == WrapScrollType::Horizontal; }
    int AxisIndex() const { return IsHorizontal() ? 0 : 1; }
    static void Pin(platform::ui::UiElement& element);

    // Animates the content to page i of m_listElts over `duration` (the default easing), makes it
    // current and tells the listener; Scrolling until the animation ends.
    void scrollToIndex(int i, float duration);
    void StopScrollTween();
    // Brings the page at the far end round to the near end when the drag runs past an end.
    void Wrap(platform::Vector2 delta);
    // Moves the last page to the front / the first to the back; answers the moved page's length.
    float PopBottom();
    float PushCeil();
    void RecordSample(platform::Vector2 delta);
    // Along-axis speed over the recorded samples; 0 when they span no time or too long a time.
    float ReleaseSpeed() const;
    // The page whose top-left corner lies nearest the view's; the current page on ties.
    int NearestPage() const;
};

#pragma once
// ScrollPage: page snapping for the standard scroll view on the same object. The active children of the
// view's content are pages at evenly spaced normalized positions (0, 1/(n-1), ..., 1 along the axis);
// after a drag the view glides, step by fixed step, to the page the release chose: the nearest one, or
// its neighbour when the release speed would carry the view more than half a page past it.
//
// Without a scroll view on the object a release does nothing and MoveNext / MovePrevious answer -1.
// Main thread only.

#include <vector>

#include "host/widgets/scroll/drag_interface.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/lua/reference.h"
#include "platform/ui/scroll_view.h"

class ScrollPage : public DragInterface {
public:
    enum class Movement { Horizontal = 0, Vertical = 1 };

    platform::Handle<platform::ui::ScrollView> scrollRect;  // the view on this object, taken when created
    Movement moveMent = Movement::Horizontal;
    std::vector<float> pages;  // normalized positions along the axis, one per page
    int currentPageIndex = 0;
    float smooting = 4;  // each fixed step glides (step seconds × this) of the remaining way
    float targetNormalizedPosition = 0;
    platform::lua::Function OnPageChanged;  // (page count, new index) when a release changes the page
    bool isDrag = false;

    // Recounts the active children of the content; the positions change only when their number did
    // (and is not 0).
    void UpdatePages();
    // The next / previous page (clamped) becomes current and the target; OnPageChanged is not called.
    // Answers the new index; -1 without a scroll view. Without pages nothing changes.
    int MoveNext();
    int MovePrevious();
    // Recounts the pages and makes `page` (clamped) current; at the end of this frame the view jumps
    // there. Answers the index; without pages nothing changes.
    int LocatePage(int page);

    void OnBeginDrag(platform::ui::PointerData& eventData) override;
    // Chooses the page and stops the view's own movement; the fixed steps glide there.
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    static void Describe(platform::reflect::ClassBuilder<ScrollPage>& c);

protected:
    void OnCreate() override;
    void OnFixedUpdate() override;
    void OnDestroy() override;

private:
    int AxisIndex() const { return moveMent == Movement::Vertical ? 1 : 0; }
    int PageCountNow() const { return int(pages.size()); }
    float AxisPosition(platform::ui::ScrollView& view) const;
    void SetAxisPosition(platform::ui::ScrollView& view, float value) const;
    // Makes page `index` (clamped) current and its position the target; answers the index.
    int SetTargetPage(int index);
    platform::Routine JumpAtEndOfFrame(float position);

    platform::RoutineHandle jump_;  // the jump a LocatePage of this frame asked for
};

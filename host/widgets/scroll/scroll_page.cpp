/*
 * Snaps a scroll view to pages by steering its normalized position. UpdatePages derives the page
 * positions from the active children; a release, MoveNext or MovePrevious picks a page and sets
 * targetNormalizedPosition, and OnFixedUpdate eases the view towards that target while no drag is
 * running. LocatePage sets the same target but also jumps there at the end of the frame.
 */
#include "host/widgets/scroll/scroll_page.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/math/scalar.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

using platform::ui::PointerData;
using platform::ui::ScrollView;

void ScrollPage::OnCreate() {
    scrollRect = Owner()->GetComponent<ScrollView>();
}

void ScrollPage::OnDestroy() {
    OnPageChanged.Release();
}

float ScrollPage::AxisPosition(ScrollView& view) const {
    return AxisIndex() == 1 ? view.VerticalNormalizedPosition() : view.HorizontalNormalizedPosition();
}

void ScrollPage::SetAxisPosition(ScrollView& view, float value) const {
    if (AxisIndex() == 1)
        view.SetVerticalNormalizedPosition(value);
    else
        view.SetHorizontalNormalizedPosition(value);
}

void ScrollPage::UpdatePages() {
    const ScrollView* view = scrollRect.Get();
    const platform::ui::UiElement* content = view ? view->content.Get() : nullptr;
    if (!content) return;
    // Runs every fixed step: counted in place, without a snapshot of the children.
    const platform::SceneObject* parent = content->Owner();
    int n = 0;
    for (int i = 0; i < parent->ChildCount(); ++i)
        if (parent->Child(i)->IsActiveSelf()) ++n;
    // With no active child the previous positions are kept instead of being emptied.
    if (n == 0 || n == PageCountNow()) return;
    pages.assign(std::size_t(n), 0.0f);
    // Five pages give 0, 0.25, 0.5, 0.75, 1. A single page keeps 0, and the loop that would divide
    // by zero does not run.
    for (int i = 1; i < n; ++i) pages[std::size_t(i)] = float(i) / float(n - 1);
}

void ScrollPage::OnFixedUpdate() {
    UpdatePages();
    ScrollView* view = scrollRect.Get();
    if (!view || isDrag || PageCountNow() < 2) return;
    // A fraction of the remaining way, so the glide slows as it nears the page: 0.02 s × 4 covers
    // 8% per step.
    const float step = float(platform::Time::DeltaTime()) * smooting;
    SetAxisPosition(*view, platform::Lerp(AxisPosition(*view), targetNormalizedPosition, step));
}

void ScrollPage::OnBeginDrag(PointerData&) {
    isDrag = true;
}

void ScrollPage::OnEndDrag(PointerData&) {
    isDrag = false;
    ScrollView* view = scrollRect.Get();
    if (!view || pages.empty()) return;
    const int axis = AxisIndex();
    const int count = PageCountNow();
    // Where the view's inertia would carry it, in normalized units.
    const float v = view->Velocity()[axis];
    const platform::ui::UiElement* content = view->content.Get();
    const float length = content ? content->Size()[axis] : 0;
    const float r = std::pow(view->decelerationRate, float(platform::Time::UnscaledDeltaTime()));
    // The sign flips because content moving left has a negative speed while the normalized
    // position grows. With v = -900, length 2000 and r = 0.9 the shift is +0.25; a zero divisor
    // gives no shift.
    const float shift = r * length > 0 ? -0.5f * v / (r * length) : 0;
    const float p = AxisPosition(*view);

    int k = 0;
    for (int i = 1; i < count; ++i)
        if (std::abs(pages[std::size_t(i)] - p) < std::abs(pages[std::size_t(k)] - p)) k = i;
    // Speed counts only if the drag itself did not already reach another page. pages[1] equals the
    // page spacing, hence the count test. Of five pages, with page 1 current, p = 0.3 and shift
    // 0.25, the distance 0.55 - 0.25 = 0.3 exceeds 0.125 and page 2 is chosen.
    if (count >= 2 && k == currentPageIndex && v != 0 &&
        std::abs(p + shift - pages[std::size_t(k)]) > pages[1] * 0.5f)
        k = std::clamp(k + (v < 0 ? 1 : -1), 0, count - 1);
    if (k != currentPageIndex) {
        currentPageIndex = k;
        // The Lua function may destroy this component; the handle reveals that before a member is
        // touched again.
        const platform::Handle<ScrollPage> self(this);
        OnPageChanged.CallAndLog(count, k);
        if (!self) return;
    }
    targetNormalizedPosition = pages[std::size_t(k)];
    // Leftover inertia would pull against the glide.
    view->StopMovement();
}

int ScrollPage::SetTargetPage(int index) {
    // Needs at least one page, which the callers check: an empty list would give clamp an upper
    // bound below its lower one.
    currentPageIndex = std::clamp(index, 0, PageCountNow() - 1);
    targetNormalizedPosition = pages[std::size_t(currentPageIndex)];
    return currentPageIndex;
}

int ScrollPage::MoveNext() {
    if (!scrollRect) return -1;
    return pages.empty() ? currentPageIndex : SetTargetPage(currentPageIndex + 1);
}

int ScrollPage::MovePrevious() {
    if (!scrollRect) return -1;
    return pages.empty() ? currentPageIndex : SetTargetPage(currentPageIndex - 1);
}

int ScrollPage::LocatePage(int page) {
    // Pages added since the last fixed step can be located at once.
    UpdatePages();
    if (pages.empty()) return currentPageIndex;
    SetTargetPage(page);
    jump_.Stop();
    // The position is passed by value, so a later change of the target does not redirect this
    // jump.
    jump_ = StartRoutine(JumpAtEndOfFrame(targetNormalizedPosition));
    return currentPageIndex;
}

platform::Routine ScrollPage::JumpAtEndOfFrame(float position) {
    co_await platform::EndOfFrame{};
    if (ScrollView* view = scrollRect.Get()) SetAxisPosition(*view, position);
}

void ScrollPage::Describe(platform::reflect::ClassBuilder<ScrollPage>& c) {
    using Self = ScrollPage;
    c.Name("ScrollPage")
        .Base<DragInterface>()
        .Enum<Movement>("Movement", {{"Horizontal", Movement::Horizontal}, {"Vertical", Movement::Vertical}})
        .Field("scrollRect", &Self::scrollRect)
        .Field("moveMent", &Self::moveMent)
        .Field("pages", &Self::pages)
        .Field("currentPageIndex", &Self::currentPageIndex)
        .Field("smooting", &Self::smooting)
        .Field("targetNormalizedPosition", &Self::targetNormalizedPosition)
        .Field("OnPageChanged", &Self::OnPageChanged)
        .Field("isDrag", &Self::isDrag)
        .Method("UpdatePages", &Self::UpdatePages)
        .Method("MoveNext", &Self::MoveNext)
        .Method("MovePrevious", &Self::MovePrevious)
        .Method("LocatePage", &Self::LocatePage);
}

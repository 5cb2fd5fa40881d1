/*
 * Turns drags, button clicks and script requests into page changes between two page objects. Drags
 * pass through OnDrag and OnEndDrag, animated requests through TurnTo; both meet in Flip, whose
 * end callback swaps the two handles, stores pageIndex and reports it through SyncState.
 * enableDrag is the shared gate: it is cleared before a slide starts and set again by the slide's
 * callback, and InitPageScroll has to run first to open it. Lua can destroy the component inside
 * pageHandler, so FillPage's result decides whether members may still be touched.
 */
#include "host/widgets/scroll/recur_page_scroll.h"

#include <cmath>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"

using platform::Handle;
using platform::Vector2;
using platform::Vector3;
using platform::lua::Function;
using platform::ui::PointerData;
using platform::ui::PushButton;
using platform::ui::UiElement;

namespace {

// Seconds of a flip by button or by request.
constexpr float kFlipSeconds = 0.3f;
// Units a released page travels per second.
constexpr float kSlideSpeed = 2560;
// Drags that run further than this many widths from the press point are not followed.
constexpr float kDragReach = 1.5f;

void SetLocalX(UiElement* element, float x) {
    if (!element) return;
    Vector3 p = element->LocalPosition();
    p.x = x;
    element->SetLocalPosition(p);
}

Handle<platform::tween::Tween> LinearMoveX(UiElement* element, float x, float seconds) {
    Handle<platform::tween::Tween> tween = platform::tween::MoveLocalX(element, x, seconds);
    if (tween) tween->SetEase(platform::tween::Ease::Linear);
    return tween;
}

}  // namespace

// The buttons have to be assigned by now, since their listeners are added only here. The width is
// measured once, and the threshold, the slide distances and the back page's resting place derive
// from it: 1000 units give a threshold of 250.
void RecurPageScroll::OnCreate() {
    scrollRect = Owner()->GetComponent<UiElement>();
    if (const UiElement* own = scrollRect.Get()) width = own->Size().x;
    dragThreshold = width * 0.25f;
    prevListener_ = ListenTo(btnPrev, -1);
    nextListener_ = ListenTo(btnNext, +1);
}

void RecurPageScroll::OnDestroy() {
    for (const ButtonListener& l : {prevListener_, nextListener_})
        if (PushButton* b = l.button.Get()) b->onClick.RemoveListener(l.id);
    pageHandler.Release();
    UISyncFunc.Release();
}

RecurPageScroll::ButtonListener RecurPageScroll::ListenTo(const Handle<PushButton>& button, int dir) {
    PushButton* b = button.Get();
    if (!b) return {};
    const Handle<RecurPageScroll> self(this);
    return {button, b->onClick.AddListener([self, dir] {
                if (self && self->enableDrag) self->ScrollPage(dir);
            })};
}

bool RecurPageScroll::HasNeighbour(int dir) const {
    const int page = pageIndex + dir;
    return dir != 0 && page >= 1 && page <= pageCount;
}

// A missing page object counts as filled. The Handle is taken before the call because the handler
// may destroy this component; after false a caller must return without touching a member.
bool RecurPageScroll::FillPage(const Handle<UiElement>& page, int number) {
    const UiElement* e = page.Get();
    if (!e) return true;
    const Handle<RecurPageScroll> self(this);
    pageHandler.CallAndLog(e->Owner(), number);
    return bool(self);
}

// UISyncFunc runs last because Lua may destroy the component or ask for another page from it;
// callers do nothing after this call.
void RecurPageScroll::SyncState() {
    if (PushButton* b = btnPrev.Get()) b->Owner()->SetActive(pageIndex > 1);
    if (PushButton* b = btnNext.Get()) b->Owner()->SetActive(pageIndex < pageCount);
    UISyncFunc.CallAndLog(pageIndex);
}

void RecurPageScroll::InitPageScroll(Function handler, int totalPage, Function syncFunc) {
    if (totalPage < 2 || !handler) return;
    pageHandler.Release();
    pageHandler = std::move(handler);
    UISyncFunc.Release();
    UISyncFunc = std::move(syncFunc);
    pageCount = totalPage;
    UiElement* front = frontPage.Get();
    if (front) front->SetLocalPosition({});
    if (UiElement* back = backPage.Get())
        back->SetLocalPosition((front ? front->LocalPosition() : Vector3()) + Vector3(width, 0, 0));
    pageIndex = 1;
    // The gate opens only after both pages are filled, so on a first call page requests from
    // inside the handler are ignored.
    if (!FillPage(frontPage, 1) || !FillPage(backPage, 2)) return;
    enableDrag = true;
}

void RecurPageScroll::ScrollPage(int dir) {
    if (!enableDrag || !HasNeighbour(dir)) return;
    TurnTo(dir, pageIndex + dir);
}

void RecurPageScroll::ScrollToPage(int newIndex, bool anim) {
    if (newIndex <= 0 || newIndex > pageCount || !enableDrag) return;
    if (anim) {
        // Pages in between are not shown: going from 2 to 7 fills the back page with 7 and flips
        // it in from the right. Asking for the current page flips backwards to the same number.
        TurnTo(pageIndex < newIndex ? 1 : -1, newIndex);
        return;
    }
    const UiElement* front = frontPage.Get();
    const Vector3 at = front ? front->LocalPosition() : Vector3();
    if (UiElement* back = backPage.Get()) {
        // At either end the back page waits on the side that has a neighbour.
        if (newIndex < 2)
            back->SetLocalPosition(at + Vector3(width, 0, 0));
        else if (newIndex >= pageCount)
            back->SetLocalPosition(at - Vector3(width, 0, 0));
    }
    if (!FillPage(frontPage, newIndex)) return;
    pageIndex = newIndex;
    SyncState();
}

void RecurPageScroll::TurnTo(int dir, int newPage) {
    // Closed before the handler runs, so a page request from inside it cannot start a second flip.
    enableDrag = false;
    if (!FillPage(backPage, newPage)) return;
    if (UiElement* back = backPage.Get()) back->SetLocalPosition({width * float(dir), 0, 0});
    Flip(dir, newPage, kFlipSeconds);
}

void RecurPageScroll::Flip(int dir, int newPage, float seconds) {
    const Handle<RecurPageScroll> self(this);
    // For dir +1 the front page leaves to -width while the back page comes to 0. The swap
    // afterwards makes frontPage the visible object again, and the gate is open before SyncState,
    // so UISyncFunc may request the next page.
    Slide(-width * float(dir), 0.0f, seconds, [self, newPage] {
        if (!self) return;
        std::swap(self->frontPage, self->backPage);
        self->enableDrag = true;
        self->pageIndex = newPage;
        self->slideDir = 0;
        self->SyncState();
    });
}

void RecurPageScroll::Slide(float frontTo, std::optional<float> backTo, float seconds,
                            std::function<void()> done) {
    Handle<platform::tween::Sequence> sequence = platform::tween::NewSequence();
    if (!sequence) return;
    if (UiElement* front = frontPage.Get()) sequence->Append(LinearMoveX(front, frontTo, seconds));
    if (UiElement* back = backPage.Get(); back && backTo) sequence->Join(LinearMoveX(back, *backTo, seconds));
    sequence->AppendCallback(std::move(done));
}

std::optional<float> RecurPageScroll::DragOffset(const PointerData& eventData) const {
    const UiElement* own = scrollRect.Get();
    const platform::ui::Camera* camera = eventData.pressEventCamera.Get();
    Vector2 now, press;
    if (!platform::ui::ScreenPointToLocalPointInRectangle(own, eventData.position, camera, now) ||
        !platform::ui::ScreenPointToLocalPointInRectangle(own, eventData.pressPosition, camera, press))
        return std::nullopt;
    return now.x - press.x;
}

void RecurPageScroll::OnDrag(PointerData& eventData) {
    if (!enableDrag) return;
    const std::optional<float> a = DragOffset(eventData);
    if (!a || std::abs(*a) > kDragReach * width) return;
    // A finger moving right uncovers the previous page on the left.
    const int dir = *a > 0 ? -1 : 1;
    // The handler is called only when the direction changes, not on each drag event. slideDir
    // returns to 0 when the slide ends, so the next drag fills the back page afresh.
    if (dir != slideDir) {
        slideDir = dir;
        if (!FillPage(backPage, pageIndex + slideDir)) return;
    }
    SetLocalX(frontPage.Get(), *a);
    // With width 1000, a = 300 puts the front page at 300 and the previous page at 300 - 1000 =
    // -700, edge to edge.
    if (HasNeighbour(dir)) SetLocalX(backPage.Get(), *a + width * float(dir));
}

void RecurPageScroll::OnEndDrag(PointerData& eventData) {
    if (!enableDrag) return;
    const float a = std::abs(DragOffset(eventData).value_or(0));
    const float seconds = a / kSlideSpeed;
    enableDrag = false;
    // With width 1000, a release at 640 units passes the threshold of 250 and flips in 640 / 2560
    // = 0.25 s; at 200, or beyond 1500, the pages slide back instead.
    if (HasNeighbour(slideDir) && a >= dragThreshold && a <= kDragReach * width) {
        Flip(slideDir, pageIndex + slideDir, seconds);
        return;
    }
    const Handle<RecurPageScroll> self(this);
    const std::optional<float> backTo =
        HasNeighbour(slideDir) ? std::optional<float>(width * float(slideDir)) : std::nullopt;
    Slide(0, backTo, seconds, [self] {
        if (!self) return;
        self->enableDrag = true;
        self->slideDir = 0;
    });
}

void RecurPageScroll::Describe(platform::reflect::ClassBuilder<RecurPageScroll>& c) {
    using platform::reflect::Defaults;
    using Self = RecurPageScroll;
    c.Name("RecurPageScroll")
        .Base<DragInterface>()
        .Field("pageIndex", &Self::pageIndex)
        .Field("frontPage", &Self::frontPage)
        .Field("backPage", &Self::backPage)
        .Field("btnPrev", &Self::btnPrev)
        .Field("btnNext", &Self::btnNext)
        .Field("enableDrag", &Self::enableDrag)
        .Field("scrollRect", &Self::scrollRect)
        .Field("width", &Self::width)
        .Field("dragThreshold", &Self::dragThreshold)
        .Field("pageHandler", &Self::pageHandler)
        .Field("UISyncFunc", &Self::UISyncFunc)
        .Field("slideDir", &Self::slideDir)
        .Field("pageCount", &Self::pageCount)
        .Property("PageIndex", &Self::PageIndex)
        .Method("InitPageScroll", &Self::InitPageScroll)
        .Method("ScrollToPage", &Self::ScrollToPage, Defaults(false))
        .Method("ScrollPage", &Self::ScrollPage);
}

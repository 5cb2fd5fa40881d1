/*
 * Drives a list of items laid end to end that snaps to one of them and can wrap endlessly. Drag
 * events lead to OnScrollValueChanged, which moves the content and, at an end, carries an item
 * from one end of m_listElts to the other; on release EndDrag picks an item and ScrollToIndex
 * brings it in, with AfterScroll closing the scroll. m_bScrollTweening keeps drags and further
 * scrolls out meanwhile. Wrapping changes indices, so m_curElt identifies the current item and
 * m_nCurIndex is derived from it; m_originalElmList keeps the unrotated order.
 */
#include "host/widgets/scroll/wrap_scroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/widgets/scroll/end_to_end.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"

using platform::Handle;
using platform::Vector2;
using platform::Vector3;
using platform::lua::Function;
using platform::ui::PointerData;
using platform::ui::UiElement;

namespace {

// A settle faster than this (screen units per second) ends when the release speed would have got there.
constexpr float kFastRelease = 500;
// Viewport length the settle's base duration is measured against.
constexpr float kSettleLengthUnit = 400;

// An enum variable can hold a number that has no enumerator; ScrollToIndex refuses such a value
// before it changes any state.
bool ValidAnimateType(WrapScroll::WrapScrollAnimateType type) {
    using T = WrapScroll::WrapScrollAnimateType;
    return type == T::None || type == T::Golf || type == T::LinearLeft || type == T::LinerRight;
}

// An item's length along an axis; 0 for one destroyed behind the list's back.
float Length(const UiElement* item, int axis) {
    return item ? item->Size()[axis] : 0;
}

float Clamp(float v, float limit) {
    // A negative limit would hand std::clamp reversed bounds. A value of -30 with limit 20 or -20
    // becomes -20.
    limit = std::abs(limit);
    return std::clamp(v, -limit, limit);
}

}  // namespace

// Signed distance of the content from where the drag began. Wrapping shifts m_posBegin together
// with the content, so the distance runs on across a wrap.
float WrapScroll::DragDelta() const {
    switch (scrollType) {
        case WrapScrollType::Horizontal:
            return ContentPosition().x - m_posBegin.x;
        case WrapScrollType::Vertical:
            return ContentPosition().y - m_posBegin.y;
    }
    return 0;
}

Vector2 WrapScroll::ContentPosition() const {
    const UiElement* c = content.Get();
    return c ? Vector2(c->LocalPosition()) : Vector2();
}

void WrapScroll::SetItemActive(int index, bool active) {
    // Callers may ask for a neighbour beyond either end, as OnBeginDrag does at the first and last
    // item.
    if (index < 0 || index >= Count()) return;
    if (UiElement* e = m_listElts[std::size_t(index)].Get()) e->Owner()->SetActive(active);
}

int WrapScroll::IndexWhere(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (const UiElement* e = m_listElts[std::size_t(i)].Get(); e && e->Owner()->Name() == name) return i;
    return -1;
}

int WrapScroll::IndexOf(const Handle<UiElement>& element) const {
    const auto it = std::find(m_listElts.begin(), m_listElts.end(), element);
    return it == m_listElts.end() ? -1 : int(it - m_listElts.begin());
}

void WrapScroll::OnStart() {
    // Measured here once; the drag limits, the wrap tests and the settle time all work from this
    // size.
    if (const UiElement* v = viewport.Get()) m_sizeViewPort = v->Size();
    rtWScroll = Owner()->GetComponent<UiElement>();
    if (const UiElement* own = rtWScroll.Get()) {
        const Vector2 size = own->Size();
        // Turns a point relative to the pivot into one relative to the centre. With width 200 and
        // pivot 0 the offset is -100, so local x 0 ... 200 becomes -100 ... 100, which
        // PointerInside compares with the half size 100.
        slidePivotSizeWScroll = Vector2::Scale(size, own->Pivot() - Vector2(0.5f, 0.5f));
        slideSizeWScroll = size * 0.5f;
    }
}

void WrapScroll::OnDestroy() {
    m_luaOnItemChanged.Release();
    m_scrollMidFunc.Release();
    m_scrollEndFunc.Release();
}

void WrapScroll::ArrangeItems() {
    widgets::scroll::LayEndToEnd(m_listElts, content.Get(), IsHorizontal());
}

void WrapScroll::OnInitializePotentialDrag(PointerData& eventData) {
    if (DragInterface* fallback = event_fallback.Get()) fallback->OnInitializePotentialDrag(eventData);
}

void WrapScroll::OnBeginDrag(PointerData&) {
    // A drag is not taken up while a scroll runs or while another drag is already held.
    if (m_bScrollTweening || m_bHighlighting) return;
    m_bHighlighting = true;
    if (!enableDrag) return;
    // A tween still moving the content would pull against the pointer.
    if (UiElement* c = content.Get()) platform::tween::KillAll(c, false);
    m_posBegin = ContentPosition();
    m_vSpeed = {};
    // The drag may go either way, so both neighbours must be visible before the content moves.
    for (int i = m_nCurIndex - 1; i <= m_nCurIndex + 1; ++i) SetItemActive(i, true);
}

bool WrapScroll::PointerInside(const PointerData& eventData) const {
    Vector2 local;
    // A pointer that cannot be projected onto the rectangle counts as outside.
    if (!platform::ui::ScreenPointToLocalPointInRectangle(rtWScroll.Get(), eventData.position,
                                                          eventData.pressEventCamera.Get(), local))
        return false;
    const Vector2 p = local + slidePivotSizeWScroll;
    return std::abs(p.x) <= slideSizeWScroll.x && std::abs(p.y) <= slideSizeWScroll.y;
}

void WrapScroll::OnDrag(PointerData& eventData) {
    const int axis = AxisIndex();
    const float along = std::abs(eventData.delta[axis]);
    const float across = std::abs(eventData.delta[1 - axis]);
    // A movement mostly across the list belongs to the fallback, such as an enclosing scroll view.
    // With ratio 1, a delta of (3, 10) on a horizontal list goes there; without a fallback the
    // list handles it itself.
    if (along * fallback_ratio < across) {
        if (DragInterface* fallback = event_fallback.Get()) {
            fallback->OnDrag(eventData);
            return;
        }
    }
    if (!enableDrag || !PointerInside(eventData)) return;
    // Kept for EndDrag, which averages it with the speed at release.
    m_vSpeed = TouchSpeed();
    OnScrollValueChanged(eventData.delta, false);
}

void WrapScroll::OnEndDrag(PointerData& eventData) {
    // The fallback hears of the end even when the list took the drag, since single movements may
    // have gone to either of them.
    if (DragInterface* fallback = event_fallback.Get()) fallback->OnEndDrag(eventData);
    FinishDrag(TouchSpeed());
}

// Lets another object end the drag with a speed of its own; the event data is not used.
void WrapScroll::OnPropagateEndDrag(PointerData*, Vector2 vSpeed) {
    FinishDrag(vSpeed);
}

void WrapScroll::FinishDrag(Vector2 vSpeed) {
    // Cleared ahead of the early returns, so a press that never moved the content is ended too.
    m_bHighlighting = false;
    // m_bDragging is set by MoveScroll alone, so without a real movement there is nothing to
    // settle.
    if (m_bScrollTweening || !m_bDragging) return;
    m_bDragging = false;
    if (!enableDrag) return;
    EndDrag(vSpeed);
}

// Moves the content by delta, then wraps or stops it at the ends. The answer is the resulting
// content position, or a zero vector when the move was refused.
Vector2 WrapScroll::OnScrollValueChanged(Vector2 delta, bool force) {
    // Without force a drag must be held, and a running scroll blocks the move as long as drags are
    // enabled. Force passes both tests; the linear styles use it to move during their own scroll.
    if ((!m_bHighlighting && !force) || (m_bScrollTweening && enableDrag && !force)) return {};
    if (!MoveScroll(delta)) return {};
    UiElement* c = content.Get();
    if (m_listElts.empty()) return ContentPosition();
    Vector3 p = c->LocalPosition();
    if (!IsHorizontal()) {
        // The content has come below its start, leaving a gap before the first item. With y = -5
        // and a last item 100 high, that item goes to the front and the others are laid 100
        // further down; raising the content to 95 keeps them still on screen.
        if (p.y < 0) {
            const float h = Length(PopBottom(), 1);
            m_posBegin.y += h;
            p.y += h;
            c->SetLocalPosition(p);
        } else if (p.y > c->Size().y - m_sizeViewPort.y) {
            // The mirror case: the first item goes to the back, the rest move up by its height,
            // and the content is lowered by as much.
            const float h = Length(PushCeil(), 1);
            m_posBegin.y -= h;
            p.y -= h;
            c->SetLocalPosition(p);
        } else if (delta.y != 0) {
            ActivateNeighbour(p.y > m_posBegin.y ? 1 : -1);
        }
        return ContentPosition();
    }
    // The lowest x at which the content still fills the viewport: 400 - 1000 = -600.
    const float end = m_sizeViewPort.x - c->Size().x;
    if (p.x > 0) {
        if (enableWrap) {
            // Putting the last item in front pushes the others right by its width, so the content
            // and the drag origin go left by the same amount.
            const float w = Length(PopBottom(), 0);
            m_posBegin.x -= w;
            p.x -= w;
            c->SetLocalPosition(p);
        } else {
            // Without wrapping the content is pinned to the end it ran past.
            c->SetLocalPosition({0, p.y, 0});
        }
    } else if (p.x < end) {
        if (enableWrap) {
            const float w = Length(PushCeil(), 0);
            m_posBegin.x += w;
            p.x += w;
            c->SetLocalPosition(p);
        } else {
            c->SetLocalPosition({end, p.y, 0});
        }
    } else if (delta.x != 0) {
        // Content right of the drag origin uncovers earlier items, hence the negative direction.
        ActivateNeighbour(p.x > m_posBegin.x ? -1 : 1);
    }
    return ContentPosition();
}

bool WrapScroll::MoveScroll(Vector2 delta) {
    UiElement* c = content.Get();
    if (!c) return false;
    Vector3 p = c->LocalPosition();
    if (IsHorizontal()) {
        // One step is held to a share of the viewport: with width 400 and ratio 0.5, a delta of
        // 300 moves 200.
        const float x = p.x + Clamp(delta.x, m_sizeViewPort.x * restrainedMoveRatio);
        // Small movements do not start a drag. A refused move leaves the content in place, so a
        // single delta has to take it Move_Start away from the origin; once m_bDragging is set the
        // test no longer applies.
        if (!m_bDragging && std::abs(x - m_posBegin.x) < Move_Start) return false;
        p.x = x;
    } else {
        // Only the vertical list keeps a drag within one viewport of where it began.
        const float h = m_sizeViewPort.y;
        const float y =
            std::clamp(p.y + Clamp(delta.y, h * restrainedMoveRatio), m_posBegin.y - h, m_posBegin.y + h);
        if (!m_bDragging && std::abs(y - m_posBegin.y) < Move_Start) return false;
        p.y = y;
    }
    c->SetLocalPosition(p);
    // Tells FinishDrag that there is a movement to settle; forced moves set it as well.
    m_bDragging = true;
    return true;
}

void WrapScroll::ActivateNeighbour(int direction) {
    const int last = Count() - 1;
    const int t = m_nCurIndex + direction;
    int k = 0;
    if (last > 0) {
        const int r = t - int(std::floor(float(t) / float(last))) * last;
        k = std::clamp(r, 0, last);
    }
    SetItemActive(k, true);
}

// Rotates A, B, C into C, A, B and answers the moved item, null if it was destroyed. The list must
// not be empty, which OnScrollValueChanged checks before wrapping.
UiElement* WrapScroll::PopBottom() {
    const Handle<UiElement> moved = m_listElts.back();
    m_listElts.pop_back();
    m_listElts.insert(m_listElts.begin(), moved);
    AfterMove(moved);
    return moved.Get();
}

// Rotates A, B, C into B, C, A, under the same condition as PopBottom.
UiElement* WrapScroll::PushCeil() {
    const Handle<UiElement> moved = m_listElts.front();
    m_listElts.erase(m_listElts.begin());
    m_listElts.push_back(moved);
    AfterMove(moved);
    return moved.Get();
}

void WrapScroll::AfterMove(const Handle<UiElement>& moved) {
    // The rotation has made both the positions and the current index stale. The items are laid out
    // again and the index is looked up from m_curElt, which still names the same item.
    ArrangeItems();
    m_nCurIndex = EltIndex(m_curElt.Get(), true);
    // The moved item is about to come into view and may have been hidden by AfterScroll.
    if (UiElement* e = moved.Get()) e->Owner()->SetActive(true);
}

void WrapScroll::EndDrag(Vector2 vSpeed) {
    // Averaging the release speed with that of the last drag step evens out a jump in either one.
    Vector2 v = (vSpeed + m_vSpeed) * 0.5f;
    const int axis = AxisIndex();
    const float s = std::abs(v[axis]);
    // Scales the settle time. If Speed_Peak were 1000, speeds of 100, 400 and 800 would give 0.3,
    // 0.4 and 0.5, and any speed above 1000 gives 1, each multiplied by scrollSpeedRevise.
    m_timeDescendRatio = (s > Speed_Peak ? 1 : std::clamp(s / Speed_Peak, 0.3f, 0.5f)) * scrollSpeedRevise;
    const float d = ContentPosition()[axis] - m_posBegin[axis];
    const float threshold = m_sizeViewPort[axis] * sliderRatio;
    const bool flick = s > Speed_Peak;
    // Dragging a horizontal list's content right shows the previous item; a vertical list's up, the next.
    const int forward = IsHorizontal() ? -1 : 1;
    // The neighbour is chosen after a long enough drag, or after a flick of more than one unit.
    // With a viewport of 400 and sliderRatio 0.25, dragging a horizontal list 120 to the right
    // passes 100 and selects the previous item. Otherwise the current item stays the target and
    // the speed is dropped.
    int target = m_nCurIndex;
    if (d > threshold || (d > 1 && flick))
        target += forward;
    else if (d < -threshold || (d < -1 && flick))
        target -= forward;
    else
        v = {};
    // At the ends the target may be -1 or Count(); ScrollToIndex clamps it, so the list settles
    // back on the current item.
    ScrollToIndex(target, false, WrapScrollAnimateType::None, 2, {}, {}, v.x, v.y);
}

void WrapScroll::ScrollToIndex(int nIndex, bool instant, WrapScrollAnimateType animateType, float duration,
                               Function scrollMidFunc, Function scrollEndFunc, float xSpeed, float ySpeed) {
    // A call made during a running scroll is dropped together with its callbacks, not queued.
    if (!ValidAnimateType(animateType) || m_bScrollTweening || m_listElts.empty()) return;
    nIndex = std::clamp(nIndex, 0, Count() - 1);
    const Handle<UiElement> target = m_listElts[std::size_t(nIndex)];
    if (!target || !content) return;
    // Set before the listener runs, so a scroll that the listener asks for is refused instead of
    // nesting in this one.
    m_bScrollTweening = true;
    m_scrollMidFunc = std::move(scrollMidFunc);
    m_scrollEndFunc = std::move(scrollEndFunc);
    // Every item from the current one to the target is shown, since the content passes over them
    // on the way.
    const int step = nIndex >= m_nCurIndex ? 1 : -1;
    for (int i = m_nCurIndex;; i += step) {
        SetItemActive(i, true);
        if (i == nIndex) break;
    }
    // The listener hears of the target when the scroll begins, not when it arrives.
    if (m_luaOnItemChanged) {
        const Handle<WrapScroll> self(this);
        if (auto r = m_luaOnItemChanged.Call(target->Owner()); !r) platform::LogError(r.Failure().Text());
        // The listener may have destroyed the list, the item or the content.
        if (!self) return;
        if (!target || !content) {
            // The scroll is given up here, so the flag must be cleared or later scrolls and drags
            // would stay blocked.
            m_bScrollTweening = false;
            m_scrollMidFunc.Release();
            m_scrollEndFunc.Release();
            return;
        }
    }
    // An instant call ignores the style and goes through Settle.
    const bool animated = animateType != WrapScrollAnimateType::None && !instant;
    if (animated && IsHorizontal()) {
        AnimateHorizontal(target, animateType, duration);
        return;
    }
    // Only the animated horizontal styles call back.
    m_scrollMidFunc.Release();
    m_scrollEndFunc.Release();
    if (!animated) {
        Settle(*target, nIndex, instant, {xSpeed, ySpeed});
        return;
    }
    // A vertical list jumps.
    Vector3 p = content->LocalPosition();
    p.y = -target->AnchoredPosition().y;
    content->SetLocalPosition(p);
    AfterScroll(target);
}

void WrapScroll::Settle(UiElement& target, int nIndex, bool instant, Vector2 speed) {
    const int axis = AxisIndex();
    const Vector2 from = ContentPosition();
    Vector2 to = from;
    // The content moves opposite to the item's place within it: an item at x 800 needs the content
    // at -800. The other axis keeps its value.
    to[axis] = -target.AnchoredPosition()[axis];
    m_vDescendingTarget = to;
    // After a fast release this is the time the remaining way takes at that speed: 300 units at
    // 1000 per second give 0.3 s. Zero stands for no cap.
    const float limit =
        std::abs(speed[axis]) > kFastRelease ? std::abs((from[axis] - to[axis]) / speed[axis]) : 0;
    // A viewport of 800 gives 2; viewports of 200 and less share the floor of 0.5.
    const float m = std::max(m_sizeViewPort[axis] / kSettleLengthUnit, 0.5f);
    const Handle<UiElement> item(&target);
    if (instant) {
        AfterScroll(item);
        content->SetLocalPosition({to.x, to.y, 0});
        return;
    }
    const int n = std::abs(nIndex - m_nCurIndex);
    // Returning to the same item counts as half an item, and long ways count as at most half the
    // list, so far targets do not take ever longer.
    const float items = n < 1 ? 0.5f : float(std::min(n, Count() / 2));
    // One item, m = 2, a baseSpeed of 0.25 and a ratio of 0.4 make 0.2 s.
    float seconds = items * m * baseSpeed * m_timeDescendRatio;
    if (limit > 0.001f) seconds = std::min(limit, seconds);
    // The tween can outlive the list, so its completion checks a handle instead of relying on a
    // bare pointer.
    const Handle<WrapScroll> self(this);
    platform::tween::MoveLocal(content.Get(), {to.x, to.y, 0}, seconds)
        ->SetEase(platform::tween::Ease::OutQuad)
        ->OnComplete([self, item] {
            if (!self) return;
            self->AfterScroll(item);
            // The ratio belongs to the drag just settled; later scrolls without a drag run at the
            // unscaled time.
            self->m_timeDescendRatio = 1;
        });
}

void WrapScroll::AnimateHorizontal(const Handle<UiElement>& target, WrapScrollAnimateType animateType,
                                   float duration) {
    using platform::tween::MoveLocalX;
    UiElement* c = content.Get();
    const float x0 = c->LocalPosition().x;
    const Handle<WrapScroll> self(this);
    const Handle<UiElement> moving(c);
    // The last step: the content to the target item, read when the step runs (earlier steps may wrap).
    auto finish = [self, moving, target](float seconds) {
        if (!self || !moving || !target) return;
        MoveLocalX(moving.Get(), -target->AnchoredPosition().x, seconds)->OnComplete([self, target] {
            if (!self) return;
            // Closes the scroll before the end function runs, so that function can start the next
            // scroll without being refused.
            self->AfterScroll(target);
            CallOnce(self->m_scrollEndFunc);
        });
    };
    auto sequence = platform::tween::NewSequence();
    if (animateType == WrapScrollAnimateType::Golf) {
        // Swings out by a tenth of the viewport (40 for 400), returns to just left of the start,
        // overshoots the target by the same tenth and comes back. The shares are 0.25, 0.05, 0.25
        // and 0.15, so a duration of 2 takes 1.4 s.
        const float g = m_sizeViewPort.x * 0.1f;
        sequence->Append(MoveLocalX(c, x0 + g, duration * 0.25f))
            ->Append(MoveLocalX(c, x0 - 2, duration * 0.05f))
            ->AppendCallback([self, moving, target, x0, g, duration] {
                if (!self || !moving || !target) return;
                // Not forced: while the scroll runs with drags enabled this moves nothing.
                self->m_bHighlighting = true;
                self->OnScrollValueChanged({(x0 - 2) - moving->LocalPosition().x, 0}, false);
                self->m_bHighlighting = false;
                // This tween runs beside the sequence; the interval appended after this callback
                // has the same length and holds the last step back until it is done.
                MoveLocalX(moving.Get(), -target->AnchoredPosition().x - g, duration * 0.25f);
                CallOnce(self->m_scrollMidFunc);
            })
            ->AppendInterval(duration * 0.25f)
            ->AppendCallback([finish, duration] { finish(duration * 0.15f); });
        return;
    }
    // LinerRight nudges the content right (towards earlier items), LinearLeft left.
    const float nudge = animateType == WrapScrollAnimateType::LinerRight ? 2.0f : -2.0f;
    // The nudge takes 1% of the duration, and the final move the other 99%.
    sequence->Append(MoveLocalX(c, x0 + nudge, duration * 0.01f))
        ->AppendCallback([self, finish, nudge, duration] {
            if (!self) return;
            // The forced step goes through the normal end handling, so it can wrap an item round
            // before finish reads the target's position.
            self->OnScrollValueChanged({nudge, 0}, true);
            CallOnce(self->m_scrollMidFunc);
            finish(duration * 0.99f);
        });
}

void WrapScroll::AfterScroll(const Handle<UiElement>& target) {
    m_bScrollTweening = false;
    m_curElt = target;
    const int count = Count();
    // Count() is read again on each pass because switching an object on or off can run component
    // code that changes the list.
    for (int i = 0; i < count && i < Count(); ++i) {
        const Handle<UiElement>& item = m_listElts[std::size_t(i)];
        // Found by identity, because wrapping during the scroll may have given the target another
        // index.
        if (item == target) {
            m_nCurIndex = i;
            if (enableWrap) SetItemActive(i, true);
        } else if (enableWrap) {
            // A wrapping list hides everything but the target and the reserved items; without
            // wrapping the items keep their state.
            SetItemActive(i, std::find(reservedElts.begin(), reservedElts.end(), item) != reservedElts.end());
        }
    }
}

void WrapScroll::CallOnce(Function& slot) {
    // The slot is emptied before the call, so the function cannot run twice, and a callback stored
    // by a scroll it starts is not released here.
    Function f = std::exchange(slot, {});
    if (!f) return;
    if (auto r = f.Call(); !r) platform::LogError(r.Failure().Text());
    f.Release();
}

void WrapScroll::AddListItem(UiElement* element) {
    if (!element) return;
    if (UiElement* c = content.Get()) element->Owner()->SetParent(c->Owner());
    m_listElts.emplace_back(element);
    // The first item added becomes current; so does the front item when the former current one has
    // been destroyed. Adding does not lay anything out, so ArrangeItems has to follow.
    if (!m_curElt) m_curElt = m_listElts.front();
    m_originalElmList.emplace_back(element);
}

void WrapScroll::InsertItem(UiElement* element, int index) {
    // An index equal to Count() appends. As with AddListItem, positions are not updated here.
    if (!element || index < 0 || index > Count()) return;
    if (UiElement* c = content.Get()) element->Owner()->SetParent(c->Owner());
    m_listElts.insert(m_listElts.begin() + index, Handle<UiElement>(element));
    // Limited to the original list's own length, in case the two lists differ in size.
    const std::size_t original = std::min(std::size_t(index), m_originalElmList.size());
    m_originalElmList.insert(m_originalElmList.begin() + std::ptrdiff_t(original),
                             Handle<UiElement>(element));
}

void WrapScroll::RemoveItem(int index) {
    if (index < 0 || index >= Count()) return;
    // Copied out first, because the handle is needed to find the item in the original list, where
    // it may stand at another index. The object itself is neither destroyed nor hidden.
    const Handle<UiElement> removed = m_listElts[std::size_t(index)];
    if (auto it = std::find(m_originalElmList.begin(), m_originalElmList.end(), removed);
        it != m_originalElmList.end())
        m_originalElmList.erase(it);
    m_listElts.erase(m_listElts.begin() + index);
    ArrangeItems();
    // Removing an item before the current one lowers its index; if the current item itself was
    // removed, the index becomes 0.
    m_nCurIndex = EltIndex(m_curElt.Get(), true);
}

void WrapScroll::RemoveItem(UiElement* element) {
    // An element that is not in the list gives -1, which the index overload ignores.
    if (element) RemoveItem(IndexOf(Handle<UiElement>(element)));
}

void WrapScroll::RemoveItem(std::string_view name) {
    RemoveItem(IndexWhere(name));
}

void WrapScroll::ReserveItem(UiElement* element, bool reserve) {
    if (!element) return;
    const Handle<UiElement> item(element);
    const auto it = std::find(reservedElts.begin(), reservedElts.end(), item);
    if (reserve) {
        if (it == reservedElts.end()) reservedElts.push_back(item);
        // A reserved item is shown at once and AfterScroll leaves it visible.
        element->Owner()->SetActive(true);
        return;
    }
    // Hidden at once only while the list is at rest, and never if it is the current item. During a
    // movement the item may be in view, so a wrapping list leaves the hiding to AfterScroll.
    if (!m_bDragging && !m_bScrollTweening && item != m_curElt) element->Owner()->SetActive(false);
    if (it != reservedElts.end()) reservedElts.erase(it);
}

void WrapScroll::ReserveItem(std::string_view name, bool reserve) {
    if (const int i = IndexWhere(name); i >= 0) ReserveItem(m_listElts[std::size_t(i)].Get(), reserve);
}

void WrapScroll::resortList() {
    // Reordering would move the target away under the running tween.
    if (m_bScrollTweening) return;
    m_listElts = m_originalElmList;
    ArrangeItems();
    m_nCurIndex = IndexOf(m_curElt);
    const int axis = AxisIndex();
    // Undoing the rotation moves the current item, so the content is placed by the length before
    // it: two items of 100 give x -200 in a horizontal list, y 200 in a vertical one.
    float before = 0;
    for (int i = 0; i < m_nCurIndex; ++i)
        if (const UiElement* e = m_listElts[std::size_t(i)].Get()) before += e->Size()[axis];
    UiElement* c = content.Get();
    if (!c) return;
    const Vector2 anchored = c->AnchoredPosition();
    c->SetAnchoredPosition(IsHorizontal() ? Vector2(-before, anchored.y) : Vector2(anchored.x, before));
}

void WrapScroll::ScrollToItem(UiElement* element, bool instant, WrapScrollAnimateType animateType,
                              float duration, Function scrollMidFunc, Function scrollEndFunc) {
    if (!element) return;
    if (const int i = IndexOf(Handle<UiElement>(element)); i >= 0)
        ScrollToIndex(i, instant, animateType, duration, std::move(scrollMidFunc), std::move(scrollEndFunc),
                      0, 0);
}

void WrapScroll::ScrollToItem(std::string_view name, bool instant, WrapScrollAnimateType animateType,
                              float duration, Function scrollMidFunc, Function scrollEndFunc) {
    if (const int i = IndexWhere(name); i >= 0)
        ScrollToIndex(i, instant, animateType, duration, std::move(scrollMidFunc), std::move(scrollEndFunc),
                      0, 0);
}

int WrapScroll::EltIndex(UiElement* element, bool forCurrent) const {
    // A null element asks for the current item. With forCurrent a miss answers 0 instead of -1, so
    // the result can be stored as m_nCurIndex.
    const int i = IndexOf(element ? Handle<UiElement>(element) : m_curElt);
    return i >= 0 ? i : (forCurrent ? 0 : -1);
}

void WrapScroll::ClearItems(bool destroy) {
    if (destroy) {
        while (!m_listElts.empty()) {
            const Handle<UiElement> last = m_listElts.back();
            // Taken out of the list before its object is destroyed. Without destroy the objects
            // remain children of the content.
            m_listElts.pop_back();
            if (UiElement* e = last.Get()) platform::Destroy(e->Owner());
        }
    }
    m_listElts.clear();
    m_originalElmList.clear();
    ResetState();
}

void WrapScroll::ResetState() {
    m_curElt = {};
    m_nCurIndex = 0;
    UiElement* c = content.Get();
    if (!c) return;
    Vector3 p = c->LocalPosition();
    // Only the scroll axis and the depth go back to zero; the position across the list is kept.
    p[AxisIndex()] = 0;
    p.z = 0;
    c->SetLocalPosition(p);
}

void WrapScroll::SetItemsChangeListener(Function listener) {
    // The former listener is released before the new one takes its slot.
    m_luaOnItemChanged.Release();
    m_luaOnItemChanged = std::move(listener);
}

void WrapScroll::Describe(platform::reflect::ClassBuilder<WrapScroll>& c) {
    using platform::reflect::Defaults;
    using platform::reflect::Select;
    using Self = WrapScroll;
    using Type = WrapScrollAnimateType;
    // Select names one overload where a bare member address would be ambiguous. Defaults supplies
    // the trailing arguments, so a script may pass an item alone and gets the plain settle without
    // callbacks.
    c.Name("WrapScroll")
        .Base<DragInterface>()
        .Enum<WrapScrollType>("WrapScrollType", {{"Vertical", WrapScrollType::Vertical},
                                                 {"Horizontal", WrapScrollType::Horizontal}})
        .Enum<Type>("WrapScrollAnimateType", {{"None", Type::None},
                                              {"Golf", Type::Golf},
                                              {"LinearLeft", Type::LinearLeft},
                                              {"LinerRight", Type::LinerRight}})
        .StaticField("Move_Start", &Self::Move_Start)
        .Field("content", &Self::content)
        .Field("viewport", &Self::viewport)
        .Field("event_fallback", &Self::event_fallback)
        .Field("fallback_ratio", &Self::fallback_ratio)
        .Field("scrollType", &Self::scrollType)
        .Field("m_listElts", &Self::m_listElts)
        .Field("enableDrag", &Self::enableDrag)
        .Field("enableWrap", &Self::enableWrap)
        .Field("sliderRatio", &Self::sliderRatio)
        .Field("restrainedMoveRatio", &Self::restrainedMoveRatio)
        .Field("baseSpeed", &Self::baseSpeed)
        .Field("scrollSpeedRevise", &Self::scrollSpeedRevise)
        .Field("Speed_Peak", &Self::Speed_Peak)
        .Field("m_timeDescendRatio", &Self::m_timeDescendRatio)
        .Field("m_posBegin", &Self::m_posBegin)
        .Field("m_sizeViewPort", &Self::m_sizeViewPort)
        .Field("m_nCurIndex", &Self::m_nCurIndex)
        .Field("m_curElt", &Self::m_curElt)
        .Field("m_bScrollTweening", &Self::m_bScrollTweening)
        .Field("m_bHighlighting", &Self::m_bHighlighting)
        .Field("m_bDragging", &Self::m_bDragging)
        .Field("m_vDescendingTarget", &Self::m_vDescendingTarget)
        .Field("m_vSpeed", &Self::m_vSpeed)
        .Field("m_luaOnItemChanged", &Self::m_luaOnItemChanged)
        .Field("reservedElts", &Self::reservedElts)
        .Field("rtWScroll", &Self::rtWScroll)
        .Field("slidePivotSizeWScroll", &Self::slidePivotSizeWScroll)
        .Field("slideSizeWScroll", &Self::slideSizeWScroll)
        .Field("m_originalElmList", &Self::m_originalElmList)
        .Property("Dragging", &Self::Dragging)
        .Property("HighLighting", &Self::HighLighting)
        .Property("DragDelta", &Self::DragDelta)
        .Property("TimeDesendRatio", &Self::TimeDesendRatio, &Self::SetTimeDesendRatio)
        .Method("OnPropagateEndDrag", &Self::OnPropagateEndDrag)
        .Method("AddListItem", &Self::AddListItem)
        .Method("InsertItem", &Self::InsertItem)
        .Method("RemoveItem", Select<void(int)>(&Self::RemoveItem))
        .Method("RemoveItem", Select<void(UiElement*)>(&Self::RemoveItem))
        .Method("RemoveItem", Select<void(std::string_view)>(&Self::RemoveItem))
        .Method("ReserveItem", Select<void(UiElement*, bool)>(&Self::ReserveItem))
        .Method("ReserveItem", Select<void(std::string_view, bool)>(&Self::ReserveItem))
        .Method("ArrangeItems", &Self::ArrangeItems)
        .Method("resortList", &Self::resortList)
        .Method("ScrollToIndex", &Self::ScrollToIndex,
                Defaults(false, Type::None, 2.0f, Function(), Function(), 0.0f, 0.0f))
        .Method("ScrollToItem",
                Select<void(UiElement*, bool, Type, float, Function, Function)>(&Self::ScrollToItem),
                Defaults(false, Type::None, 2.0f, Function(), Function()))
        .Method("ScrollToItem",
                Select<void(std::string_view, bool, Type, float, Function, Function)>(&Self::ScrollToItem),
                Defaults(false, Type::None, 2.0f, Function(), Function()))
        .Method("EltIndex", &Self::EltIndex, Defaults(false))
        .Method("ClearItems", &Self::ClearItems, Defaults(false))
        .Method("ResetState", &Self::ResetState)
        .Method("SetItemsChangeListener", &Self::SetItemsChangeListener);
}

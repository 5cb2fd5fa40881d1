/*
 * Scrolls a content element so that one page at a time fills the view, and optionally rotates the
 * page list to make it endless. A drag moves the content directly and records samples; its release
 * turns them into a speed, picks the neighbouring or nearest page and hands it to scrollToIndex,
 * where script requests also end up. Two lists hold the same pages: m_listElts follows the
 * wrapping and m_nCurIndex points into it, while m_oriItemOrder keeps the numbering that callers
 * use. Pages have to be laid out before a scroll, because the target comes from their positions.
 */
#include "host/widgets/scroll/page_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "host/widgets/scroll/end_to_end.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

using platform::Handle;
using platform::Vector2;
using platform::Vector3;
using platform::lua::Function;
using platform::ui::PointerData;
using platform::ui::UiElement;

namespace {

// Release speed (content units per second) from which a release moves to the neighbouring page.
constexpr float kFlickSpeed = 1000;
// Samples spanning this many seconds or more measure no speed: the finger lingered.
constexpr float kSampleWindow = 0.5f;

int IndexIn(const std::vector<Handle<UiElement>>& list, const Handle<UiElement>& element) {
    const auto it = std::find(list.begin(), list.end(), element);
    return it == list.end() ? -1 : int(it - list.begin());
}

}  // namespace

void PageView::Pin(UiElement& element) {
    element.SetPivot({0, 1});
    element.SetAnchorMin({0, 1});
    element.SetAnchorMax({0, 1});
}

// Finds the current page by its handle, because wrapping rotates m_listElts but not
// m_oriItemOrder. With pages A B C wrapped to C A B and index 1, the page is A and the answer 0.
// The max turns a failed lookup into 0.
int PageView::PageIndex() const {
    if (m_nCurIndex < 0 || m_nCurIndex >= PageCount()) return 0;
    return std::max(IndexIn(m_oriItemOrder, m_listElts[std::size_t(m_nCurIndex)]), 0);
}

void PageView::OnCreate() {
    if (const UiElement* own = Owner()->GetComponent<UiElement>()) m_rectViewPort = own->Size();
    if (UiElement* c = content.Get()) {
        Pin(*c);
        c->SetAnchoredPosition({});
        c->SetSizeWithCurrentAnchors(platform::ui::Axis::Horizontal, m_rectViewPort.x);
    }
    // Copied before any wrap can rotate m_listElts.
    m_oriItemOrder = m_listElts;
    for (const Handle<UiElement>& page : m_listElts) {
        if (UiElement* e = page.Get()) {
            Pin(*e);
            e->Owner()->SetActive(true);
        }
    }
    // Layout comes first: the scroll target is read from the page's anchored position.
    ArrageItems();
    ScrollToIndex(0, float(fAutoScrollTime));
}

void PageView::OnDestroy() {
    StopScrollTween();
    m_luaOnItemChanged.Release();
}

void PageView::ArrageItems() {
    widgets::scroll::LayEndToEnd(m_listElts, content.Get(), IsHorizontal());
}

void PageView::AddListItem(UiElement* rtElt) {
    if (!rtElt) return;
    if (UiElement* c = content.Get()) rtElt->Owner()->SetParent(c->Owner());
    Pin(*rtElt);
    m_listElts.emplace_back(rtElt);
    m_oriItemOrder.emplace_back(rtElt);
}

void PageView::ClearItems() {
    m_oriItemOrder.clear();
    // Taken out first: destroying a page runs its hooks, which may reach back into the list.
    for (const Handle<UiElement>& page : std::exchange(m_listElts, {}))
        if (UiElement* e = page.Get()) platform::Destroy(e->Owner());
    if (UiElement* c = content.Get()) {
        c->SetAnchoredPosition({});
        if (const UiElement* v = viewport.Get())
            c->SetSizeWithCurrentAnchors(platform::ui::Axis::Horizontal, v->Size().x);
    }
    m_nCurIndex = 0;
}

void PageView::SetItemsChangeListener(Function luaFunc) {
    m_luaOnItemChanged.Release();
    m_luaOnItemChanged = std::move(luaFunc);
}

void PageView::ScrollToIndex(int index, float duration) {
    if (index < 0 || index >= int(m_oriItemOrder.size())) return;
    // After a wrap the requested page may sit at another place in m_listElts, so it is looked up
    // by handle; one that is not listed there is ignored.
    if (const int i = IndexIn(m_listElts, m_oriItemOrder[std::size_t(index)]); i >= 0)
        scrollToIndex(i, duration);
}

void PageView::StopScrollTween() {
    if (platform::tween::Tween* t = _scrollTween.Get(); t && t->IsActive()) t->Kill(false);
}

void PageView::scrollToIndex(int i, float duration) {
    if (i < 0 || i >= PageCount()) return;
    const Handle<UiElement> page = m_listElts[std::size_t(i)];
    UiElement* c = content.Get();
    // Checked before any state changes, so a failed request leaves the running animation and the
    // current page alone.
    if (!page || !c) return;
    StopScrollTween();
    isScrolling = true;
    const Vector2 from = c->AnchoredPosition();
    // The content moves opposite to the page's offset: a page at x = 600 needs the content at x =
    // -600, a page at y = -600 needs y = 600. The cross axis keeps its value.
    const Vector2 to = IsHorizontal() ? Vector2(-page->AnchoredPosition().x, from.y)
                                      : Vector2(from.x, -page->AnchoredPosition().y);
    const Handle<PageView> self(this);
    Handle<platform::tween::Sequence> sequence = platform::tween::NewSequence();
    if (sequence) {
        sequence->Append(platform::tween::MoveAnchored(c, to, duration))->AppendCallback([self] {
            if (self) self->isScrolling = false;
        });
    }
    _scrollTween = sequence;
    m_nCurIndex = i;
    // Called last, so a listener that asks for PageIndex already gets the new page.
    m_luaOnItemChanged.CallAndLog(page->Owner());
}

void PageView::OnBeginDrag(PointerData&) {
    if (!enableDrag) return;
    _prevTouchTimestamp = float(platform::Time::GameTime());
    _touchMoveDelta.clear();
    _touchTimeDelta.clear();
    StopScrollTween();
    isScrolling = true;
}

void PageView::OnDrag(PointerData& eventData) {
    if (!enableDrag) return;
    const Vector2 delta = eventData.delta;
    if (UiElement* c = content.Get()) {
        if (IsHorizontal()) {
            Vector3 p = c->LocalPosition();
            p.x += delta.x;
            c->SetLocalPosition(p);
        } else {
            c->SetAnchoredPosition(c->AnchoredPosition() + Vector2(0, delta.y));
        }
        // Wrap may shift the content by a whole page; the sample below takes the event's delta, so
        // that jump does not count as speed.
        Wrap(delta);
    }
    RecordSample(delta);
}

void PageView::OnEndDrag(PointerData& eventData) {
    if (!enableDrag) return;
    RecordSample(eventData.delta);
    // The drag is over; a page animation (if any page is there to go to) scrolls on.
    isScrolling = false;
    const float v = ReleaseSpeed();
    if (std::abs(v) >= kFlickSpeed) {
        // Content moving left (horizontal) or up (vertical) brings the next page in.
        const bool forward = IsHorizontal() ? v < 0 : v > 0;
        // The neighbour is counted from the current page, not from the nearest one. With three
        // pages and index 2, a forward flick targets 3, which is out of range, and falls through
        // to the snap below.
        const int target = m_nCurIndex + (forward ? 1 : -1);
        if (target >= 0 && target < PageCount()) {
            scrollToIndex(target, float(fAutoScrollTime));
            return;
        }
    }
    scrollToIndex(NearestPage(), float(fAutoScrollTime));
}

// Moves at most one page round per call and shifts the content by that page's length, so the
// visible pages stay put. With three pages of 300 in a view of 300, x = 10 becomes -290 when
// dragging right, and x = -610 becomes -310 when dragging left. The direction test leaves content
// that is already heading back alone. The list must not be empty, as PopBottom and PushCeil step
// from its ends and divide by its count.
void PageView::Wrap(Vector2 delta) {
    UiElement* c = content.Get();
    if (!enableWrap || !c || m_listElts.empty()) return;
    Vector2 p = c->AnchoredPosition();
    const Vector2 size = c->Size();
    if (IsHorizontal()) {
        if (delta.x > 0 && p.x > 0)
            p.x -= PopBottom();
        else if (delta.x < 0 && p.x < m_rectViewPort.x - size.x)
            p.x += PushCeil();
        else
            return;
    } else {
        if (delta.y < 0 && p.y < 0)
            p.y += PopBottom();
        else if (delta.y > 0 && p.y > size.y - m_rectViewPort.y)
            p.y -= PushCeil();
        else
            return;
    }
    c->SetAnchoredPosition(p);
}

float PageView::PopBottom() {
    std::rotate(m_listElts.begin(), m_listElts.end() - 1, m_listElts.end());
    ArrageItems();
    // The current page moved with the rest, and from the last place round to the first.
    m_nCurIndex = (m_nCurIndex + 1) % PageCount();
    const UiElement* moved = m_listElts.front().Get();
    return moved ? moved->Size()[AxisIndex()] : 0;
}

float PageView::PushCeil() {
    std::rotate(m_listElts.begin(), m_listElts.begin() + 1, m_listElts.end());
    ArrageItems();
    // Adding the count before the modulo avoids a negative index: 0 of 3 becomes 2.
    m_nCurIndex = (m_nCurIndex + PageCount() - 1) % PageCount();
    const UiElement* moved = m_listElts.back().Get();
    return moved ? moved->Size()[AxisIndex()] : 0;
}

void PageView::RecordSample(Vector2 delta) {
    // Both lists are trimmed together, so their entries stay paired.
    while (int(_touchMoveDelta.size()) >= NUMBER_OF_TOUCH_DELTA) {
        _touchMoveDelta.erase(_touchMoveDelta.begin());
        _touchTimeDelta.erase(_touchTimeDelta.begin());
    }
    const float now = float(platform::Time::GameTime());
    _touchMoveDelta.push_back(delta);
    _touchTimeDelta.push_back(now - _prevTouchTimestamp);
    _prevTouchTimestamp = now;
}

// Divides total movement by total time and keeps the sign for the direction: five deltas of -30
// over 0.1 s give -1500, a forward flick on a horizontal view. The zero test also guards the
// division.
float PageView::ReleaseSpeed() const {
    const float seconds = std::accumulate(_touchTimeDelta.begin(), _touchTimeDelta.end(), 0.0f);
    if (seconds <= 0 || seconds >= kSampleWindow) return 0;
    const int axis = AxisIndex();
    float moved = 0;
    for (const Vector2& d : _touchMoveDelta) moved += d[axis];
    return moved / seconds;
}

int PageView::NearestPage() const {
    const UiElement* c = content.Get();
    if (!c) return -1;
    const Vector2 at = c->AnchoredPosition();
    int best = -1;
    float bestLength = std::numeric_limits<float>::infinity();
    auto consider = [&](int i) {
        const UiElement* page = m_listElts[std::size_t(i)].Get();
        if (!page) return;
        // A page's offset plus the content's position is its offset from the view's corner: 300
        // with the content at -290 leaves 10.
        if (const float length = (page->AnchoredPosition() + at).Magnitude(); length < bestLength) {
            best = i;
            bestLength = length;
        }
    };
    // Tried first because the comparison in consider is strict, so a later page at equal distance
    // cannot replace it.
    if (m_nCurIndex >= 0 && m_nCurIndex < PageCount()) consider(m_nCurIndex);
    for (int i = 0; i < PageCount(); ++i) consider(i);
    // Still -1 when no page exists, which scrollToIndex ignores.
    return best;
}

void PageView::Describe(platform::reflect::ClassBuilder<PageView>& c) {
    using platform::reflect::Defaults;
    using Self = PageView;
    c.Name("PageView")
        .Base<DragInterface>()
        .Enum<WrapScrollType>("WrapScrollType", {{"Vertival", WrapScrollType::Vertival},
                                                 {"Horizontal", WrapScrollType::Horizontal}})
        .StaticField("fAutoScrollTime", &Self::fAutoScrollTime)
        .StaticField("NUMBER_OF_TOUCH_DELTA", &Self::NUMBER_OF_TOUCH_DELTA)
        .Field("content", &Self::content)
        .Field("viewport", &Self::viewport)
        .Field("scrollType", &Self::scrollType)
        .Field("m_listElts", &Self::m_listElts)
        .Field("m_oriItemOrder", &Self::m_oriItemOrder)
        .Field("enableDrag", &Self::enableDrag)
        .Field("enableWrap", &Self::enableWrap)
        .Field("isScrolling", &Self::isScrolling)
        .Field("m_rectViewPort", &Self::m_rectViewPort)
        .Field("m_nCurIndex", &Self::m_nCurIndex)
        .Field("_touchMoveDelta", &Self::_touchMoveDelta)
        .Field("_touchTimeDelta", &Self::_touchTimeDelta)
        .Field("_prevTouchTimestamp", &Self::_prevTouchTimestamp)
        .Field("_scrollTween", &Self::_scrollTween)
        .Field("m_luaOnItemChanged", &Self::m_luaOnItemChanged)
        .Property("Scrolling", &Self::Scrolling)
        .Property("PageIndex", &Self::PageIndex)
        .Property("PageCount", &Self::PageCount)
        .Method("AddListItem", &Self::AddListItem)
        .Method("ArrageItems", &Self::ArrageItems)
        .Method("ScrollToIndex", &Self::ScrollToIndex, Defaults(float(fAutoScrollTime)))
        .Method("ClearItems", &Self::ClearItems)
        .Method("SetItemsChangeListener", &Self::SetItemsChangeListener);
}

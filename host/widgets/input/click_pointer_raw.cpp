/*
 * Turns pointer releases into clicks and supplies the geometry for it. OnStart derives slideSize
 * and pivotSize from the element once, and FromCentre and InCentralArea rely on them, so a later
 * change of size or pivot has no effect on hit testing. OnPointerDown keeps the state of the
 * press, which OnPointerUp here does not read: it judges the release event alone and clicks at
 * once. The two scroll setters only store their target, apart from one process-wide logging
 * listener.
 */
#include "host/widgets/input/click_pointer_raw.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"

using platform::Vector2;
using platform::ui::PointerData;

namespace {

constexpr const char* kScrolledWarning = "pointer scrolled ";

std::string Text(Vector2 v) {
    char buffer[64];
    // snprintf never writes past the buffer, so extremely large coordinates are cut short.
    std::snprintf(buffer, sizeof buffer, "(%.2f, %.2f)", double(v.x), double(v.y));
    return buffer;
}

}  // namespace

bool ClickPointerRaw::changefuncregistered = false;

void ClickPointerRaw::OnStart() {
    rtRect = Owner()->GetComponent<platform::ui::UiElement>();
    if (const platform::ui::UiElement* own = rtRect.Get()) {
        const Vector2 size = own->Size();
        // The offset from centre to pivot. A 200 wide element with its pivot at the left edge gets
        // 200 * (0 - 0.5) = -100.
        pivotSize = Vector2::Scale(size, own->Pivot() - Vector2(0.5f, 0.5f));
        slideSize = Vector2::Scale(size, slideRatio);
    }
}

void ClickPointerRaw::OnDestroy() {
    onClick.RemoveAllListeners();
}

std::optional<Vector2> ClickPointerRaw::FromCentre(Vector2 screen, const platform::ui::Camera* camera) const {
    Vector2 local;
    if (!platform::ui::ScreenPointToLocalPointInRectangle(rtRect.Get(), screen, camera, local)) return {};
    // The converted point is relative to the pivot, and adding pivotSize makes it relative to the
    // centre. With an offset of -100, local x 150 becomes 50.
    return local + pivotSize;
}

bool ClickPointerRaw::InCentralArea(const PointerData& eventData) const {
    const auto p = FromCentre(eventData.position, eventData.pressEventCamera.Get());
    // slideSize is measured from the centre to each side, so the default ratio of 0.5 covers the
    // whole element: 200 wide gives 100 either way. A point exactly on the limit is outside.
    return p && std::abs(p->x) < slideSize.x && std::abs(p->y) < slideSize.y;
}

bool ClickPointerRaw::CanClick(const PointerData& eventData) {
    return eventData.button == platform::ui::PointerButton::Left;
}

void ClickPointerRaw::SetWrapScroll(WrapScroll* _wscroll) {
    wscroll = _wscroll;
}

void ClickPointerRaw::SetRectScroll(platform::ui::ScrollView* _rscroll) {
    rscroll = _rscroll;
    // A null view returns before the flag is set, so it does not use up the single registration.
    if (changefuncregistered || !_rscroll) return;
    // The lambda captures nothing, so it can outlive this component.
    _rscroll->onValueChanged.AddListener(
        [](Vector2 position) { platform::LogWarning(kScrolledWarning + Text(position)); });
    changefuncregistered = true;
}

void ClickPointerRaw::OnPointerDown(PointerData& eventData) {
    pointerStamp = float(platform::Time::UnscaledTime());
    pressed = true;
    // A button that cannot click starts out as already used, which keeps a subclass that checks
    // this flag from clicking on release.
    invoked = !CanClick(eventData);
}

void ClickPointerRaw::OnPointerUp(PointerData& eventData) {
    if (!CanClick(eventData)) return;
    bool clicks;
    // A first touch still in its Moved phase is judged by movement, wherever it ends. With
    // restrict at 10, a press at (100, 100) released at (106, 108) is exactly 10 away and passes
    // if the last delta is within 10 too. Other releases are judged by position.
    if (platform::Input::TouchCount() > 0 &&
        platform::Input::GetTouch(0).phase == platform::TouchPhase::Moved)
        clicks = eventData.delta.Magnitude() <= restrict &&
                 Vector2::Distance(eventData.pressPosition, eventData.position) <= restrict;
    else
        clicks = InCentralArea(eventData);
    if (clicks) onClick.Invoke();
}

void ClickPointerRaw::OnPointerExit(PointerData&) {}

void ClickPointerRaw::Describe(platform::reflect::ClassBuilder<ClickPointerRaw>& c) {
    using Self = ClickPointerRaw;
    // onClick is exposed as a pointer to the live signal and has no setter, so scripts can add
    // listeners but not replace it.
    c.Name("ClickPointerRaw")
        .Property("onClick", [](const Self& s) { return const_cast<platform::ui::ClickSignal*>(&s.onClick); })
        .Field("restrict", &Self::restrict)
        .Field("blockmove", &Self::blockmove)
        .Field("slideRatio", &Self::slideRatio)
        .Field("rtRect", &Self::rtRect)
        .Field("slideSize", &Self::slideSize)
        .Field("pivotSize", &Self::pivotSize)
        .Field("wscroll", &Self::wscroll)
        .Field("rscroll", &Self::rscroll)
        .Field("pointerStamp", &Self::pointerStamp)
        .Field("pressed", &Self::pressed)
        .Field("invoked", &Self::invoked)
        .StaticField("changefuncregistered", &Self::changefuncregistered, platform::reflect::Access::Read)
        .Method("SetWrapScroll", &Self::SetWrapScroll)
        .Method("SetRectScroll", &Self::SetRectScroll)
        .Method("OnPointerDown", &ScriptPointerHandler<Self, &Self::OnPointerDown>)
        .Method("OnPointerUp", &ScriptPointerHandler<Self, &Self::OnPointerUp>)
        .Method("OnPointerExit", &ScriptPointerHandler<Self, &Self::OnPointerExit>);
}

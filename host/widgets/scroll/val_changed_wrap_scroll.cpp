/*
 * Sorts a scroll view's normalized position into three zones and calls the Lua function of the
 * zone. The view's own value event drives OnValueChanged, which stores position and zone before
 * the call; SetValChanged stores the same two without calling.
 */
#include "host/widgets/scroll/val_changed_wrap_scroll.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/reflect/registry.h"

using platform::Vector2;
using platform::lua::Function;

namespace {

// Drops the reference held so far before the slot takes over the new one.
void Replace(Function& slot, Function f) {
    slot.Release();
    slot = std::move(f);
}

}  // namespace

void ValChangedWrapScroll::OnCreate() {
    onValueChanged.AddListener([this](Vector2 position) { OnValueChanged(position); });
}

void ValChangedWrapScroll::OnDestroy() {
    leftFunction.Release();
    midFunction.Release();
    rightFunction.Release();
}

int ValChangedWrapScroll::ZoneOf(Vector2 position) const {
    const float v = vertical ? position.y : position.x;
    // With the defaults 0.3 is already middle and 0.7 already right. The left test comes first, so
    // if the left threshold lies above the right one there is no middle zone.
    return v < LeftThreshold ? -1 : (v < RightThreshold ? 0 : 1);
}

void ValChangedWrapScroll::OnValueChanged(Vector2 position) {
    valChanged = position;
    curIndex = ZoneOf(position);
    const Function& f = curIndex < 0 ? leftFunction : (curIndex == 0 ? midFunction : rightFunction);
    // A zone without a function is skipped, and a failing function is logged without stopping the
    // update.
    if (f)
        if (auto r = f.Call(); !r) platform::LogError(r.Failure().Text());
    // Written after the call, so the function can compare lastIndex with curIndex to tell whether
    // the zone was just entered.
    lastIndex = curIndex;
}

void ValChangedWrapScroll::SetValChanged(Vector2 value) {
    valChanged = value;
    curIndex = ZoneOf(value);
}

void ValChangedWrapScroll::SetLeftThreshold(float num) {
    // A NaN fails both comparisons and is ignored as well.
    if (num >= 0 && num <= 1) LeftThreshold = num;
}

void ValChangedWrapScroll::SetRightThreshold(float num) {
    if (num >= 0 && num <= 1) RightThreshold = num;
}

void ValChangedWrapScroll::SetLeftFunction(Function f) {
    Replace(leftFunction, std::move(f));
}

void ValChangedWrapScroll::SetMidFunction(Function f) {
    Replace(midFunction, std::move(f));
}

void ValChangedWrapScroll::SetRightFunction(Function f) {
    Replace(rightFunction, std::move(f));
}

void ValChangedWrapScroll::Describe(platform::reflect::ClassBuilder<ValChangedWrapScroll>& c) {
    using Self = ValChangedWrapScroll;
    c.Name("ValChangedWrapScroll")
        .Base<platform::ui::ScrollView>()
        .Field("valChanged", &Self::valChanged)
        .Field("LeftThreshold", &Self::LeftThreshold)
        .Field("RightThreshold", &Self::RightThreshold)
        .Field("lastIndex", &Self::lastIndex)
        .Field("curIndex", &Self::curIndex)
        .Field("leftFunction", &Self::leftFunction)
        .Field("midFunction", &Self::midFunction)
        .Field("rightFunction", &Self::rightFunction)
        .Property("ValChanged", &Self::ValChanged, &Self::SetValChanged)
        .Method("SetLeftThreshold", &Self::SetLeftThreshold)
        .Method("SetRightThreshold", &Self::SetRightThreshold)
        .Method("SetLeftFunction", &Self::SetLeftFunction)
        .Method("SetMidFunction", &Self::SetMidFunction)
        .Method("SetRightFunction", &Self::SetRightFunction);
}

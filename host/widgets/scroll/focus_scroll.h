#pragma once
// FocusScroll: a LiteScroll that shrinks its elements with their distance from the viewport's centre and
// draws them sideways as they shrink. An element d content units from the centre along the axis is scaled
// by 1 - ScaleRatio × |d| / 100 (not clamped: far elements turn over) and shifted across the axis by
// (1 - scale) × FocusRatio × the viewport size. Init lists the content's children; every late frame
// re-applies the scale and the shift.

#include <vector>

#include "host/widgets/scroll/lite_scroll.h"

class FocusScroll : public LiteScroll {
public:
    float ScaleRatio = 0.1f;                 // scale lost per 100 units from the centre
    float FocusRatio = -0.1f;                // sideways shift at scale 0, as a fraction of the viewport size
    platform::Vector3 focusOffset{1, 1, 1};  // the viewport size × FocusRatio, set by Init
    std::vector<platform::Handle<platform::ui::UiElement>> listElts;  // the content's children at Init
    std::vector<platform::Vector3> posElts;  // their local positions before any shift

    static void Describe(platform::reflect::ClassBuilder<FocusScroll>& c);

protected:
    // The base layout, then lists the content's children. An element listed before keeps its recorded
    // position (its current one carries the shift), unless `align` has just laid it out again.
    void afterInit() override;
    void afterLateUpdate() override;
};

#pragma once
// Row and column layout groups: place the active child elements one after another along an axis.
//
// Each child takes its preferred size along the axis when the group controls that size (a nested group's
// own preferred size, a text's preferred size, else its current size), or keeps its size; with
// force-expand the free space is shared out equally. The line of children is aligned inside the padded
// rectangle by `childAlignment`; across the axis each child is aligned, or stretched with force-expand
// when the group controls that size. Children get top-left anchors. The layout step of the UI rebuild
// phase applies every group (outer ones first); Recompute applies one at once.

#include "platform/core/component.h"
#include "platform/ui/element.h"
#include "platform/ui/graphic.h"

namespace platform::ui {

enum class ChildAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class LinearLayout : public LayoutController {
public:
    int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    float spacing = 0;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;

    Axis LayoutAxis() const { return axis_; }
    // Places the children now (after a child's size or content changed).
    void Recompute() { ApplyLayout(); }
    void ApplyLayout() override;
    // Padding, plus the children's preferred sizes and spacing along the axis, or the largest child across.
    float PreferredSize(Axis axis) const;

    static void Describe(reflect::ClassBuilder<LinearLayout>& c);

protected:
    explicit LinearLayout(Axis axis) : axis_(axis) {}

private:
    Axis axis_;
};

class RowLayout final : public LinearLayout {
public:
    RowLayout() : LinearLayout(Axis::Horizontal) {}
    static void Describe(reflect::ClassBuilder<RowLayout>& c);
};

class ColumnLayout final : public LinearLayout {
public:
    ColumnLayout() : LinearLayout(Axis::Vertical) {}
    static void Describe(reflect::ClassBuilder<ColumnLayout>& c);
};

// The size `element` would like along `axis`: a layout group's preferred size, a text's preferred size,
// else its current size.
float PreferredSizeOf(const UiElement& element, Axis axis);

}  // namespace platform::ui

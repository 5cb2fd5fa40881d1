/*
 * Measures what a row or column would like to be and writes anchors, sizes and positions into its
 * child elements. PreferredSizeOf and LinearLayout::PreferredSize call each other, so nested
 * groups are measured recursively until a text or an element's current size ends the descent.
 * ApplyLayout first measures the children along the axis, then places them in a second pass,
 * because the free space is known only once all sizes are summed. Measuring and placing both take
 * their children from LaidOutChildren and so agree on which ones count.
 */
#include "platform/ui/layout_group.h"

#include <algorithm>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/text.h"

namespace platform::ui {
namespace {

// Inactive children and children without a UiElement are left out altogether, so they take neither
// a slot nor a gap of spacing. The order of the children in the parent is the order in the line.
std::vector<UiElement*> LaidOutChildren(const SceneObject* owner) {
    std::vector<UiElement*> out;
    for (SceneObject* child : owner->ChildrenSnapshot())
        if (child->IsActiveSelf())
            if (UiElement* e = child->GetComponent<UiElement>()) out.push_back(e);
    return out;
}

// 0, 0.5 or 1: where the line sits in the free space along x (column 0) or y from the top (row 0).
float AlignmentFraction(ChildAlignment a, Axis axis) {
    // Relies on the enumerators running row by row, three to a row. MiddleRight is 5: 5 % 3 = 2
    // gives 1 along x, 5 / 3 = 1 gives 0.5 along y.
    const int i = int(a);
    return axis == Axis::Horizontal ? float(i % 3) * 0.5f : float(i / 3) * 0.5f;
}

}  // namespace

// An active layout group wins over a text on the same object, and a disabled one is passed over.
// An element without an owner reports its current size.
float PreferredSizeOf(const UiElement& element, Axis axis) {
    const SceneObject* o = element.Owner();
    if (o) {
        for (LinearLayout* l : o->GetComponents<LinearLayout>())
            if (l->IsActiveAndEnabled()) return l->PreferredSize(axis);
        if (Text* t = o->GetComponent<Text>(); t && t->IsActiveAndEnabled())
            return axis == Axis::Horizontal ? t->PreferredWidth() : t->PreferredHeight();
    }
    return element.Size()[int(axis)];
}

float LinearLayout::PreferredSize(Axis axis) const {
    const int a = int(axis);
    const float padding =
        axis == Axis::Horizontal ? float(paddingLeft + paddingRight) : float(paddingTop + paddingBottom);
    if (!Owner()) return padding;
    const std::vector<UiElement*> children = LaidOutChildren(Owner());
    const bool controls = axis == Axis::Horizontal ? childControlWidth : childControlHeight;
    // Sizes add up along the group's own axis, and across it the largest one counts. A row with
    // children 30 and 50 wide, spacing 10 and padding 5 on both sides prefers 30 + 50 + 10 + 10 =
    // 100.
    float total = 0;
    for (const UiElement* child : children) {
        const float size = controls ? PreferredSizeOf(*child, axis) : child->Size()[a];
        total = axis == axis_ ? total + size : std::max(total, size);
    }
    // There is one gap fewer than there are children. The empty check matters because size() - 1
    // would wrap round to a huge unsigned number.
    if (axis == axis_ && !children.empty()) total += spacing * float(children.size() - 1);
    return total + padding;
}

void LinearLayout::ApplyLayout() {
    UiElement* self = Owner() ? Owner()->GetComponent<UiElement>() : nullptr;
    if (!self) return;
    const std::vector<UiElement*> children = LaidOutChildren(Owner());
    // Leaving here also keeps the gap count and the division by the number of children below from
    // running on zero.
    if (children.empty()) return;
    const Vector2 size = self->Size();
    const float inner[2] = {size.x - float(paddingLeft + paddingRight),
                            size.y - float(paddingTop + paddingBottom)};
    const float start[2] = {float(paddingLeft), float(paddingTop)};  // from the left and from the top
    const bool control[2] = {childControlWidth, childControlHeight};
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
    // The axis value doubles as the index into the two-element arrays and vectors, with 0 for x
    // and 1 for y, so 1 - along is the other axis.
    const int along = int(axis_), across = 1 - along;
    const Axis acrossAxis = Axis(across);

    std::vector<float> sizes;
    float used = spacing * float(children.size() - 1);
    for (const UiElement* child : children) {
        sizes.push_back(control[along] ? PreferredSizeOf(*child, axis_) : child->Size()[along]);
        used += sizes.back();
    }
    // Children that need more than the inner size are not shrunk: free stops at 0 and the line
    // runs past the padding. With 200 inside, sizes 50 and 70 and spacing 10, used is 130 and free
    // is 70, so force-expand adds 35 to each slot.
    const float free = std::max(0.0f, inner[along] - used);
    const float extra = expand[along] ? free / float(children.size()) : 0;
    // The line as a whole is aligned only when nothing expands into the free space.
    float pos = start[along] + (expand[along] ? 0 : free * AlignmentFraction(childAlignment, axis_));

    for (std::size_t i = 0; i < children.size(); ++i) {
        UiElement* child = children[i];
        const float slot = sizes[i] + extra;
        // Only a child whose size the group controls grows into its slot; another keeps its size
        // and is aligned inside the slot below.
        const float mainSize = control[along] ? slot : sizes[i];
        float crossSize = child->Size()[across];
        if (control[across]) crossSize = expand[across] ? inner[across] : PreferredSizeOf(*child, acrossAxis);
        // A child larger than the inner size makes the difference negative, so a centred one
        // sticks out equally on both sides.
        const float crossPos =
            start[across] + (inner[across] - crossSize) * AlignmentFraction(childAlignment, acrossAxis);
        // Within an expanded slot a child that keeps its size is aligned too.
        const float mainPos = pos + (slot - mainSize) * AlignmentFraction(childAlignment, axis_);

        const Vector2 topLeft{0, 1};
        // Each setter is called only when the value differs, so applying a settled layout again
        // writes nothing.
        if (!(child->AnchorMin() == topLeft)) child->SetAnchorMin(topLeft);
        if (!(child->AnchorMax() == topLeft)) child->SetAnchorMax(topLeft);
        Vector2 wanted = child->Size();
        wanted[along] = mainSize;
        wanted[across] = crossSize;
        if (!(child->SizeDelta() == wanted)) child->SetSizeDelta(wanted);  // with equal anchors size = delta
        const Vector2 pivot = child->Pivot();
        Vector2 offset;  // from the parent's top-left corner, y downwards
        offset[along] = mainPos;
        offset[across] = crossPos;
        // Turns a top-left offset with y downwards into the pivot's position relative to the
        // top-left anchor with y upwards. Offset (10, 20), size (100, 40) and a centred pivot give
        // (10 + 50, -(20 + 20)) = (60, -40).
        const Vector2 anchored{offset.x + pivot.x * wanted.x, -(offset.y + (1 - pivot.y) * wanted.y)};
        if (!(child->AnchoredPosition() == anchored)) child->SetAnchoredPosition(anchored);
        // Advances by the slot and not by the child's own size, so the shared-out space stays with
        // its child.
        pos += slot + spacing;
    }
}

void LinearLayout::Describe(reflect::ClassBuilder<LinearLayout>& c) {
    c.Name("UI.LinearLayout")
        .Enum<ChildAlignment>("ChildAlignment", {{"UpperLeft", ChildAlignment::UpperLeft},
                                                 {"UpperCenter", ChildAlignment::UpperCenter},
                                                 {"UpperRight", ChildAlignment::UpperRight},
                                                 {"MiddleLeft", ChildAlignment::MiddleLeft},
                                                 {"MiddleCenter", ChildAlignment::MiddleCenter},
                                                 {"MiddleRight", ChildAlignment::MiddleRight},
                                                 {"LowerLeft", ChildAlignment::LowerLeft},
                                                 {"LowerCenter", ChildAlignment::LowerCenter},
                                                 {"LowerRight", ChildAlignment::LowerRight}})
        .Field("paddingLeft", &LinearLayout::paddingLeft)
        .Field("paddingRight", &LinearLayout::paddingRight)
        .Field("paddingTop", &LinearLayout::paddingTop)
        .Field("paddingBottom", &LinearLayout::paddingBottom)
        .Field("spacing", &LinearLayout::spacing)
        .Field("childAlignment", &LinearLayout::childAlignment)
        .Field("childControlWidth", &LinearLayout::childControlWidth)
        .Field("childControlHeight", &LinearLayout::childControlHeight)
        .Field("childForceExpandWidth", &LinearLayout::childForceExpandWidth)
        .Field("childForceExpandHeight", &LinearLayout::childForceExpandHeight)
        .Method("Recompute", &LinearLayout::Recompute)
        .Method("PreferredSize", &LinearLayout::PreferredSize);
}

// Names LinearLayout as the base in place of listing its fields again; the axis passed by the
// constructor is the one difference.
void RowLayout::Describe(reflect::ClassBuilder<RowLayout>& c) {
    c.Name("UI.RowLayout").Base<LinearLayout>();
}

void ColumnLayout::Describe(reflect::ClassBuilder<ColumnLayout>& c) {
    c.Name("UI.ColumnLayout").Base<LinearLayout>();
}

}  // namespace platform::ui

/*
 * Measures child elements along one axis, optionally positions them, and resizes its own element
 * to fit. OnCreate records the starting size and flushes once; OnUpdate keeps flushing until
 * setted, which is reached after kSettleFlushes counted flushes unless alwaysDirty holds. SetDirty
 * or a manual Flush restarts that count. Within a flush the order is parentLayout first, then the
 * children, then this element and the row or column around it.
 */
#include "host/widgets/scroll/en_preferred_layout.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/text.h"

using platform::Handle;
using platform::ui::Axis;
using platform::ui::UiElement;

void EnPreferredLayout::OnCreate() {
    m_rectTrans = Owner()->GetComponent<UiElement>();
    if (const UiElement* self = m_rectTrans.Get()) {
        const platform::Vector2 size = self->Size();
        oriWidth = preferredWidth = size.x;
        oriHeight = preferredHeight = size.y;
    }
    // Fills in missing gaps: with spacing 10 and three children, an empty list becomes 0, 10, 10,
    // and a list holding only 5 becomes 0, 5, 10. A list that already covers the children is used
    // as given.
    if (childSpacing.size() < childElts.size()) {
        childSpacing.insert(childSpacing.begin(), 0.0f);  // the first child takes no gap
        childSpacing.resize(std::max(childSpacing.size(), childElts.size()), spacing);
    }
    Flush(true);
}

void EnPreferredLayout::OnUpdate() {
    if (!setted) Flush(false);
}

// Children added after creation may have no entry of their own and fall back to spacing.
float EnPreferredLayout::GapBefore(std::size_t child) const {
    return child < childSpacing.size() ? childSpacing[child] : spacing;
}

// Needs a live m_rectTrans and a parent; Flush checks both before it gets here.
void EnPreferredLayout::Resize(Axis axis, float size) {
    m_rectTrans->SetSizeWithCurrentAnchors(axis, size);
    const platform::SceneObject* parent = Owner()->Parent();
    platform::ui::LinearLayout* layout = nullptr;
    if (axis == Axis::Horizontal)
        layout = parent->GetComponent<platform::ui::RowLayout>();
    else
        layout = parent->GetComponent<platform::ui::ColumnLayout>();
    if (layout && layout->IsActiveAndEnabled()) layout->Recompute();
}

void EnPreferredLayout::Flush(bool _manual) {
    // flushing_ ends the recursion when parentLayout links lead back to this object.
    if (!IsAlive() || !IsEnabled() || !m_rectTrans || !Owner()->Parent() || flushing_) return;
    flushing_ = true;
    // Only a manual flush restarts the count; if the per-frame one did, the layout would never
    // settle.
    if (_manual) {
        dirtyCount = 0;
        setted = false;
    }
    // The parent runs before this element resizes below, so if it lists this element it measures
    // the old size and takes up a change on a later flush.
    if (EnPreferredLayout* parent = parentLayout.Get()) parent->Flush(_manual);

    const bool row = layoutType == kRow;
    float w = 0, h = 0;
    if (row || layoutType == kColumn) {
        // Runs from the leading padding to the end of the last child. In a row with left 5, right
        // 5, gap 10 and widths 40 and 30, the children start at 5 and 55, extent ends at 85 and w
        // is 90.
        float extent = row ? left : upper;
        bool first = true;
        for (std::size_t i = 0; i < childElts.size(); ++i) {
            UiElement* child = childElts[i].Get();
            // Hidden children take neither room nor gap, while i still advances so that gaps stay
            // tied to list positions.
            if (!child || !child->Owner()->IsActiveSelf()) continue;
            const float gap = first ? 0 : GapBefore(i);
            first = false;
            const platform::Vector2 at = child->AnchoredPosition();
            // Columns grow downwards, hence the negated y. Without align the children stay where
            // they are but still count towards the size.
            if (align)
                child->SetAnchoredPosition(row ? platform::Vector2(extent + gap, at.y)
                                               : platform::Vector2(at.x, -(extent + gap)));
            platform::ui::Text* text = child->Owner()->GetComponent<platform::ui::Text>();
            float size = 0;
            // In a row a text's rectangle is also set to its preferred width; in a column its
            // height is only measured.
            if (row && text) {
                size = text->PreferredWidth();
                child->SetSizeDelta({size, child->SizeDelta().y});
            } else if (text) {
                size = text->PreferredHeight();
            } else {
                size = child->Size()[row ? 0 : 1];
            }
            // Sizes are unscaled, so a child 40 wide at scale 0.5 takes up 20.
            extent += gap + size * child->LocalScale()[row ? 0 : 1];
        }
        (row ? w : h) = extent + (row ? right : lower);
    }

    // Without is_reduce, only an extent above the preferred size causes a resize. The axis not
    // laid out stays 0, and the test for a positive extent keeps is_reduce from collapsing it.
    if ((is_reduce && w > 0) || w > preferredWidth) Resize(Axis::Horizontal, w);
    if ((is_reduce && h > 0) || h > preferredHeight) Resize(Axis::Vertical, h);

    // alwaysDirty short-circuits the increment, so the count stands still while it is set.
    if (!alwaysDirty && ++dirtyCount >= kSettleFlushes) setted = true;
    flushing_ = false;
}

// Does not flush by itself; the next update does, measured against the size recorded at creation.
void EnPreferredLayout::SetDirty() {
    dirtyCount = 0;
    setted = false;
    preferredWidth = oriWidth;
    preferredHeight = oriHeight;
}

void EnPreferredLayout::AddElt(Handle<UiElement> elt) {
    SetDirty();
    // An empty or already listed handle is not added, though the layout has been marked dirty by
    // then.
    if (elt && std::find(childElts.begin(), childElts.end(), elt) == childElts.end())
        childElts.push_back(elt);
}

void EnPreferredLayout::RemoveElt(Handle<UiElement> elt) {
    std::erase(childElts, elt);
}

void EnPreferredLayout::Describe(platform::reflect::ClassBuilder<EnPreferredLayout>& c) {
    c.Name("EnPreferredLayout")
        .Field("childElts", &EnPreferredLayout::childElts)
        .Field("childSpacing", &EnPreferredLayout::childSpacing)
        .Field("parentLayout", &EnPreferredLayout::parentLayout)
        .Field("is_reduce", &EnPreferredLayout::is_reduce)
        .Field("align", &EnPreferredLayout::align)
        .Field("layoutType", &EnPreferredLayout::layoutType)
        .Field("spacing", &EnPreferredLayout::spacing)
        .Field("left", &EnPreferredLayout::left)
        .Field("right", &EnPreferredLayout::right)
        .Field("upper", &EnPreferredLayout::upper)
        .Field("lower", &EnPreferredLayout::lower)
        .Field("alwaysDirty", &EnPreferredLayout::alwaysDirty)
        .Field("setted", &EnPreferredLayout::setted)
        .Field("dirtyCount", &EnPreferredLayout::dirtyCount)
        .Field("oriWidth", &EnPreferredLayout::oriWidth)
        .Field("oriHeight", &EnPreferredLayout::oriHeight)
        .Field("preferredWidth", &EnPreferredLayout::preferredWidth)
        .Field("preferredHeight", &EnPreferredLayout::preferredHeight)
        .Field("m_rectTrans", &EnPreferredLayout::m_rectTrans)
        .Method("Flush", &EnPreferredLayout::Flush, platform::reflect::Defaults(true))
        .Method("SetDirty", &EnPreferredLayout::SetDirty)
        .Method("AddElt", &EnPreferredLayout::AddElt)
        .Method("RemoveElt", &EnPreferredLayout::RemoveElt);
}

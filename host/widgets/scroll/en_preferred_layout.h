#pragma once
// EnPreferredLayout: sizes its element to fit a listed set of children laid out in a row or a column,
// and optionally places them.
//
// A flush measures the active listed children one after another (a child with a text first takes its
// text's preferred width in a row), adds the gaps and the margins, and resizes the element: to the
// content size exactly with `is_reduce`, else only where the content outgrows the preferred size (the
// size measured at creation). A parent row or column layout of the element re-measures after a resize.
// After a reset the layout flushes in three consecutive frames, so that texts and nested layouts can
// settle, and then rests (unless `alwaysDirty`).

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/ui/element.h"

class EnPreferredLayout : public platform::Component {
public:
    static constexpr std::int32_t kRow = 0;
    static constexpr std::int32_t kColumn = 1;
    // Flushes after a reset before the layout rests.
    static constexpr std::int32_t kSettleFlushes = 3;

    std::vector<platform::Handle<platform::ui::UiElement>> childElts;  // laid out in this order
    // The gap before each child (entry i for child i); a child without an entry takes `spacing`.
    std::vector<float> childSpacing;
    platform::Handle<EnPreferredLayout> parentLayout;       // flushed first
    bool is_reduce = false;                                 // shrink to the content too
    bool align = false;                                     // also place the children
    std::int32_t layoutType = kRow;                         // kRow or kColumn; other values lay out nothing
    float spacing = 0;                                      // fills childSpacing at creation
    float left = 0, right = 0, upper = 0, lower = 0;        // margins
    bool alwaysDirty = false;                               // flush every frame
    bool setted = false;                                    // settled: per-frame flushing stops
    std::int32_t dirtyCount = 0;                            // flushes since the last reset
    float oriWidth = 100, oriHeight = 100;                  // own size at creation
    float preferredWidth = 100, preferredHeight = 100;      // not shrunk below (without is_reduce)
    platform::Handle<platform::ui::UiElement> m_rectTrans;  // own element

    // Lays the children out and resizes; a manual flush restarts the settling frames. Nothing while the
    // component is off, or its element is missing or has no parent.
    void Flush(bool _manual = true);
    // Restarts the settling frames with the preferred size back at the size measured at creation.
    void SetDirty();
    // SetDirty, then lists `elt` last unless it is listed already.
    void AddElt(platform::Handle<platform::ui::UiElement> elt);
    // Takes `elt` off the list (childSpacing is left as it is).
    void RemoveElt(platform::Handle<platform::ui::UiElement> elt);

    static void Describe(platform::reflect::ClassBuilder<EnPreferredLayout>& c);

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    float GapBefore(std::size_t child) const;
    void Resize(platform::ui::Axis axis, float size);

    bool flushing_ = false;  // a parentLayout chain that loops back ends here
};

#pragma once
// LiteScrollSlider: the scroll bar a LiteScroll drives. The view hands it its sizes and position
// (Init, OnNormalizationChanged); dragging the thumb sets the view's position through `slidingFunc`.
//
// The thumb's length is the track length × viewport length / (content length + 1); the track shows only
// while that is a proper fraction of the track (needSliding). While the view is overscrolled the thumb
// shortens, never below 10 units. A vertical thumb sits at the track's top at the start (anchored y 0) and
// moves down to -travel; a horizontal one moves right from 0 to travel. Main thread only.

#include <functional>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"

class LiteScrollSlider : public platform::Component,
                         public platform::ui::InitializePotentialDragHandler,
                         public platform::ui::DragHandler,
                         public platform::ui::EndDragHandler {
public:
    platform::Handle<platform::ui::UiElement> slidingArea;  // the track, shown only while needed
    platform::Handle<platform::ui::UiElement> slidingBar;   // the thumb
    bool vertical = false;                                  // copied from the view by Init
    bool needSliding = true;
    platform::Vector2 slidingSize{1, 1};     // the track's size
    platform::Vector2 normalizedArea{1, 1};  // the thumb's travel (track length - thumb length) on the axis
    float baseBarScale = 1;                  // viewport length / (content length + 1)
    bool holding = false;                    // the thumb is held
    // Sets the view's position; false once the view is gone.
    std::function<bool(platform::Vector2)> slidingFunc;

    // Measures the track, sizes and places the thumb for the view's sizes and position (vectors of the
    // view; only the axis components count) and shows or hides the track.
    void Init(bool _vertical, platform::Vector2 _viewportSize, platform::Vector2 _contentSize,
              platform::Vector2 _normalization, std::function<bool(platform::Vector2)> _slidingFunc);
    // Places the thumb for a position of the view; nothing while held or not needed.
    void OnNormalizationChanged(platform::Vector2 n);

    void OnInitializePotentialDrag(platform::ui::PointerData& eventData) override;
    // Moves the thumb with the pointer within its travel and scrolls the view to match.
    void OnDrag(platform::ui::PointerData& eventData) override;
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    static void Describe(platform::reflect::ClassBuilder<LiteScrollSlider>& c);

private:
    int AxisIndex() const { return vertical ? 1 : 0; }
};

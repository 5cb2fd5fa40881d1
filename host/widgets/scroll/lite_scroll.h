#pragma once
// LiteScroll: a one-axis scroll view with its own physics. The position is a normalized value n (0 ... 1
// along the axis, beyond that while overscrolled) and the content follows it:
//   horizontal: content anchored position = (-n.x * A.x, -A.y * n.y); n.x = 0 shows the left end;
//   vertical:   content anchored position = (-A.x * n.x, A.y * (1 - n.y)); n.y = 1 shows the top end;
// A being the scroll range `normalizedArea` (content size - viewport size, along the axis). The template
// anchors and pivots the content so that these relations hold.
//
// Motion: the content follows the finger, resisting past either end by 1 / (1 + 20 * overshoot) (or
// clamped there with boundsLock); a release coasts on a deceleration curve of its own, and a release or a
// coast that ends past an end glides back into range (0.2 s and 0.06 s). ScrollToPosition jumps, or
// animates with a cubic ease-out. Pulls past an end that exceed releaseHintThreshold content units latch
// a release state and fire the hint callback once; the release then fires the release callback.
//
// States: Idle, Held (a pointer went down: holding), Coasting (decelerating), Animating
// (m_bscrollTargeting). Every transition into Idle from a release, a coast or an animation calls
// onScrollStopped (here: endScrollAction), except the end of an animation marked `aligning`. A pointer-down
// stops animation and coasting. A pointer-down that never becomes a drag leaves holding set until the next
// end-drag, and no stop is reported meanwhile. Drags running across the axis go to `event_fallback`.
//
// A view whose content is not longer than its viewport (needScroll false) ignores drags, manual moves and
// coasting; positions set directly still apply. Callbacks that are not set are skipped; Lua errors in them
// are logged. Destruction releases the callbacks. Main thread only; nothing is allocated while scrolling.

#include "host/widgets/scroll/drag_interface.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"

class LiteScrollSlider;

class LiteScroll : public DragInterface {
public:
    enum class ReleaseState { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

    // Settings (a template sets them; scripts may read and write them).
    platform::Handle<platform::ui::UiElement> viewport;  // the visible window, measured by Init
    platform::Handle<platform::ui::UiElement> content;   // the moving element
    platform::Handle<DragInterface> event_fallback;      // receives the drags that run across the axis
    float fallback_ratio = 5;  // a drag moving more than this × its along-axis movement sideways is handed on
    platform::Handle<LiteScrollSlider> sliderBar;
    bool vertical = false;
    bool reverse = false;     // vertical views start at the bottom; alignItems lays out from the far end
    bool shrinkable = false;  // the scroll range is at least 1 on both axes, so the view always scrolls
    bool align = false;       // Init lays out the content's LiteScrollItem children (alignItems)
    bool boundsLock = false;  // clamp at the ends instead of overscrolling
    float decelerationRate = 0.2f;         // release speed to normalized speed
    float decelerationDelta = 1;           // growth per second of the curve's variable
    float decelerationStart = 2;           // the curve's start parameter
    float decelerationTarget = 3;          // the curve's variable at which coasting has stopped
    float decelerationSummit = 1;          // kept for templates; nothing reads it
    float elasticRate = 100;               // how fast an overscroll eats the remaining deceleration
    float decelerationSpeedThreshold = 0;  // normalized release speed at or below which nothing coasts
    float fSpacing = 0, fLeftOffset = 0, fRightOffset = 0, fTopOffset = 0, fBottomOffset = 0;
    float releaseHintThreshold = 40;  // content units past an end that latch a release state

    // No-argument callbacks; scripts set them through write-only properties.
    platform::lua::Function beginDragAction;         // every begin-drag
    platform::lua::Function endScrollAction;         // every stop (see the states above)
    platform::lua::Function upLeftReleaseAction;     // end-drag with Up or Left latched
    platform::lua::Function downRightReleaseAction;  // end-drag with Down or Right latched
    platform::lua::Function upLeftHintAction;        // a pull past the start first exceeds the threshold
    platform::lua::Function downRightHintAction;     // a pull past the end first exceeds the threshold

    // State (scripts may read it).
    platform::Vector2 _normalizedPosition;
    bool _dirty = false;  // the range is re-measured late in every frame while set
    int _dirtyCount = 0;  // frames left in the re-measure countdown after Init
    ReleaseState releaseState = ReleaseState::None;
    platform::Vector2 lastNomalization;  // the position at the last late-frame check
    platform::Vector2 viewportSize{1, 1};
    platform::Vector2 normalizedArea{1, 1};
    bool holding = false;         // a pointer is down on the view
    bool exceeding = false;       // the position was pushed past an end
    platform::Vector2 lastSpeed;  // screen units per second while dragging; normalized while coasting
    float decelerationRatio = 0;  // the fraction of lastSpeed applied
    bool decelerating = false;
    float decelerationGrow = 0;   // the deceleration curve's variable
    bool needScroll = true;       // the content is longer than the viewport along the axis
    bool needLateUpdate = false;  // Init runs again at the next frame
    platform::Vector2 m_scrollStart, m_scrollTarget;
    bool m_bscrollTargeting = false;
    float m_scrollDuration = 0, m_scrollDelta = 0;
    bool aligning = false;  // the running animation aligns items; its end is not a stop

    platform::Vector2 NormalizedPosition() const { return _normalizedPosition; }
    // Sets the position (with the elastic rules while held or coasting).
    void SetNormalizedPosition(platform::Vector2 position) { syncContentPosition(position.x, position.y); }
    bool Dirty() const { return _dirty; }
    // Before Init's countdown (or after it ran out) sets the flag and re-measures at once; in the last
    // frame of the countdown a true value adds a frame; otherwise nothing.
    void SetDirty(bool dirty);

    // Measures the viewport and the scroll range and lays out the content (afterInit). With
    // needLateUpdate the measuring is left to the next frame (the layout still runs now).
    void Init(bool needLateUpdate = false);
    // Jumps (duration <= 0: the position is set and UpdateItemPos(false, forceUpdate, false) runs) or
    // animates there with a cubic ease-out. Either way coasting ends; a jump also ends a running
    // animation, and a jump that interrupts a motion reports the stop.
    void ScrollToPosition(platform::Vector2 vTarget, float duration, bool forceUpdate = false);
    // Shows the content for the current position; nothing here. Runs late in a frame when the position
    // changed (forceUpdate = needScroll) and after a jump.
    virtual void UpdateItemPos(bool init = false, bool forceUpdate = false, bool onlyPos = false);
    // Moves the content by `delta` content units, then glides back into range in 0.2 s.
    void moveScrollManually(platform::Vector2 delta);

    // Stops animation and coasting and holds the view (handed on to event_fallback first).
    void OnInitializePotentialDrag(platform::ui::PointerData& eventData) override;
    // Handed on to event_fallback, then beginDragAction.
    void OnBeginDrag(platform::ui::PointerData& eventData) override;
    // Moves the content with elastic resistance, or hands a sideways step to event_fallback.
    void OnDrag(platform::ui::PointerData& eventData) override;
    // Handed on to event_fallback; then the release callback, and a glide back or coasting.
    void OnEndDrag(platform::ui::PointerData& eventData) override;

    static void Describe(platform::reflect::ClassBuilder<LiteScroll>& c);

protected:
    void OnStart() override;
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnDestroy() override;

    // Hooks for subclasses.
    // End of Init: here alignItems when `align`, then UpdateArea.
    virtual void afterInit();
    // Every position change goes through it: applies the axis component (the other is ignored) with the
    // elastic rules while held or coasting, and moves the content.
    virtual void syncContentPosition(float _newX, float _newY);
    // The view came to rest: here endScrollAction.
    virtual void onScrollStopped();
    // End of the late-frame step: nothing here.
    virtual void afterLateUpdate() {}

    int AxisIndex() const { return vertical ? 1 : 0; }
    platform::Vector2 AxisUnit() const {
        return vertical ? platform::Vector2(0, 1) : platform::Vector2(1, 0);
    }
    // Re-measures the scroll range from the content's size while `_dirty`; moves a view left past the
    // new end to the end.
    void UpdateArea();
    // Re-initialises the scroll bar for the current sizes and position.
    void OnContentSizeChanged();

private:
    void SetPosition(platform::Vector2 position) { syncContentPosition(position.x, position.y); }
    void ApplyContentPosition();
    void alignItems();
    // The position that puts the content at its anchored position plus `delta`, applied.
    void moveScroll(platform::Vector2 delta);
    void switchDeceleration(bool enable);
    void Coast(float dt);
    void calcRelaseState();
    void checkReleaseAction();
    // Glides back into range when past an end; false when not past one.
    bool resetContentPosition(float duration);
    void checkScrollStopped();
};

#pragma once
// ClickPointerRaw: a click component. Its click fires when a pointer is released inside the central part
// of its element, or, for a touch still moving at release, when that touch has hardly moved. Only the
// primary pointer button clicks. Main thread only; destruction drops the click's listeners.

#include <optional>

#include "host/widgets/scroll/wrap_scroll.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/signal.h"

class ClickPointerRaw : public platform::Component,
                        public platform::ui::PointerDownHandler,
                        public platform::ui::PointerUpHandler,
                        public platform::ui::PointerExitHandler {
public:
    platform::ui::ClickSignal onClick;
    float restrict = 10;     // largest movement (screen units) of a still-moving touch that clicks
    bool blockmove = false;  // ClickPointer: never hand drags to the list
    platform::Vector2 slideRatio{0.5f, 0.5f};            // central half-extent, as a fraction of the size
    platform::Handle<platform::ui::UiElement> rtRect;    // own element, taken at start
    platform::Vector2 slideSize;                         // size × slideRatio, at start
    platform::Vector2 pivotSize;                         // size × (pivot - 0.5), at start
    platform::Handle<WrapScroll> wscroll;                // the list that receives the drags
    platform::Handle<platform::ui::ScrollView> rscroll;  // stored by SetRectScroll; not read
    float pointerStamp = 0;                              // unscaled time of the last pointer-down
    bool pressed = false;                                // a pointer went down and its release is not settled
    bool invoked = false;  // this press clicked, turned into a scroll, or cannot click
    // The diagnostic listener of SetRectScroll is installed (once per process).
    static bool changefuncregistered;

    void SetWrapScroll(WrapScroll* _wscroll);
    // Stores the view; the first call in the process also logs its position changes as warnings.
    void SetRectScroll(platform::ui::ScrollView* _rscroll);

    void OnPointerDown(platform::ui::PointerData& eventData) override;
    // Clicks when the release qualifies (see above).
    void OnPointerUp(platform::ui::PointerData& eventData) override;
    // No effect.
    void OnPointerExit(platform::ui::PointerData& eventData) override;

    static void Describe(platform::reflect::ClassBuilder<ClickPointerRaw>& c);

protected:
    void OnStart() override;
    // Drops the click's listeners, and with them the Lua functions they call.
    void OnDestroy() override;
    // The screen point relative to the element's centre in its local units; nothing when it cannot be
    // converted.
    std::optional<platform::Vector2> FromCentre(platform::Vector2 screen,
                                                const platform::ui::Camera* camera) const;
    bool InCentralArea(const platform::ui::PointerData& eventData) const;
    // Only the primary button (and every touch) can click.
    static bool CanClick(const platform::ui::PointerData& eventData);
};

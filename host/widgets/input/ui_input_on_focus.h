#pragma once
// UIInputOnFocus: placed on a text field, it lifts a panel while the on-screen keyboard is shown so the
// focused field stays visible, and puts it back when the keyboard hides or the field loses focus.
//
// Once the field is selected and the keyboard is up, the field's position is read in the reference area
// `rectOffParent`; when it lies below the area's origin (a negative y), the panel `targetTransform` is
// raised by that much. When the keyboard goes away the panel returns and the selection is cleared.

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"

class UIInputOnFocus : public platform::Component,
                       public platform::ui::SelectHandler,
                       public platform::ui::DeselectHandler {
public:
    static constexpr std::string_view kFocusLog = "OnFocus";

    platform::Handle<platform::ui::UiElement> rectOffParent;    // the reference area
    platform::Handle<platform::ui::UiElement> targetTransform;  // the panel that moves
    platform::Handle<platform::ui::Canvas> canvas;              // kept for templates; not read
    platform::Vector2 originPos;                                // the panel's anchored position at start
    bool upUIByKeyboardShow = false;                            // lift once the keyboard shows
    bool downUIByKeyboardHidden = false;                        // lifted: return when it hides

    void OnSelect(platform::ui::PointerData* data) override;
    void OnDeselect(platform::ui::PointerData* data) override;

    static void Describe(platform::reflect::ClassBuilder<UIInputOnFocus>& c);

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    void ReturnTarget();
};

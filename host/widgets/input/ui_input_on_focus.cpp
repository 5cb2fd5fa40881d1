/*
 * Lifts a target element when the on-screen keyboard would come up over a selected field, and puts
 * it back afterwards. Selecting arms upUIByKeyboardShow; OnUpdate waits for the keyboard, lifts
 * once and arms downUIByKeyboardHidden, which makes it watch for the keyboard to go. Deselecting
 * disarms both flags and restores the target.
 */
#include "host/widgets/input/ui_input_on_focus.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"

using platform::Vector2;
using platform::ui::UiElement;

void UIInputOnFocus::OnStart() {
    // Taken once at start: lifts are measured from this position and every return goes to it, so a
    // move made elsewhere later is overwritten.
    if (const UiElement* target = targetTransform.Get()) originPos = target->AnchoredPosition();
}

void UIInputOnFocus::OnSelect(platform::ui::PointerData*) {
    platform::Log(kFocusLog);
    upUIByKeyboardShow = true;
    downUIByKeyboardHidden = false;
}

void UIInputOnFocus::OnDeselect(platform::ui::PointerData*) {
    upUIByKeyboardShow = false;
    downUIByKeyboardHidden = false;
    ReturnTarget();
}

void UIInputOnFocus::ReturnTarget() {
    if (UiElement* target = targetTransform.Get()) target->SetAnchoredPosition(originPos);
}

void UIInputOnFocus::OnUpdate() {
    // The keyboard may come up some frames after the field is selected: the lift waits for it.
    if (upUIByKeyboardShow && platform::Input::KeyboardVisible()) {
        // Cleared before the position test, so the lift is tried once per selection, even when the
        // field turns out not to need it.
        upUIByKeyboardShow = false;
        const UiElement* own = Owner()->GetComponent<UiElement>();
        Vector2 local;
        // Only a field below the local origin of rectOffParent, where y is negative, causes a
        // lift.
        if (own &&
            platform::ui::ScreenPointToLocalPointInRectangle(rectOffParent.Get(),
                                                             Vector2(own->WorldPosition()), nullptr, local) &&
            local.y < 0) {
            // Raises the target by the field's depth below that origin: an originPos y of 100 and
            // a local y of -250 give 100 + 250 = 350.
            if (UiElement* target = targetTransform.Get())
                target->SetAnchoredPosition({originPos.x, originPos.y - local.y});
            downUIByKeyboardHidden = true;
        }
    }
    // Reached only after a lift. Dropping the selection as well means the field must be selected
    // again before the next lift.
    if (downUIByKeyboardHidden && !platform::Input::KeyboardVisible()) {
        ReturnTarget();
        if (platform::ui::EventDispatcher* d = platform::ui::EventDispatcher::Current())
            d->SetSelected(nullptr);
    }
}

void UIInputOnFocus::Describe(platform::reflect::ClassBuilder<UIInputOnFocus>& c) {
    c.Name("UIInputOnFocus")
        .Field("rectOffParent", &UIInputOnFocus::rectOffParent)
        .Field("targetTransform", &UIInputOnFocus::targetTransform)
        .Field("canvas", &UIInputOnFocus::canvas)
        .Field("originPos", &UIInputOnFocus::originPos)
        .Field("upUIByKeyboardShow", &UIInputOnFocus::upUIByKeyboardShow)
        .Field("downUIByKeyboardHidden", &UIInputOnFocus::downUIByKeyboardHidden);
}

/*
 * Turns pointer events into hover and press flags, derives one of four states from them and tints
 * the target graphic to match. A change of flag or interactability goes through ApplyTint, which
 * either sets the colour at once or records a fade that OnUpdate carries on in unscaled time.
 * Clicks from the pointer and from code both end in Press, so one check decides whether the click
 * event is raised.
 */
#include "platform/ui/button.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/graphic.h"

namespace platform::ui {

void PushButton::OnCreate() {
    if (!targetGraphic && Owner()) targetGraphic = Owner()->GetComponent<Graphic>();
}

void PushButton::OnEnable() {
    ApplyTint(true);
}

void PushButton::OnDisable() {
    // Cleared before tinting, since ApplyTint reads them: a button disabled while held would
    // otherwise come back looking pressed.
    hovered_ = pressed_ = false;
    ApplyTint(true);
}

void PushButton::SetInteractable(bool on) {
    // Setting the same value again must not restart a fade that is under way.
    if (interactable_ == on) return;
    interactable_ = on;
    ApplyTint(false);
}

PushButton::State PushButton::CurrentState() const {
    // The order sets the priority: disabled hides pressed, and pressed hides hovered, so a button
    // still held after the pointer has left goes on showing pressed.
    if (!interactable_) return State::Disabled;
    if (pressed_) return State::Pressed;
    return hovered_ ? State::Highlighted : State::Normal;
}

void PushButton::Press() {
    // The pointer handlers track their flags even while the button is not interactable, so turning
    // it back on shows the right state at once; the click itself is stopped here.
    if (!interactable_ || !IsActiveAndEnabled()) return;
    onClick.Invoke();
}

void PushButton::OnPointerEnter(PointerData&) {
    hovered_ = true;
    ApplyTint(false);
}

void PushButton::OnPointerExit(PointerData&) {
    hovered_ = false;
    ApplyTint(false);
}

void PushButton::OnPointerDown(PointerData& data) {
    if (data.button != PointerButton::Left) return;
    pressed_ = true;
    ApplyTint(false);
}

void PushButton::OnPointerUp(PointerData& data) {
    if (data.button != PointerButton::Left) return;
    pressed_ = false;
    ApplyTint(false);
}

void PushButton::OnPointerClick(PointerData& data) {
    if (data.button == PointerButton::Left) Press();
}

void PushButton::ApplyTint(bool instant) {
    Graphic* g = targetGraphic.Get();
    if (!g) return;
    Color tint;
    switch (CurrentState()) {
        case State::Normal:
            tint = colors.normalColor;
            break;
        case State::Highlighted:
            tint = colors.highlightedColor;
            break;
        case State::Pressed:
            tint = colors.pressedColor;
            break;
        case State::Disabled:
            tint = colors.disabledColor;
            break;
    }
    const float m = colors.colorMultiplier;
    // Alpha is scaled as well: a multiplier of 2 takes a channel of 0.78 to 1.56, capped to 1, and
    // the default disabled alpha of 0.5 to 1.
    tint = {std::min(tint.r * m, 1.0f), std::min(tint.g * m, 1.0f), std::min(tint.b * m, 1.0f),
            std::min(tint.a * m, 1.0f)};
    if (instant || colors.fadeDuration <= 0) {
        // Ends an earlier fade, which would otherwise overwrite this colour in the next update.
        fading_ = false;
        g->SetColor(tint);
        return;
    }
    // Starts from the colour now on show, so a state change in the middle of a fade continues
    // without a jump.
    fadeFrom_ = g->GetColor();
    fadeTo_ = tint;
    fadeElapsed_ = 0;
    fading_ = true;
}

void PushButton::OnUpdate() {
    Graphic* g = targetGraphic.Get();
    if (!fading_ || !g) return;
    fadeElapsed_ += float(Time::UnscaledDeltaTime());
    // With a duration of 0.1, a first frame of 0.04 s gives t = 0.4; the cap at 1 keeps a long
    // frame from overshooting and ends the fade.
    const float t = std::min(fadeElapsed_ / colors.fadeDuration, 1.0f);
    g->SetColor(Color::Lerp(fadeFrom_, fadeTo_, t));
    fading_ = t < 1;
}

void PushButton::Describe(reflect::ClassBuilder<PushButton>& c) {
    c.Name("UI.PushButton")
        .Field("targetGraphic", &PushButton::targetGraphic)
        .Property("interactable", &PushButton::IsInteractable, &PushButton::SetInteractable)
        .Property("onClick", [](const PushButton& b) { return const_cast<ClickSignal*>(&b.onClick); })
        .Property(
            "normalColor", [](const PushButton& b) { return b.colors.normalColor; },
            [](PushButton& b, Color v) { b.colors.normalColor = v; })
        .Property(
            "highlightedColor", [](const PushButton& b) { return b.colors.highlightedColor; },
            [](PushButton& b, Color v) { b.colors.highlightedColor = v; })
        .Property(
            "pressedColor", [](const PushButton& b) { return b.colors.pressedColor; },
            [](PushButton& b, Color v) { b.colors.pressedColor = v; })
        .Property(
            "disabledColor", [](const PushButton& b) { return b.colors.disabledColor; },
            [](PushButton& b, Color v) { b.colors.disabledColor = v; })
        .Property(
            "colorMultiplier", [](const PushButton& b) { return b.colors.colorMultiplier; },
            [](PushButton& b, float v) { b.colors.colorMultiplier = v; })
        .Property(
            "fadeDuration", [](const PushButton& b) { return b.colors.fadeDuration; },
            [](PushButton& b, float v) { b.colors.fadeDuration = v; })
        .ClonedState(&PushButton::colors)
        .ClonedState(&PushButton::interactable_)
        .Method("Press", &PushButton::Press)
        .Method("OnPointerClick", [](PushButton& b, PointerData* d) {
            // A call without pointer data is ignored, because the handler takes a reference.
            if (d) b.OnPointerClick(*d);
        });
}

}  // namespace platform::ui

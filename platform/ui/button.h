#pragma once
// A push button: tints a target graphic by state and raises its click event.

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/event_system.h"
#include "platform/ui/signal.h"

namespace platform::ui {

class Graphic;

// The colours of the four states; the target's colour is state colour × multiplier (clamped to 1).
struct TintBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;  // unscaled seconds from one tint to the next; 0 switches at once
};

class PushButton : public Component,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerClickHandler {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };

    Handle<Graphic> targetGraphic;  // set to the graphic on the same object at creation when empty
    TintBlock colors;
    ClickSignal onClick;

    bool IsInteractable() const { return interactable_; }
    void SetInteractable(bool on);
    State CurrentState() const;
    // Raises the click as a click on the button would (only while interactable and enabled).
    void Press();

    void OnPointerEnter(PointerData& data) override;
    void OnPointerExit(PointerData& data) override;
    void OnPointerDown(PointerData& data) override;
    void OnPointerUp(PointerData& data) override;
    void OnPointerClick(PointerData& data) override;

    static void Describe(reflect::ClassBuilder<PushButton>& c);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    // Starts the fade to the current state's tint (instant when `instant` or no fade is set).
    void ApplyTint(bool instant);

    bool interactable_ = true;
    bool hovered_ = false;
    bool pressed_ = false;
    Color fadeFrom_, fadeTo_;
    float fadeElapsed_ = 0;
    bool fading_ = false;
};

}  // namespace platform::ui

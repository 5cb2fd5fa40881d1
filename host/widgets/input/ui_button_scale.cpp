/*
 * Animates a button's scale through the pointer phases and reports each phase to a Lua listener.
 * The four handlers differ only in the factor and phase they hand to ScaleTo, which replaces the
 * running tween and then calls the listener. Every target is derived from mScale, captured once at
 * creation, so repeated presses do not compound.
 */
#include "host/widgets/input/ui_button_scale.h"

#include <utility>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/handler_methods.h"

using platform::Vector3;

void UIButtonScale::OnCreate() {
    // tweenTarget only supplies the rest scale; ScaleTo animates the element on this component's
    // own object. A target set beforehand is kept.
    if (!tweenTarget) tweenTarget = Owner()->GetComponent<platform::ui::UiElement>();
    if (tweenTarget) mScale = tweenTarget->LocalScale();
    if (auto* button = Owner()->GetComponent<platform::ui::PushButton>())
        button->colors.disabledColor = platform::Color::White();
}

void UIButtonScale::SetPointerLuaFunc(platform::lua::Function luafunc) {
    pointer_luafunc = std::move(luafunc);
}

void UIButtonScale::OnPointerEnter(platform::ui::PointerData&) {
    ScaleTo(hover, kEnter);
}

void UIButtonScale::OnPointerDown(platform::ui::PointerData&) {
    ScaleTo(pressed, kDown);
}

void UIButtonScale::OnPointerUp(platform::ui::PointerData&) {
    // A factor of one leads back to mScale itself, even when the pointer is still over the element
    // and hover differs from one.
    ScaleTo(Vector3::One(), kUp);
}

void UIButtonScale::OnPointerExit(platform::ui::PointerData&) {
    ScaleTo(Vector3::One(), kExit);
}

void UIButtonScale::ScaleTo(Vector3 factor, Phase phase) {
    // While disabled, neither the tween nor the listener call happens, and a tween already under
    // way is left running.
    if (!IsEnabled()) return;
    // The newest phase's tween replaces the one under way rather than racing it.
    if (tween_) tween_->Kill();
    // The factor applies per axis: a rest scale of (2, 2, 1) with the default pressed factor gives
    // a target of (1.9, 1.9, 0.95).
    tween_ = platform::tween::ScaleLocal(Owner()->GetComponent<platform::ui::UiElement>(),
                                         Vector3::Scale(mScale, factor), duration);
    // Called as the tween is started, not when it ends; a press arrives in Lua as the number 2.
    pointer_luafunc.CallAndLog(int(phase));
}

void UIButtonScale::OnDestroy() {
    pointer_luafunc.Release();
}

void UIButtonScale::Describe(platform::reflect::ClassBuilder<UIButtonScale>& c) {
    c.Name("UIButtonScale")
        .Field("tweenTarget", &UIButtonScale::tweenTarget)
        .Field("hover", &UIButtonScale::hover)
        .Field("pressed", &UIButtonScale::pressed)
        .Field("duration", &UIButtonScale::duration)
        .Field("pointer_luafunc", &UIButtonScale::pointer_luafunc)
        .Field("mScale", &UIButtonScale::mScale)
        .Method("SetPointerLuaFunc", &UIButtonScale::SetPointerLuaFunc);
    platform::ui::DescribeHandlerMethods(c);
}

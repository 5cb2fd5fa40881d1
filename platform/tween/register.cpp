/*
 * Describes tweens and sequences to the reflection registry, so that scripts can create, chain and
 * stop them. Tween carries the easing names and the factories as static methods, and Sequence
 * names Tween as its base. RegisterClasses ties these descriptions together with that of
 * KeyFrameEvents.
 */
#include "platform/reflect/registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace platform::tween {

// FadeTo appears twice under one name, for graphics and for canvas groups; the lambdas select the
// overload, since its bare address would be ambiguous. The FloatTo lambda passes no target, so the
// C++ default applies. Kill without an argument uses false, which stops the tween without jumping
// to its end.
void Tween::Describe(reflect::ClassBuilder<Tween>& c) {
    c.Name("Tween.Tween")
        .Enum<Ease>("Ease", {{"Linear", Ease::Linear},
                             {"InQuad", Ease::InQuad},
                             {"OutQuad", Ease::OutQuad},
                             {"InOutQuad", Ease::InOutQuad},
                             {"InCubic", Ease::InCubic},
                             {"OutCubic", Ease::OutCubic},
                             {"InOutCubic", Ease::InOutCubic},
                             {"InSine", Ease::InSine},
                             {"OutSine", Ease::OutSine},
                             {"InOutSine", Ease::InOutSine},
                             {"InBack", Ease::InBack},
                             {"OutBack", Ease::OutBack},
                             {"InOutBack", Ease::InOutBack}})
        .Method("SetEase", &Tween::SetEase)
        .Method("OnComplete", &Tween::OnComplete)
        .Method("Kill", &Tween::Kill, reflect::Defaults(false))
        .Method("IsActive", &Tween::IsActive)
        .Method("IsComplete", &Tween::IsComplete)
        .Property("duration", &Tween::Duration)
        // Factories, for scripts.
        .StaticMethod("MoveLocal", &MoveLocal)
        .StaticMethod("MoveLocalX", &MoveLocalX)
        .StaticMethod("MoveAnchored", &MoveAnchored)
        .StaticMethod("ScaleLocal", &ScaleLocal)
        .StaticMethod("ColorTo", &ColorTo)
        .StaticMethod("FadeTo", [](ui::Graphic* g, float alpha, float d) { return FadeTo(g, alpha, d); })
        .StaticMethod("FadeTo", [](ui::CanvasGroup* g, float alpha, float d) { return FadeTo(g, alpha, d); })
        .StaticMethod("FloatTo", [](std::function<float()> get, std::function<void(float)> set, float to,
                                    float d) { return FloatTo(std::move(get), std::move(set), to, d); })
        .StaticMethod("NewSequence", &NewSequence)
        .StaticMethod("KillAll", &KillAll, reflect::Defaults(false));
}

void Sequence::Describe(reflect::ClassBuilder<Sequence>& c) {
    // With Tween as base, a sequence can itself be placed in another sequence.
    c.Name("Tween.Sequence")
        .Base<Tween>()
        .Method("Append", &Sequence::Append)
        .Method("Join", &Sequence::Join)
        .Method("AppendCallback", &Sequence::AppendCallback)
        .Method("AppendInterval", &Sequence::AppendInterval);
}

void RegisterClasses() {
    // The tween factories take ui elements, graphics and canvas groups, so the ui classes are
    // registered as well.
    ui::RegisterClasses();
    reflect::Register<Tween>();
    reflect::Register<Sequence>();
    reflect::Register<KeyFrameEvents>();
}

}  // namespace platform::tween

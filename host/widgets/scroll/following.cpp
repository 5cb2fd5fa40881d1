/*
 * Moves the owner's element straight towards its target each frame, closing a share of the
 * remaining gap that grows with the timer.
 */
#include "host/widgets/scroll/following.h"

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/math/scalar.h"
#include "platform/reflect/registry.h"

using platform::Vector3;

void Following::OnUpdate() {
    const platform::ui::UiElement* goal = target.Get();
    platform::ui::UiElement* self = Owner()->GetComponent<platform::ui::UiElement>();
    if (!goal || !self) return;
    const Vector3 own = self->WorldPosition();
    const Vector3 to = goal->WorldPosition();
    if (Vector3::Distance(own, to) <= kSnapDistance) {
        // Restarting the timer here makes the next approach begin slowly when the target moves
        // away again.
        timer = 0;
        self->SetWorldPosition(to);
        return;
    }
    timer += float(platform::Time::DeltaTime());
    // With lerpRate 2, a timer of 0.25 s closes half of the remaining gap in this frame; from 0.5
    // s on the clamp closes all of it.
    self->SetWorldPosition(own + (to - own) * platform::Clamp01(timer * lerpRate));
}

void Following::Describe(platform::reflect::ClassBuilder<Following>& c) {
    c.Name("Following")
        .Field("target", &Following::target)
        .Field("lerpRate", &Following::lerpRate)
        .Field("timer", &Following::timer)
        .Property(
            "Target", [](const Following& f) { return f.target; },
            [](Following& f, platform::Handle<platform::ui::UiElement> t) { f.target = t; })
        .Property(
            "LerpRate", [](const Following& f) { return f.lerpRate; },
            [](Following& f, float r) { f.lerpRate = r; });
}

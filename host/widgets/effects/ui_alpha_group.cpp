/*
 * Gathers the graphics of the owner's subtree and writes only their alpha, at once or over several
 * frames. SetAlpha and Fade both refill list_graphics, and OnUpdate walks that list without
 * searching again, so a graphic added after the last refill takes no part in a running fade.
 */
#include "host/widgets/effects/ui_alpha_group.h"

#include "host/widgets/effects/subtree.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

void UIAlphaGroup::CollectGraphics() {
    list_graphics.clear();
    widgets::effects::ForEachInSubtree<platform::ui::Graphic>(
        *Owner(), false, [this](platform::ui::Graphic& g) { list_graphics.emplace_back(&g); });
}

void UIAlphaGroup::SetAlpha(float targetAlpha) {
    CollectGraphics();
    for (const auto& g : list_graphics) g->SetColor(g->GetColor().WithAlpha(targetAlpha));
    group_alpha = targetAlpha;
}

void UIAlphaGroup::Fade(float targetAlpha, float duration) {
    input_timer = 0;
    in_anim = true;
    timer_scale = 1 / duration;
    start_alpha = group_alpha;
    target_alpha = targetAlpha;
    CollectGraphics();
}

void UIAlphaGroup::OnUpdate() {
    if (!in_anim) return;
    // Fade(0, 2) from group alpha 1 has scale 0.5: after one second the timer is 0.5 and the alpha
    // 1 + (0 - 1) * 0.5 = 0.5.
    input_timer += float(platform::Time::DeltaTime()) * timer_scale;
    // Written so that a zero-length fade (infinite scale) also ends, even on a frame of no time.
    if (!(input_timer <= 1)) {
        input_timer = 1;
        in_anim = false;
    }
    const float alpha = start_alpha + (target_alpha - start_alpha) * input_timer;
    for (const auto& handle : list_graphics)
        if (platform::ui::Graphic* g = handle.Get()) g->SetColor(g->GetColor().WithAlpha(alpha));
}

void UIAlphaGroup::Describe(platform::reflect::ClassBuilder<UIAlphaGroup>& c) {
    c.Name("UIAlphaGroup").Method("SetAlpha", &UIAlphaGroup::SetAlpha).Method("Fade", &UIAlphaGroup::Fade);
}

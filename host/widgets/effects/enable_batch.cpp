/*
 * Switches a UI subtree between its normal and greyed-out look by recolouring graphics and
 * toggling shadows. OnCreate fills dict_manual with the starting colours and then applies the
 * current state. A DOBatch call before that just stores the flag, so its greying waits for the
 * recording. Batch is the static entry that finds or adds the component.
 */
#include "host/widgets/effects/enable_batch.h"

#include <cmath>
#include <limits>

#include "host/widgets/effects/subtree.h"
#include "platform/reflect/registry.h"
#include "platform/ui/image.h"

using platform::Color;
using widgets::effects::ForEachInSubtree;

namespace {

constexpr Color kDark{0.05f, 0.05f, 0.05f, 1};

// Mean distance of c's red, green and blue from `level`.
float MeanDistance(Color c, float level) {
    return (std::fabs(c.r - level) + std::fabs(c.g - level) + std::fabs(c.b - level)) / 3;
}

}  // namespace

void EnableBatch::OnCreate() {
    ForEachInSubtree<platform::ui::Graphic>(
        *Owner(), true, [this](platform::ui::Graphic& g) { dict_manual[g.Id()] = g.GetColor(); });
    // Has to precede DOBatch, which would otherwise return without applying anything.
    m_binited = true;
    DOBatch(m_bEnabled);
}

void EnableBatch::DOBatch(bool enabled) {
    m_bEnabled = enabled;
    if (!m_binited) return;
    ForEachInSubtree<platform::ui::Graphic>(*Owner(), true,
                                            [this](platform::ui::Graphic& g) { SetColor(g); });
    ForEachInSubtree<platform::ui::Shadow>(*Owner(), true,
                                           [enabled](platform::ui::Shadow& s) { s.SetEnabled(enabled); });
}

void EnableBatch::SetColor(platform::ui::Graphic& graphic) {
    const auto recorded = dict_manual.find(graphic.Id());
    if (recorded == dict_manual.end()) {
        graphic.SetColor(m_bEnabled ? Color::White() : s_gray);
        return;
    }
    const Color c = recorded->second;
    // So small that the tests below ask for an exact match: (1, 1, 1) counts as white, while (1,
    // 1, 0.97) is 0.01 away and goes dark.
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    if (m_bEnabled)
        graphic.SetColor(c);
    else if (!(MeanDistance(c, 1) > kTiny))
        graphic.SetColor(s_gray.WithAlpha(c.a));
    else if (MeanDistance(c, s_gray.r) > kTiny)
        graphic.SetColor(kDark.WithAlpha(c.a));
    else
        graphic.SetColor(c);
}

void EnableBatch::Batch(platform::SceneObject* obj, bool enabled) {
    if (!obj || !obj->IsAlive()) return;
    if (auto* batch = obj->GetComponent<EnableBatch>()) {
        // Reusing the component keeps its first record through repeated calls; a new one on a
        // greyed subtree would record the grey as original.
        batch->DOBatch(enabled);
    } else if (!enabled) {
        // Records the colours as they are now (at once on an active object, else when it first becomes
        // active, where the state set here is applied).
        if (auto* added = obj->AddComponent<EnableBatch>()) added->DOBatch(false);
    }
}

void EnableBatch::Describe(platform::reflect::ClassBuilder<EnableBatch>& c) {
    c.Name("EnableBatch")
        .Field("m_bEnabled", &EnableBatch::m_bEnabled)
        .Method("DOBatch", &EnableBatch::DOBatch)
        .StaticMethod("Batch", &EnableBatch::Batch);
}

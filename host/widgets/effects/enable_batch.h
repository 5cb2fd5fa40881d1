#pragma once
// EnableBatch: greys a whole subtree out as disabled, and restores it. The colours of every graphic below
// (inactive ones included) are recorded once, at creation; disabled, a white graphic turns grey (0.6), a
// coloured one near black (0.05), one already grey stays, each keeping its alpha; enabled, each gets its
// recorded colour back. Shadows and outlines are switched off while disabled.

#include <unordered_map>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}
namespace platform::ui {
class Graphic;
}

class EnableBatch : public platform::Component {
public:
    static constexpr platform::Color s_gray{0.6f, 0.6f, 0.6f, 1};

    bool m_bEnabled = true;
    bool m_binited = false;
    std::unordered_map<platform::ObjectId, platform::Color>
        dict_manual;  // colours at creation, by instance id

    // Shows the subtree as enabled or disabled (applied once the colours are recorded).
    void DOBatch(bool enabled);
    // Greys obj's subtree out (adding an EnableBatch when it has none) or restores it; restoring an object
    // that was never greyed does nothing.
    static void Batch(platform::SceneObject* obj, bool enabled);
    // The graphic's colour for the current state; a graphic added after creation counts as white.
    void SetColor(platform::ui::Graphic& graphic);

    static void Describe(platform::reflect::ClassBuilder<EnableBatch>& c);

protected:
    void OnCreate() override;
};

#pragma once
// UIAlphaGroup: sets or fades the alpha of every graphic of a subtree's active objects, each keeping its
// own red, green and blue. A fade runs from the alpha last given to SetAlpha (1 at first), not from where
// an earlier fade stopped.

#include <vector>

#include "platform/core/component.h"
#include "platform/ui/graphic.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class UIAlphaGroup : public platform::Component {
public:
    float input_timer = 0;  // fade progress, 0..1
    float timer_scale = 1;  // 1 / fade duration
    float start_alpha = 1;
    float target_alpha = 1;
    float group_alpha = 1;  // the alpha of the last SetAlpha
    bool in_anim = false;
    std::vector<platform::Handle<platform::ui::Graphic>> list_graphics;

    void SetAlpha(float targetAlpha);
    // Fades from the group alpha to targetAlpha over duration seconds (0: at the next frame).
    void Fade(float targetAlpha, float duration);

    static void Describe(platform::reflect::ClassBuilder<UIAlphaGroup>& c);

protected:
    void OnUpdate() override;

private:
    void CollectGraphics();
};

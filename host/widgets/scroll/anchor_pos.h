#pragma once
// AnchorPos: records its element's positions each frame, for inspection in a running scene.

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/element.h"

class AnchorPos : public platform::Component {
public:
    platform::Vector3 anchor;                      // anchored position, z 0
    platform::Vector3 local;                       // local position
    platform::Vector3 pos;                         // world position
    platform::Handle<platform::ui::UiElement> rt;  // own element

    static void Describe(platform::reflect::ClassBuilder<AnchorPos>& c);

protected:
    void OnCreate() override;
    void OnUpdate() override;
};

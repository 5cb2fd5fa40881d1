#pragma once
// LongPress: calls onLongPress (with the scene object) once per press held longer than
// durationThreshold game seconds. The pointer leaving the element does not cancel the press; only
// pointer up ends it. Events are ignored while the component is disabled. Destruction releases the
// function.

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class LongPress : public platform::Component,
                  public platform::ui::PointerDownHandler,
                  public platform::ui::PointerUpHandler,
                  public platform::ui::PointerEnterHandler,
                  public platform::ui::PointerExitHandler {
public:
    float durationThreshold = 0.5f;
    platform::lua::Function onLongPress;
    bool isPointerDown = false;
    bool longPressTriggered = false;
    float timePressStarted = 0;  // game time of the last pointer down

    // The LongPress of `go`, added first when it has none; nullptr for no object.
    static LongPress* Get(platform::SceneObject* go);

    void OnPointerDown(platform::ui::PointerData& data) override;
    void OnPointerUp(platform::ui::PointerData& data) override;
    // Enter and exit change nothing: a press goes on while the pointer is outside.
    void OnPointerEnter(platform::ui::PointerData&) override {}
    void OnPointerExit(platform::ui::PointerData&) override {}

    static void Describe(platform::reflect::ClassBuilder<LongPress>& c);

protected:
    void OnUpdate() override;
    void OnDestroy() override;
};

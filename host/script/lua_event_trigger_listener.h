#pragma once
// LuaEventTriggerListener: hands the pointer, selection and drag events of its object to Lua functions
// that scripts store in its fields, and turns a press held longer than durationThreshold into a long
// press whose click is then swallowed.
//
// An unset (or no longer valid) field means no call; a Lua error in a call is logged. Main thread only.
// Destruction releases every function field.

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/ui/event_system.h"

class LuaEventTriggerListener : public platform::Component,
                                public platform::ui::PointerEnterHandler,
                                public platform::ui::PointerExitHandler,
                                public platform::ui::PointerDownHandler,
                                public platform::ui::PointerUpHandler,
                                public platform::ui::PointerClickHandler,
                                public platform::ui::SelectHandler,
                                public platform::ui::UpdateSelectedHandler,
                                public platform::ui::BeginDragHandler,
                                public platform::ui::DragHandler,
                                public platform::ui::EndDragHandler {
public:
    platform::lua::Function onClick;         // (object) on a click not following a long press
    platform::lua::Function onEnter;         // (object)
    platform::lua::Function onExit;          // (object)
    platform::lua::Function onPress;         // (object, true) on down, (object, false) on up
    platform::lua::Function onLongPress;     // (object), once per press held long enough
    platform::lua::Function onSelect;        // (object)
    platform::lua::Function onUpdateSelect;  // (object), each frame while selected
    platform::lua::Function onDrag;          // (pointer data)
    platform::lua::Function onBeginDrag;     // (pointer data)
    platform::lua::Function onEndDrag;       // (pointer data)
    float durationThreshold = 0.35f;         // game seconds a press must last, strictly, to be long
    bool isPointerDown = false;              // a press (seen with onPress set) is under way
    bool longPressTriggered = false;         // the current or last press fired its long press
    float timePressStarted = 0;              // game time of the last pointer down

    // The listener of `go`, added first when it has none; nullptr for no object.
    static LuaEventTriggerListener* Get(platform::SceneObject* go);

    void OnPointerEnter(platform::ui::PointerData& data) override;
    void OnPointerExit(platform::ui::PointerData& data) override;
    void OnPointerDown(platform::ui::PointerData& data) override;
    void OnPointerUp(platform::ui::PointerData& data) override;
    void OnPointerClick(platform::ui::PointerData& data) override;
    void OnSelect(platform::ui::PointerData* data) override;
    void OnUpdateSelected() override;
    void OnBeginDrag(platform::ui::PointerData& data) override;
    void OnDrag(platform::ui::PointerData& data) override;
    void OnEndDrag(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<LuaEventTriggerListener>& c);

protected:
    void OnUpdate() override;
    void OnDestroy() override;
};

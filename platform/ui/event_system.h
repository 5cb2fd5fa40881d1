#pragma once
// Pointer events: the raycast over graphics, the handler interfaces components implement, the
// persistent data of each pointer, and the dispatcher that turns sampled input into events.
//
// Routing, once per frame in the Input phase, for each touch (or, with no touch, for the mouse):
//   - The pointer is raycast against the graphics of every canvas, topmost first (higher sorting order,
//     then later in the hierarchy); the first graphic that accepts the point is the hit.
//   - Targets are fixed at press: the press target is the nearest ancestor of the hit (itself included)
//     with a down handler, else with a click handler; the drag target is the nearest one with a drag
//     handler. Initialize-potential-drag goes to the drag target at once.
//   - Begin-drag fires when the pointer has moved more than kDragThreshold screen units from the press
//     point, followed by drag in the same frame; later, drag fires on each frame the pointer moved.
//   - When a drag begins on a target other than the press target, the press target gets pointer-up at
//     once, loses its click, and gets no second up at release.
//   - Release order: pointer-up to the press target (wherever released), click (when released over the
//     press target and still eligible), end-drag to the drag target (only when its drag began). A touch
//     then gets exit.
//   - Every enabled component on the target object that implements the handler receives the event;
//     begin-drag, drag and end-drag go to the drag target alone. Enter and exit go to the hovered object
//     and its ancestors (exit up to, and enter below, the object both paths share); on a touch press,
//     enter comes before down.
// A handler that throws is logged as an Exception line; the other handlers still run.

#include <map>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

class Camera;
class Graphic;

// Distance (screen units) the pointer must move past, from its press point, before a drag begins.
inline constexpr float kDragThreshold = 8.0f;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// One pointer's state; the same object for the pointer's whole life. After a release it keeps the
// release position, delta and press position; the targets are cleared.
class PointerData final : public Object {
public:
    int pointerId = 0;  // finger id for touches; -1, -2, -3 for the mouse buttons
    PointerButton button = PointerButton::Left;
    Vector2 position;       // this frame
    Vector2 delta;          // position change since the previous frame; handlers may overwrite it
    Vector2 pressPosition;  // where the current (or last) press began
    Vector2 scrollDelta;
    Handle<Camera> pressEventCamera;            // camera of the pressed canvas (none for overlay)
    Handle<Camera> enterEventCamera;            // camera of the hovered canvas
    Handle<SceneObject> pointerEnter;           // the hovered object (hit or hovered handler object)
    Handle<SceneObject> pointerPress;           // the press target, until release or a drag elsewhere begins
    Handle<SceneObject> rawPointerPress;        // the object hit at press
    Handle<SceneObject> pointerDrag;            // the drag target, until release
    Handle<SceneObject> pointerCurrentRaycast;  // the object hit this frame
    std::vector<Handle<SceneObject>> hovered;   // the hovered object and its ancestors, innermost first
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;  // an initialize-potential-drag handler may turn it off
    int clickCount = 0;
    double clickTime = 0;  // unscaled time of the last click

    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0; }

    static void Describe(reflect::ClassBuilder<PointerData>& c);
};

// Handler interfaces; a component implements the ones it wants.
struct PointerEnterHandler {
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerData& data) = 0;
};
struct PointerExitHandler {
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(PointerData& data) = 0;
};
struct PointerDownHandler {
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerData& data) = 0;
};
struct PointerUpHandler {
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerData& data) = 0;
};
struct PointerClickHandler {
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(PointerData& data) = 0;
};
struct InitializePotentialDragHandler {
    virtual ~InitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerData& data) = 0;
};
struct BeginDragHandler {
    virtual ~BeginDragHandler() = default;
    virtual void OnBeginDrag(PointerData& data) = 0;
};
struct DragHandler {
    virtual ~DragHandler() = default;
    virtual void OnDrag(PointerData& data) = 0;
};
struct EndDragHandler {
    virtual ~EndDragHandler() = default;
    virtual void OnEndDrag(PointerData& data) = 0;
};
struct SelectHandler {
    virtual ~SelectHandler() = default;
    virtual void OnSelect(PointerData* data) = 0;  // null when selected from code
};
struct DeselectHandler {
    virtual ~DeselectHandler() = default;
    virtual void OnDeselect(PointerData* data) = 0;
};
struct UpdateSelectedHandler {
    virtual ~UpdateSelectedHandler() = default;
    virtual void OnUpdateSelected() = 0;
};
struct ScrollHandler {
    virtual ~ScrollHandler() = default;
    virtual void OnScroll(PointerData& data) = 0;
};

// The topmost graphic under `screen` (see the routing rules above) and the camera it is seen through;
// nullptr when none accepts the point.
Graphic* RaycastTopmost(Vector2 screen, Camera** camera = nullptr);

// Turns input into pointer events. The first enabled dispatcher is the current one; only it dispatches.
class EventDispatcher : public Component {
public:
    ~EventDispatcher() override;

    // The current dispatcher; nullptr when none is enabled.
    static EventDispatcher* Current();

    // The selected object (receives update-selected each frame); nullptr when none.
    SceneObject* Selected() const { return selected_.Get(); }
    // Deselects the old object and selects `object` (nullptr clears); nothing when it is selected already.
    void SetSelected(SceneObject* object, PointerData* data = nullptr);
    // The data of a pointer seen so far (touch finger id, or -1 for the left mouse button); nullptr when
    // that pointer was never seen.
    PointerData* FindPointer(int pointerId) const;
    // Whether the pointer is over a graphic that accepts raycasts.
    bool IsPointerOverGraphic(int pointerId = -1) const;

    // Dispatches this frame's events now (the Input phase does this).
    void Process();

    static void Describe(reflect::ClassBuilder<EventDispatcher>& c);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    PointerData& Pointer(int id, PointerButton button);
    void ProcessTouches();
    void ProcessMouse();
    void Press(PointerData& data, SceneObject* hit, Camera* camera, bool touch);
    void Release(PointerData& data, SceneObject* hit, bool touch);
    void Drag(PointerData& data);
    void EnterExit(PointerData& data, SceneObject* target);
    void SendUpdateSelected();

    std::map<int, std::unique_ptr<PointerData>> pointers_;
    Handle<SceneObject> selected_;
    std::uint64_t hook_ = 0;
};

// Registers the event classes; called by RegisterClasses.
void RegisterEventClasses();

}  // namespace platform::ui

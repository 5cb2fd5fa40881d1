/*
 * Turns each frame's sampled touches or mouse state into pointer events on scene objects. An
 * Input-phase hook calls Process on the first enabled dispatcher; it raycasts to find the hit,
 * then passes it with the pointer's stored PointerData through Press, Release, EnterExit and Drag.
 * Press fixes the press and drag targets in that data, and the later steps read them until Release
 * clears them, so the order of these calls decides which events go out. Send delivers an event to
 * one object, while HandlerUp picks that object by climbing from the hit.
 */
#include "platform/ui/event_system.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"

namespace platform::ui {
namespace {

constexpr int kMousePointerId = -1;         // left; right and middle are -2 and -3
constexpr double kMultiClickSeconds = 0.3;  // presses closer than this on one target count as one series

// Enabled dispatchers in the order they were enabled; the front one is current. The pointers are
// not owned, so a dispatcher must leave the list before it dies.
std::vector<EventDispatcher*>& Dispatchers() {
    static std::vector<EventDispatcher*> list;
    return list;
}

// Calls `call` on every enabled component of `object` that implements H; false when none does.
template <class H, class F>
bool Send(SceneObject* object, F&& call) {
    // Null is accepted, so callers can pass an empty handle's Get() or a failed HandlerUp search
    // unchecked.
    if (!object || !object->IsAlive()) return false;
    bool any = false;
    // Loops over a snapshot and tests each component just before its call, because an earlier
    // handler may have destroyed or disabled a later one.
    for (Component* c : object->ComponentsSnapshot()) {
        H* h = dynamic_cast<H*>(c);
        if (!h || !c->IsAlive() || !c->IsActiveAndEnabled()) continue;
        // Set before the call, so a handler that throws still counts as having received the event.
        any = true;
        try {
            call(*h);
        } catch (const std::exception& e) {
            LogException(std::string("Pointer event on '") + object->Name() + "': " + e.what());
        }
    }
    return any;
}

// Uses Send's enabled test, so a disabled handler does not stop HandlerUp's climb. `object` must
// not be null.
template <class H>
bool Handles(const SceneObject* object) {
    for (Component* c : object->ComponentsSnapshot())
        if (dynamic_cast<H*>(c) && c->IsActiveAndEnabled()) return true;
    return false;
}

// The nearest object from `object` up with an enabled H; nullptr when none.
template <class H>
SceneObject* HandlerUp(SceneObject* object) {
    for (SceneObject* o = object; o; o = o->Parent())
        if (Handles<H>(o)) return o;
    return nullptr;
}

// Draw order of a graphic: its root canvas's sorting order, then its path of sibling indices.
struct DrawKey {
    int order;
    // Root index first. Vectors compare lexicographically and a prefix is smaller, so a child at
    // {0, 2, 1} ranks above its parent at {0, 2}.
    std::vector<int> path;
};

DrawKey KeyOf(Graphic* g, Canvas* canvas) {
    DrawKey key{canvas->EffectiveSortingOrder(), {}};
    // The climb collects indices from the graphic up to the root: the third child of the first
    // root gives {2, 0}, reversed below to {0, 2}.
    for (const SceneObject* o = g->Owner(); o; o = o->Parent()) key.path.push_back(o->SiblingIndex());
    std::reverse(key.path.begin(), key.path.end());
    return key;
}

}  // namespace

Graphic* RaycastTopmost(Vector2 screen, Camera** camera) {
    Graphic* best = nullptr;
    Camera* bestCamera = nullptr;
    DrawKey bestKey{};
    for (Graphic* g : EnabledGraphics()) {
        if (!g->IsAlive()) continue;
        Canvas* canvas = g->GetCanvas();
        if (!canvas) continue;
        // The root canvas supplies the camera, so graphics under nested canvases are tested
        // through the same one.
        Camera* cam = canvas->RootCanvas()->EventCamera();
        if (!g->Raycast(screen, cam)) continue;
        DrawKey key = KeyOf(g, canvas);
        // Order decides first: order 1 with path {0} beats order 0 with path {5}. The path matters
        // just for equal orders.
        if (!best || key.order > bestKey.order || (key.order == bestKey.order && key.path > bestKey.path)) {
            best = g;
            bestCamera = cam;
            bestKey = std::move(key);
        }
    }
    // Written on a miss too, as null, so the caller's variable holds no stale camera.
    if (camera) *camera = bestCamera;
    return best;
}

EventDispatcher::~EventDispatcher() {
    // Does nothing when OnDisable has already removed the entry.
    std::erase(Dispatchers(), this);
}

EventDispatcher* EventDispatcher::Current() {
    return Dispatchers().empty() ? nullptr : Dispatchers().front();
}

void EventDispatcher::OnEnable() {
    Dispatchers().push_back(this);
    if (Engine* engine = Engine::Current()) {
        Input::EnsureSampling();  // sampling runs before dispatch in the same phase
        // Each enabled dispatcher installs a hook, and the test inside runs every frame. When the
        // current one is disabled, the next in the list takes over without registering anything.
        hook_ = engine->AddFrameHook(FramePhase::Input, [this] {
            if (Current() == this) Process();
        });
    }
}

void EventDispatcher::OnDisable() {
    std::erase(Dispatchers(), this);
    if (hook_ != 0)
        if (Engine* engine = Engine::Current()) engine->RemoveFrameHook(hook_);
    // Zero means no hook is held, so a repeated call does not remove it twice.
    hook_ = 0;
}

PointerData& EventDispatcher::Pointer(int id, PointerButton button) {
    // The map holds unique_ptrs, so the returned reference stays valid while other pointers are
    // added. The button is set at creation alone; each id must keep to one button.
    std::unique_ptr<PointerData>& slot = pointers_[id];
    if (!slot) {
        slot = std::make_unique<PointerData>();
        slot->pointerId = id;
        slot->button = button;
    }
    return *slot;
}

PointerData* EventDispatcher::FindPointer(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second.get();
}

bool EventDispatcher::IsPointerOverGraphic(int pointerId) const {
    const PointerData* data = FindPointer(pointerId);
    // Answers from the hit stored at the last dispatch, without a new raycast.
    return data && data->pointerCurrentRaycast;
}

void EventDispatcher::SetSelected(SceneObject* object, PointerData* data) {
    if (selected_.Get() == object) return;
    SceneObject* old = selected_.Get();
    // Stored before the events go out, so OnDeselect already sees the new selection. If that
    // handler selects something else, the check below fails and `object` gets no OnSelect for a
    // selection it has lost.
    selected_ = object;
    Send<DeselectHandler>(old, [data](DeselectHandler& h) { h.OnDeselect(data); });
    if (selected_.Get() == object)
        Send<SelectHandler>(object, [data](SelectHandler& h) { h.OnSelect(data); });
}

void EventDispatcher::Process() {
    Input::Sample();
    // Runs before the pointer events, so the update goes to the object selected before this
    // frame's presses.
    SendUpdateSelected();
    if (Input::TouchCount() > 0)
        ProcessTouches();
    else
        ProcessMouse();
}

void EventDispatcher::SendUpdateSelected() {
    Send<UpdateSelectedHandler>(selected_.Get(), [](UpdateSelectedHandler& h) { h.OnUpdateSelected(); });
}

void EventDispatcher::ProcessTouches() {
    for (const Touch& t : Input::Touches()) {
        PointerData& data = Pointer(t.fingerId, PointerButton::Left);
        const bool pressed = t.phase == TouchPhase::Began;
        const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // The data outlives the touch, so a finger id used again still holds its old position.
        // Without the reset, lifting at (10, 10) and landing at (300, 200) would report a delta of
        // (290, 190).
        data.delta = pressed ? Vector2() : t.position - data.position;
        data.position = t.position;
        Camera* camera = nullptr;
        Graphic* g = RaycastTopmost(t.position, &camera);
        SceneObject* hit = g ? g->Owner() : nullptr;
        data.pointerCurrentRaycast = hit;
        if (pressed) Press(data, hit, camera, true);
        if (released) {
            Release(data, hit, true);
            // Release has already sent the exits and cleared the drag target; going on would enter
            // the hit again for a finger that is gone.
            continue;
        }
        EnterExit(data, hit);
        data.enterEventCamera = camera;
        Drag(data);
    }
}

void EventDispatcher::ProcessMouse() {
    const Vector2 position = Input::MousePosition();
    Camera* camera = nullptr;
    // One raycast serves the three buttons, since they share a position.
    Graphic* g = RaycastTopmost(position, &camera);
    SceneObject* hit = g ? g->Owner() : nullptr;
    for (int b = 0; b < kMouseButtonCount; ++b) {
        PointerData& data = Pointer(kMousePointerId - b, PointerButton(b));
        const bool pressed = Input::GetMouseButtonDown(b);
        const bool released = Input::GetMouseButtonUp(b);
        data.delta = position - data.position;
        data.position = position;
        data.pointerCurrentRaycast = hit;
        if (b == 0) data.scrollDelta = Input::MouseScrollDelta();
        // Press and release are tested separately, so both happening within one frame still gives
        // down, up and click, in that order.
        if (pressed) Press(data, hit, camera, false);
        if (released) Release(data, hit, false);
        // Hover and scroll belong to the left button's data; running them for each button would
        // send the same events three times.
        if (b == 0) {
            EnterExit(data, hit);
            data.enterEventCamera = camera;
            // The squared length catches either axis and sign: a scroll of (0, -1) gives 1.
            if (data.scrollDelta.SqrMagnitude() > 0) {
                SceneObject* target = HandlerUp<ScrollHandler>(hit);
                Send<ScrollHandler>(target, [&data](ScrollHandler& h) { h.OnScroll(data); });
            }
        }
        // Comes after Release, which clears pointerDrag, so movement in the release frame sends no
        // drag.
        Drag(data);
    }
}

void EventDispatcher::Press(PointerData& data, SceneObject* hit, Camera* camera, bool touch) {
    data.eligibleForClick = true;
    // Zero movement makes Drag return later in this frame, so a press does not start a drag at
    // once unless a handler overwrites delta.
    data.delta = {};
    data.dragging = false;
    // Restored on each press, before the initialize-potential-drag event, so a handler that turns
    // it off affects this press alone.
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pressEventCamera = camera;
    if (touch) {
        EnterExit(data, hit);
        data.enterEventCamera = camera;
    }
    // Pressing elsewhere moves the selection (or clears it when nothing selectable was hit).
    SetSelected(HandlerUp<SelectHandler>(hit), &data);

    SceneObject* press = HandlerUp<PointerDownHandler>(hit);
    if (press)
        Send<PointerDownHandler>(press, [&data](PointerDownHandler& h) { h.OnPointerDown(data); });
    else
        press = HandlerUp<PointerClickHandler>(hit);
    const double now = Time::UnscaledTime();
    if (press && press == data.pointerPress.Get() && now - data.clickTime < kMultiClickSeconds)
        ++data.clickCount;
    else
        data.clickCount = 1;
    data.clickTime = now;
    data.pointerPress = press;
    data.rawPointerPress = hit;

    // Searched separately from the press target, so the two may differ, as with a button inside a
    // draggable list. Drag then decides which of them keeps the pointer.
    SceneObject* drag = HandlerUp<DragHandler>(hit);
    data.pointerDrag = drag;
    Send<InitializePotentialDragHandler>(
        drag, [&data](InitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
}

void EventDispatcher::Release(PointerData& data, SceneObject* hit, bool touch) {
    // Null when a drag on another object has already taken the press away; the up and click below
    // are then skipped.
    SceneObject* press = data.pointerPress.Get();
    Send<PointerUpHandler>(press, [&data](PointerUpHandler& h) { h.OnPointerUp(data); });
    // Searches again from the current hit, so releasing over a child of the press target still
    // clicks. If a nearer object took the press with just a down handler, the search finds a
    // different object and no click is sent.
    if (press && data.eligibleForClick && HandlerUp<PointerClickHandler>(hit) == press)
        Send<PointerClickHandler>(press, [&data](PointerClickHandler& h) { h.OnPointerClick(data); });
    if (data.dragging)
        Send<EndDragHandler>(data.pointerDrag.Get(), [&data](EndDragHandler& h) { h.OnEndDrag(data); });
    // Cleared after the events, so up, click and end-drag handlers can still read the targets.
    data.eligibleForClick = false;
    data.dragging = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    data.pointerDrag.Reset();
    // A lifted finger hovers over nothing, whereas the mouse stays where it is and keeps its
    // hover.
    if (touch) EnterExit(data, nullptr);
}

void EventDispatcher::Drag(PointerData& data) {
    SceneObject* drag = data.pointerDrag.Get();
    if (!drag || !data.IsPointerMoving()) return;
    if (!data.dragging) {
        // Compares squares to avoid a root: with a threshold of 8 the limit is 64, so a move of
        // (6, 5) gives 61 and waits, while (6, 6) gives 72 and begins. Exactly 8 units still
        // waits.
        const float moved = (data.position - data.pressPosition).SqrMagnitude();
        if (data.useDragThreshold && moved <= kDragThreshold * kDragThreshold) return;
        Send<BeginDragHandler>(drag, [&data](BeginDragHandler& h) { h.OnBeginDrag(data); });
        // Set after the event, so OnBeginDrag still reads dragging as false.
        data.dragging = true;
    }
    // The drag takes the pointer from a different press target. Emptying pointerPress makes this
    // happen once and keeps Release from sending a second up. When both targets are the same
    // object the press stays, and a release over it can still click.
    if (SceneObject* press = data.pointerPress.Get(); press && press != drag) {
        Send<PointerUpHandler>(press, [&data](PointerUpHandler& h) { h.OnPointerUp(data); });
        data.eligibleForClick = false;
        data.pointerPress.Reset();
        data.rawPointerPress.Reset();
    }
    // Read again from the handle, because the begin-drag or up handler may have destroyed the
    // object or cleared the target.
    if (data.pointerDrag.Get())
        Send<DragHandler>(data.pointerDrag.Get(), [&data](DragHandler& h) { h.OnDrag(data); });
}

void EventDispatcher::EnterExit(PointerData& data, SceneObject* target) {
    // Drop hovered entries whose objects are gone; they get no exit.
    std::erase_if(data.hovered, [](const Handle<SceneObject>& h) { return !h; });
    if (!target) {
        // Moved into a local, so the loop does not depend on data.hovered, which exit handlers see
        // as empty. pointerEnter is reset after the loop and still names the old object for them.
        const std::vector<Handle<SceneObject>> old = std::move(data.hovered);
        data.hovered.clear();
        for (const Handle<SceneObject>& h : old)
            Send<PointerExitHandler>(h.Get(), [&data](PointerExitHandler& e) { e.OnPointerExit(data); });
        data.pointerEnter.Reset();
        return;
    }
    if (data.pointerEnter.Get() == target && !data.hovered.empty()) return;
    std::vector<SceneObject*> chain;
    for (SceneObject* o = target; o; o = o->Parent()) chain.push_back(o);
    // Exit every hovered object that is not on the new chain, innermost first.
    std::vector<Handle<SceneObject>> kept;
    // Moving from A to its sibling B under P gives the chain {B, P}: A gets exit, P is kept
    // without an event, and B gets enter below.
    for (const Handle<SceneObject>& h : data.hovered) {
        if (std::find(chain.begin(), chain.end(), h.Get()) != chain.end()) {
            kept.push_back(h);
            continue;
        }
        Send<PointerExitHandler>(h.Get(), [&data](PointerExitHandler& e) { e.OnPointerExit(data); });
    }
    // Changed between the two passes: exit handlers read the old object, enter handlers the new
    // one.
    data.pointerEnter = target;
    // Enter the new ones, outermost first, below the shared part.
    std::vector<Handle<SceneObject>> hovered;
    for (SceneObject* o : chain) hovered.emplace_back(o);
    // The chain runs innermost first, so walking it backwards enters parents before children.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const bool already =
            std::any_of(kept.begin(), kept.end(), [o = *it](const auto& h) { return h.Get() == o; });
        if (!already)
            Send<PointerEnterHandler>(*it, [&data](PointerEnterHandler& e) { e.OnPointerEnter(data); });
    }
    // Stored last; enter handlers still see the previous list.
    data.hovered = std::move(hovered);
}

// Targets and the dragging flag are read-only because routing rests on them. eligibleForClick and
// useDragThreshold are not, and are read back after handlers run: clearing the first in
// OnPointerUp cancels the click.
void PointerData::Describe(reflect::ClassBuilder<PointerData>& c) {
    c.Name("UI.PointerData")
        .Field("pointerId", &PointerData::pointerId)
        .Field("button", &PointerData::button)
        .Field("position", &PointerData::position)
        .Field("delta", &PointerData::delta)
        .Field("pressPosition", &PointerData::pressPosition)
        .Field("scrollDelta", &PointerData::scrollDelta)
        .Field("pressEventCamera", &PointerData::pressEventCamera, reflect::Access::Read)
        .Field("enterEventCamera", &PointerData::enterEventCamera, reflect::Access::Read)
        .Field("pointerEnter", &PointerData::pointerEnter, reflect::Access::Read)
        .Field("pointerPress", &PointerData::pointerPress, reflect::Access::Read)
        .Field("rawPointerPress", &PointerData::rawPointerPress, reflect::Access::Read)
        .Field("pointerDrag", &PointerData::pointerDrag, reflect::Access::Read)
        .Field("pointerCurrentRaycast", &PointerData::pointerCurrentRaycast, reflect::Access::Read)
        .Field("eligibleForClick", &PointerData::eligibleForClick)
        .Field("dragging", &PointerData::dragging, reflect::Access::Read)
        .Field("useDragThreshold", &PointerData::useDragThreshold)
        .Field("clickCount", &PointerData::clickCount, reflect::Access::Read)
        .Method("IsPointerMoving", &PointerData::IsPointerMoving)
        .Enum<PointerButton>("Button", {{"Left", PointerButton::Left},
                                        {"Right", PointerButton::Right},
                                        {"Middle", PointerButton::Middle}});
}

// The SetSelected wrapper leaves out the pointer data, so handlers get null for such a selection.
// The default id is given again because a member pointer carries no default arguments.
void EventDispatcher::Describe(reflect::ClassBuilder<EventDispatcher>& c) {
    c.Name("UI.EventDispatcher")
        .StaticProperty("current", &EventDispatcher::Current)
        .Property("selected", &EventDispatcher::Selected)
        .Method("SetSelected", [](EventDispatcher& d, SceneObject* o) { d.SetSelected(o); })
        .Method("IsPointerOverGraphic", &EventDispatcher::IsPointerOverGraphic,
                reflect::Defaults(kMousePointerId))
        .StaticField("dragThreshold", &kDragThreshold);
}

void RegisterEventClasses() {
    reflect::Register<PointerData>();
    reflect::Register<EventDispatcher>();
}

}  // namespace platform::ui

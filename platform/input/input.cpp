/*
 * Turns injected input events into one steady read-out per frame. The injector calls write to
 * queued fields of a shared InputState; Input::Sample, run by a hook in the engine's Input phase,
 * moves them into the fields that the getters return. State() creates the InputState and its hook
 * together on first use, whichever call comes first. Presses and releases are spread over frames
 * where needed, so a click between two frames is still seen held. The setters of Input itself skip
 * the queues and act at once.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"

namespace platform {
namespace {

enum class EventKind : std::uint8_t { Down, Move, Up, Cancel };

struct TouchEvent {
    EventKind kind;
    int fingerId;
    Vector2 position;
};

struct Finger {
    Touch touch;
    bool down = false;  // down in the last sample
};

// Input of one engine. It lives in the closure of that engine's Input hook, so it ends with the engine
// and a new engine starts from a clean state.
struct InputState {
    std::vector<TouchEvent> queue;
    std::vector<Finger> fingers;  // in press order, as of the last sample
    std::vector<Touch> touches;   // the frame's read-out
    std::vector<Touch> oneTouch;  // the read-out with multi-touch off
    bool multiTouch = true;

    Vector2 mousePosition, queuedMousePosition;
    bool mouseHeld[kMouseButtonCount] = {};
    bool mouseDown[kMouseButtonCount] = {}, mouseUp[kMouseButtonCount] = {};
    std::vector<bool> mouseQueue[kMouseButtonCount];  // button states in the order they were injected
    Vector2 scroll, queuedScroll;
    std::string typed, queuedTyped;
    bool keyboardVisible = false;
    std::optional<bool> queuedKeyboard;  // shown or hidden by the system
    DeviceOrientation orientation = DeviceOrientation::Portrait,
                      queuedOrientation = DeviceOrientation::Portrait;
    std::int64_t sampledFrame = -1;
    double sampledAt = 0;
};

// Weak, so this static does not keep an ended engine's state alive; once the hook that owns it is
// gone, lock() fails and State() builds a fresh one.
std::weak_ptr<InputState>& Current() {
    static std::weak_ptr<InputState> current;
    return current;
}

// The current engine's state, created together with its sampling hook on first use; nullptr without an
// engine.
InputState* State() {
    std::shared_ptr<InputState> s = Current().lock();
    if (s) return s.get();
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    s = std::make_shared<InputState>();
    Current() = s;
    // The body does not use the captured pointer, but the capture is the lasting owner: without it
    // the state would be freed when this function returns and the raw pointer would dangle.
    engine->AddFrameHook(FramePhase::Input, [s] { Input::Sample(); });
    return s.get();
}

InputState* StateForInjection(const char* what) {
    InputState* s = State();
    if (!s) LogWarning(std::string("Input: ") + what + " ignored, no engine is running");
    return s;
}

// Null when absent. The pointer is good only until the list changes size, so SampleTouches looks
// the finger up again for each event.
Finger* FindFinger(std::vector<Finger>& fingers, int id) {
    for (Finger& f : fingers)
        if (f.touch.fingerId == id) return &f;
    return nullptr;
}

const std::vector<Touch>& NoTouches() {
    static const std::vector<Touch> none;
    return none;
}

// Replays the queue over the fingers kept from the last sample, then copies them into the
// read-outs. A tap whose Down and Up are both queued before frame 10 is Began in frame 10, Ended
// in frame 11 and gone in frame 12.
void SampleTouches(InputState& s, double now) {
    // Fingers that ended last frame leave the list; the rest start the frame as stationary.
    std::erase_if(s.fingers, [](const Finger& f) { return !f.down; });
    // sampledAt still holds the previous sample's time here; Sample() moves it on afterwards. With
    // samples at 1.00 and 1.02 a held finger gets 0.02.
    const float sinceLast = float(now - s.sampledAt);
    for (Finger& f : s.fingers) {
        f.touch.phase = TouchPhase::Stationary;
        f.touch.deltaPosition = {};
        f.touch.deltaTime = sinceLast;
    }
    std::vector<TouchEvent> deferred;
    // Fingers pressed in this very sample; they must stay Began for the whole frame, whatever else
    // is queued for them.
    std::vector<int> pressedNow;
    for (const TouchEvent& e : s.queue) {
        Finger* f = FindFinger(s.fingers, e.fingerId);
        const bool pressedThisSample =
            std::find(pressedNow.begin(), pressedNow.end(), e.fingerId) != pressedNow.end();
        switch (e.kind) {
            case EventKind::Down:
                if (f) break;  // refused at injection; a stale queue entry
                s.fingers.push_back({Touch{e.fingerId, e.position, {}, 0, TouchPhase::Began}, true});
                pressedNow.push_back(e.fingerId);
                break;
            case EventKind::Move:
                if (!f || !f->down) break;
                if (pressedThisSample) {
                    f->touch.position = e.position;  // still the press frame: no movement reported yet
                    break;
                }
                // Several moves in one frame add up: (0,0) to (3,0) to (3,4) gives a delta of
                // (3,4). A move to the current place changes nothing.
                if (!(f->touch.position == e.position)) {
                    f->touch.deltaPosition += e.position - f->touch.position;
                    f->touch.position = e.position;
                    f->touch.phase = TouchPhase::Moved;
                }
                break;
            case EventKind::Up:
            case EventKind::Cancel:
                if (!f || !f->down) break;
                if (pressedThisSample) {
                    deferred.push_back(e);  // seen down for one frame first
                    break;
                }
                // The entry stays in the list so that this frame still reports the final phase;
                // the next sample erases it.
                f->down = false;
                f->touch.phase = e.kind == EventKind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
                break;
        }
    }
    // Held-back releases become the head of the next queue, ahead of events injected after this
    // sample.
    s.queue = std::move(deferred);
    s.touches.clear();
    for (const Finger& f : s.fingers) s.touches.push_back(f.touch);
    // Built in every sample, so switching multi-touch takes effect at once and Touches() can
    // return a reference either way. The min keeps the range valid when there are no touches.
    s.oneTouch.assign(s.touches.begin(), s.touches.begin() + std::min<std::size_t>(1, s.touches.size()));
}

void SampleMouse(InputState& s) {
    s.mousePosition = s.queuedMousePosition;
    for (int b = 0; b < kMouseButtonCount; ++b) {
        // One change of state per frame, so a click injected between two frames is still seen held.
        const bool wasHeld = s.mouseHeld[b];
        std::vector<bool>& queue = s.mouseQueue[b];
        // Skips entries that repeat the present state and takes the first that differs. With the
        // button up and {true, false} queued, this frame takes true and keeps {false}; the next
        // takes false and reports the release.
        auto change = std::find(queue.begin(), queue.end(), !wasHeld);
        const bool held = change != queue.end() ? *change : wasHeld;
        // Drops the taken entry and the repeats before it, or the whole queue when nothing
        // differs. Erasing invalidates `change`, so `held` is read first.
        queue.erase(queue.begin(), change == queue.end() ? queue.end() : change + 1);
        s.mouseDown[b] = held && !wasHeld;
        s.mouseUp[b] = !held && wasHeld;
        s.mouseHeld[b] = held;
    }
    // Scroll is a movement, so the queued sum is cleared once taken; the queued mouse position is
    // kept and holds until the next move.
    s.scroll = s.queuedScroll;
    s.queuedScroll = {};
}

bool ValidButton(int button) {
    return button >= 0 && button < kMouseButtonCount;
}

}  // namespace

void Input::Sample() {
    InputState* s = State();
    // sampledFrame starts at -1, so a sample in frame 0, before the first frame begins, still
    // runs.
    if (!s || s->sampledFrame == Time::FrameCount()) return;
    s->sampledFrame = Time::FrameCount();
    const double now = Time::UnscaledTime();
    SampleTouches(*s, now);
    SampleMouse(*s);
    s->typed = std::move(s->queuedTyped);
    // A moved-from string has an unspecified value; without the clear, old text could be typed
    // again.
    s->queuedTyped.clear();
    s->orientation = s->queuedOrientation;
    // Only a queued change overrides the value; a plain bool here would undo
    // Input::SetKeyboardVisible at each sample.
    if (s->queuedKeyboard) s->keyboardVisible = *std::exchange(s->queuedKeyboard, std::nullopt);
    s->sampledAt = now;
}

void Input::EnsureSampling() {
    (void)State();
}

const std::vector<Touch>& Input::Touches() {
    const InputState* s = State();
    if (!s) return NoTouches();
    return s->multiTouch ? s->touches : s->oneTouch;
}

int Input::TouchCount() {
    return int(Touches().size());
}

// The limit is the list Touches() returns, so with multi-touch off index 1 is out of range even
// while two fingers are down.
Touch Input::GetTouch(int index) {
    const std::vector<Touch>& t = Touches();
    if (index < 0 || index >= int(t.size())) {
        LogWarning("Input.GetTouch: index " + std::to_string(index) + " out of range");
        return {};
    }
    return t[std::size_t(index)];
}

bool Input::MultiTouchEnabled() {
    const InputState* s = State();
    return s ? s->multiTouch : true;
}

void Input::SetMultiTouchEnabled(bool enabled) {
    if (InputState* s = State()) s->multiTouch = enabled;
}

Vector2 Input::MousePosition() {
    const InputState* s = State();
    return s ? s->mousePosition : Vector2();
}

bool Input::GetMouseButton(int button) {
    const InputState* s = State();
    return s && ValidButton(button) && s->mouseHeld[button];
}

bool Input::GetMouseButtonDown(int button) {
    const InputState* s = State();
    return s && ValidButton(button) && s->mouseDown[button];
}

bool Input::GetMouseButtonUp(int button) {
    const InputState* s = State();
    return s && ValidButton(button) && s->mouseUp[button];
}

Vector2 Input::MouseScrollDelta() {
    const InputState* s = State();
    return s ? s->scroll : Vector2();
}

const std::string& Input::InputString() {
    static const std::string empty;
    const InputState* s = State();
    return s ? s->typed : empty;
}

bool Input::KeyboardVisible() {
    const InputState* s = State();
    return s && s->keyboardVisible;
}

// Takes effect in the current frame, but a change queued through the injector replaces it at the
// next sample.
void Input::SetKeyboardVisible(bool visible) {
    if (InputState* s = State()) s->keyboardVisible = visible;
}

DeviceOrientation Input::GetDeviceOrientation() {
    const InputState* s = State();
    return s ? s->orientation : DeviceOrientation::Unknown;
}

void InputInjector::TouchDown(int fingerId, Vector2 position) {
    InputState* s = StateForInjection("touch down");
    if (!s) return;
    const Finger* f = FindFinger(s->fingers, fingerId);
    bool willBeDown = f && f->down;
    // The last queued Down, Up or Cancel of this finger overrides the sampled state; moves do not
    // count. Of two Downs before one sample, the second sees the first in the queue and is
    // refused.
    for (const TouchEvent& e : s->queue)
        if (e.fingerId == fingerId && e.kind != EventKind::Move) willBeDown = e.kind == EventKind::Down;
    if (willBeDown) {
        LogWarning("Input: finger " + std::to_string(fingerId) + " is already down");
        return;
    }
    s->queue.push_back({EventKind::Down, fingerId, position});
}

// Queued unchecked: whether the finger is down is settled when SampleTouches replays the queue,
// and it skips the move if not.
void InputInjector::TouchMove(int fingerId, Vector2 position) {
    if (InputState* s = StateForInjection("touch move"))
        s->queue.push_back({EventKind::Move, fingerId, position});
}

// The position stays empty because SampleTouches does not read it for a release; the touch ends
// where it last was.
void InputInjector::TouchUp(int fingerId, bool cancelled) {
    if (InputState* s = StateForInjection("touch up"))
        s->queue.push_back({cancelled ? EventKind::Cancel : EventKind::Up, fingerId, {}});
}

void InputInjector::MouseMove(Vector2 position) {
    if (InputState* s = StateForInjection("mouse move")) s->queuedMousePosition = position;
}

void InputInjector::MouseButton(int button, bool down) {
    InputState* s = StateForInjection("mouse button");
    if (!s) return;
    if (!ValidButton(button)) {
        LogWarning("Input: mouse button " + std::to_string(button) + " does not exist");
        return;
    }
    // A backlog drains at one change per frame: from a released button, down, up, down takes three
    // frames.
    s->mouseQueue[button].push_back(down);
}

// Adds up until sampled: 1 and then 2 between two frames read as 3.
void InputInjector::MouseScroll(Vector2 delta) {
    if (InputState* s = StateForInjection("mouse scroll")) s->queuedScroll += delta;
}

void InputInjector::Type(std::string text) {
    if (InputState* s = StateForInjection("typed text")) s->queuedTyped += text;
}

void InputInjector::SetKeyboardVisible(bool visible) {
    if (InputState* s = StateForInjection("keyboard visibility")) s->queuedKeyboard = visible;
}

void InputInjector::SetDeviceOrientation(DeviceOrientation orientation) {
    if (InputState* s = StateForInjection("device orientation")) s->queuedOrientation = orientation;
}

void ScriptedPointer::Down(Vector2 screen) const {
    if (touch_) {
        InputInjector::TouchDown(id_, screen);
        return;
    }
    // The position applies at the next sample, while the button change may wait behind earlier
    // queued ones.
    InputInjector::MouseMove(screen);
    InputInjector::MouseButton(id_, true);
}

void ScriptedPointer::Move(Vector2 screen) const {
    if (touch_)
        InputInjector::TouchMove(id_, screen);
    else
        InputInjector::MouseMove(screen);
}

void ScriptedPointer::Up() const {
    if (touch_)
        InputInjector::TouchUp(id_);
    else
        InputInjector::MouseButton(id_, false);
}

void Input::Describe(reflect::ClassBuilder<Input>& c) {
    // Static, so the lambdas below can use it without a capture. Each touch field is a separate
    // GetTouch call, so a bad index warns once per field read.
    static const auto touchAt = [](int i) { return Input::GetTouch(i); };
    c.Name("Input.Input")
        .StaticProperty("touchCount", &Input::TouchCount)
        .StaticProperty("multiTouchEnabled", &Input::MultiTouchEnabled, &Input::SetMultiTouchEnabled)
        .StaticProperty("mousePosition", &Input::MousePosition)
        .StaticProperty("mouseScrollDelta", &Input::MouseScrollDelta)
        .StaticProperty("inputString", [] { return Input::InputString(); })
        .StaticProperty("keyboardVisible", &Input::KeyboardVisible)
        .StaticProperty("deviceOrientation", &Input::GetDeviceOrientation)
        .StaticMethod("GetMouseButton", &Input::GetMouseButton)
        .StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp)
        // Touches are plain values; scripts read them field by field.
        .StaticMethod("GetTouchFingerId", [](int i) { return touchAt(i).fingerId; })
        .StaticMethod("GetTouchPosition", [](int i) { return touchAt(i).position; })
        .StaticMethod("GetTouchDeltaPosition", [](int i) { return touchAt(i).deltaPosition; })
        .StaticMethod("GetTouchDeltaTime", [](int i) { return touchAt(i).deltaTime; })
        .StaticMethod("GetTouchPhase", [](int i) { return touchAt(i).phase; });
    reflect::RegisterEnum<TouchPhase>("Input.TouchPhase", {{"Began", TouchPhase::Began},
                                                           {"Moved", TouchPhase::Moved},
                                                           {"Stationary", TouchPhase::Stationary},
                                                           {"Ended", TouchPhase::Ended},
                                                           {"Canceled", TouchPhase::Canceled}});
    reflect::RegisterEnum<DeviceOrientation>("Input.DeviceOrientation",
                                             {{"Unknown", DeviceOrientation::Unknown},
                                              {"Portrait", DeviceOrientation::Portrait},
                                              {"PortraitUpsideDown", DeviceOrientation::PortraitUpsideDown},
                                              {"LandscapeLeft", DeviceOrientation::LandscapeLeft},
                                              {"LandscapeRight", DeviceOrientation::LandscapeRight},
                                              {"FaceUp", DeviceOrientation::FaceUp},
                                              {"FaceDown", DeviceOrientation::FaceDown}});
}

void RegisterInputClasses() {
    reflect::Register<Input>();
}

}  // namespace platform

#pragma once
// Input: touches, the mouse, the on-screen keyboard and the device orientation, sampled once per frame.
//
// Nothing here reads hardware: the host's scripted runs and the tests feed every event through the
// injection calls of InputInjector. Injected events queue up and take effect when the frame samples
// input (FramePhase::Input, before pointer events are dispatched), so every read-out stays the same for
// the whole frame. A mouse yields pointer events but no touches.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // position change since the touch's previous sample (the previous frame)
    float deltaTime = 0;    // unscaled seconds since that sample; 0 on the frame the touch began
    TouchPhase phase = TouchPhase::Began;
};

inline constexpr int kMouseButtonCount = 3;  // left, right, middle

// Read-outs of the current frame's sample. Without a running engine every read-out is empty or false.
class Input final : public Object {
public:
    Input() = delete;

    // Touches of this frame in the order their fingers went down. A touch that ended or was cancelled is
    // listed once more, on the frame after its release, with that phase. With multi-touch off, at most
    // the first finger down is listed.
    static const std::vector<Touch>& Touches();
    static int TouchCount();
    // The touch at `index`; a default Touch (and a warning) when out of range.
    static Touch GetTouch(int index);
    // On by default, and again for each new engine.
    static bool MultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);

    static Vector2 MousePosition();
    // Whether the button (0 left, 1 right, 2 middle) is held, went down or came up this frame; false for
    // other buttons.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Wheel movement of this frame.
    static Vector2 MouseScrollDelta();

    // Text typed this frame (UTF-8; "\b" erases, "\n" submits).
    static const std::string& InputString();
    // Whether the on-screen keyboard is shown. Text fields open and close it at once; the system may
    // also close it on its own (InputInjector::SetKeyboardVisible).
    static bool KeyboardVisible();
    static void SetKeyboardVisible(bool visible);
    static DeviceOrientation GetDeviceOrientation();

    // Takes the queued events into this frame's sample. The Input frame phase calls it; calling it again
    // in the same frame does nothing.
    static void Sample();
    // Makes sure the current engine samples input in its Input phase before anything added later to that
    // phase. Pointer dispatchers call it before adding their own hook.
    static void EnsureSampling();

    static void Describe(reflect::ClassBuilder<Input>& c);
};

// Feeds events to Input; they take effect at the next sample. Every call is ignored (with a warning)
// while no engine runs.
class InputInjector {
public:
    // A finger goes down. Ignored, with a warning, when that finger is already down.
    static void TouchDown(int fingerId, Vector2 position);
    // A held finger moves; ignored for a finger that is not down.
    static void TouchMove(int fingerId, Vector2 position);
    // A held finger lifts (or is cancelled by the system). A release queued in the same frame as the
    // press is reported one frame later, so every touch is seen down at least once.
    static void TouchUp(int fingerId, bool cancelled = false);

    static void MouseMove(Vector2 position);
    static void MouseButton(int button, bool down);
    static void MouseScroll(Vector2 delta);
    // Appends typed text (UTF-8) for the next sample.
    static void Type(std::string text);
    // The system shows or hides the on-screen keyboard by itself (the user closing it, say), whatever the
    // text fields asked for.
    static void SetKeyboardVisible(bool visible);
    static void SetDeviceOrientation(DeviceOrientation orientation);
};

// One finger or one mouse button played through the injector, for tests and scripted runs. Each call
// queues input for the next sample.
class ScriptedPointer {
public:
    static ScriptedPointer Finger(int fingerId = 0) { return ScriptedPointer(true, fingerId); }
    // Button 0 left, 1 right, 2 middle.
    static ScriptedPointer Mouse(int button = 0) { return ScriptedPointer(false, button); }

    // A finger goes down at `screen`; the mouse moves there and its button goes down.
    void Down(Vector2 screen) const;
    void Move(Vector2 screen) const;
    void Up() const;
    bool IsTouch() const { return touch_; }

private:
    ScriptedPointer(bool touch, int id) : touch_(touch), id_(id) {}
    bool touch_;
    int id_;
};

// Registers the input classes with the reflection registry; calling it again does nothing.
void RegisterInputClasses();

}  // namespace platform

#pragma once
// Corvix.DevTest: what a test script does to the host and reads from it within one frame. Input calls queue
// events for the next input sample; nothing here waits (the Lua table `devtest` builds gestures and waits on
// these).

#include <optional>
#include <string>

#include "host/devtest/snapshot.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {
class SceneObject;
namespace reflect {
template <class T>
class ClassBuilder;
}
}  // namespace platform

namespace Corvix {

class DevTest final : public platform::Object {
public:
    DevTest() = delete;

    // A pointer is a finger (`mouse` false, id = finger id) or a mouse button (`mouse` true, id 0 left,
    // 1 right, 2 middle).
    static void PointerDown(bool mouse, int id, platform::Vector2 screen);
    static void PointerMove(bool mouse, int id, platform::Vector2 screen);
    static void PointerUp(bool mouse, int id);
    // The system cancels a held finger.
    static void TouchCancel(int fingerId);
    static void Wheel(platform::Vector2 delta);
    // Typed text (UTF-8; "\b" erases, "\n" submits).
    static void Type(std::string text);
    static void SetKeyboardVisible(bool visible);
    // An orientation by its name ("Portrait", "LandscapeLeft", ...); false for an unknown name.
    static bool SetOrientation(const std::string& name);

    // Builds the scene-object tree of a template document (a JSON file, as templates are written in
    // bundles) under the object at `parentPath` (empty: a root of the scene): a test brings its own screens.
    // Nothing, with an error line naming the file and the problem, when the file cannot be read, does not
    // parse, or names a parent that is missing.
    static platform::SceneObject* Spawn(const std::string& file, const std::string& parentPath);

    // The object at a "/"-separated path whose first step is an active object found by name and whose
    // other steps are children; nullptr when any step is missing.
    static platform::SceneObject* Find(const std::string& path);
    // The element's rectangle in screen pixels (the bounds of its world corners seen through its canvas's
    // camera); nothing when the path names no UI element.
    static std::optional<platform::Rect> ScreenRect(const std::string& path);
    // The text the object shows: a text field's text, else a text element's; nothing when it has neither
    // or the path names nothing.
    static std::optional<std::string> TextOf(const std::string& path);
    // Whether the topmost graphic under the screen point belongs to the object at `path` or to an object
    // below it; false when the path names nothing.
    static bool Hits(const std::string& path, platform::Vector2 screen);

    // Draws the scene as it stands and checks it against the test folder's reference picture "snapshots/
    // <name>.png" within the tolerance (see devtest::CheckSnapshot, which also says what is written when it
    // differs): nothing when it passes, else the failure text. The text says so in a run that is no
    // `corvix test` host, which has no test folder. devtest.expect_snapshot calls it at the end of a frame.
    static std::optional<std::string> CheckSnapshot(const std::string& name, int channel, double share);
    // The tolerance a check has when the test names none.
    static constexpr int kSnapshotChannelTolerance = devtest::SnapshotTolerance{}.channel;
    static constexpr double kSnapshotDifferingShare = devtest::SnapshotTolerance{}.share;

    static void Describe(platform::reflect::ClassBuilder<DevTest>& c);
};

}  // namespace Corvix

/*
 * Turns static calls from a test script into queued input, and answers questions about the scene.
 * Pointer, wheel, keyboard and orientation calls go straight to the platform's input injection and
 * do not look at the scene. The read-outs share one path: Find() resolves the text path to an
 * object, then a component or a raycast on it gives the answer, and a path that leads nowhere
 * gives an empty result. Spawn() uses the same lookup for its parent. Snapshot checks are passed
 * on to the component that a test plan brings, and Describe() makes everything callable by name.
 */
#include "host/devtest/dev_test.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/bundle/template.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/ui/text_field.h"

namespace Corvix {
namespace {

using platform::InputInjector;
using platform::SceneObject;
using platform::ScriptedPointer;
using platform::Vector2;

// The same id means different things by kind: (true, 0) is the left mouse button, (false, 0) is
// finger 0.
ScriptedPointer PointerOf(bool mouse, int id) {
    return mouse ? ScriptedPointer::Mouse(id) : ScriptedPointer::Finger(id);
}

// The camera the element is seen through: that of its outermost canvas; none for overlay canvases.
const platform::ui::Camera* CameraOf(const SceneObject* object) {
    // The walk starts at the object itself, stops at the nearest canvas above it and takes the
    // camera from that canvas's root, so nested canvases share one camera. An object with no
    // canvas above it gets none, like an overlay canvas.
    for (const SceneObject* o = object; o != nullptr; o = o->Parent()) {
        if (auto* canvas = o->GetComponent<platform::ui::Canvas>())
            return canvas->RootCanvas()->EventCamera();
    }
    return nullptr;
}

}  // namespace

// The pointer object lasts for this one call. Down, move and up belong together by their `mouse`
// and `id` values alone, so a gesture must pass the same pair throughout.
void DevTest::PointerDown(bool mouse, int id, Vector2 screen) {
    PointerOf(mouse, id).Down(screen);
}

void DevTest::PointerMove(bool mouse, int id, Vector2 screen) {
    PointerOf(mouse, id).Move(screen);
}

void DevTest::PointerUp(bool mouse, int id) {
    PointerOf(mouse, id).Up();
}

void DevTest::TouchCancel(int fingerId) {
    // The second argument makes this end of the touch a cancel instead of an ordinary lift.
    InputInjector::TouchUp(fingerId, true);
}

void DevTest::Wheel(Vector2 delta) {
    InputInjector::MouseScroll(delta);
}

void DevTest::Type(std::string text) {
    InputInjector::Type(std::move(text));
}

void DevTest::SetKeyboardVisible(bool visible) {
    InputInjector::SetKeyboardVisible(visible);
}

bool DevTest::SetOrientation(const std::string& name) {
    using platform::DeviceOrientation;
    // Names match exactly, including case: "portrait" is not found, so the call returns false and
    // queues no orientation change.
    static constexpr std::pair<std::string_view, DeviceOrientation> kNames[] = {
        {"Portrait", DeviceOrientation::Portrait},
        {"PortraitUpsideDown", DeviceOrientation::PortraitUpsideDown},
        {"LandscapeLeft", DeviceOrientation::LandscapeLeft},
        {"LandscapeRight", DeviceOrientation::LandscapeRight},
        {"FaceUp", DeviceOrientation::FaceUp},
        {"FaceDown", DeviceOrientation::FaceDown},
    };
    const auto* found = std::find_if(std::begin(kNames), std::end(kNames),
                                     [&](const auto& entry) { return entry.first == name; });
    if (found == std::end(kNames)) return false;
    InputInjector::SetDeviceOrientation(found->second);
    return true;
}

SceneObject* DevTest::Spawn(const std::string& file, const std::string& parentPath) {
    // An empty path means a root of the scene. A path that is given but not found is an error, so
    // that a mistyped parent does not put the tree at the scene's root unnoticed.
    SceneObject* parent = parentPath.empty() ? nullptr : Find(parentPath);
    if (!parentPath.empty() && parent == nullptr) {
        platform::LogError(file + ": no parent object at \"" + parentPath + "\"");
        return nullptr;
    }
    // Binary mode hands the parser the file's bytes as they are, with no newline translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        platform::LogError(file + ": cannot read the template");
        return nullptr;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::string error;
    const auto tree = platform::bundle::ParseTemplateTree(bytes, error);
    if (!tree) {
        platform::LogError(file + ": " + error);
        return nullptr;
    }
    return platform::bundle::Instantiate(*tree, file, {}, parent, &error);
}

SceneObject* DevTest::Find(const std::string& path) {
    const std::string_view text(path);
    // For "Canvas/Panel/Title" the root searched for is "Canvas" and FindChild gets "Panel/Title".
    // Without a slash `slash` is npos, so substr takes the whole text and the root itself is the
    // answer.
    const std::size_t slash = text.find('/');
    SceneObject* root = SceneObject::Find(text.substr(0, slash));
    if (root == nullptr || slash == std::string_view::npos) return root;
    return root->FindChild(text.substr(slash + 1));
}

std::optional<platform::Rect> DevTest::ScreenRect(const std::string& path) {
    SceneObject* object = Find(path);
    auto* element = object ? object->GetComponent<platform::ui::UiElement>() : nullptr;
    // This one test covers both a path that names nothing and an object without a UI element.
    if (element == nullptr) return std::nullopt;
    const auto* camera = CameraOf(object);
    Vector2 low{}, high{};
    // The first corner sets both bounds. Starting from the zero vectors instead would stretch the
    // rectangle to the screen origin: corners from (10, 20) to (110, 70) must give just that, not
    // (0, 0) to (110, 70).
    bool first = true;
    for (const auto& corner : element->WorldCorners()) {
        // Without a camera the corner's world position is taken as its screen position. Taking
        // minimum and maximum over the corners also gives a proper upright rectangle for a rotated
        // element.
        const auto screen = camera ? camera->WorldToScreenPoint(corner) : corner;
        const Vector2 p{screen.x, screen.y};
        low = first ? p : Vector2{std::min(low.x, p.x), std::min(low.y, p.y)};
        high = first ? p : Vector2{std::max(high.x, p.x), std::max(high.y, p.y)};
        first = false;
    }
    return platform::Rect::MinMax(low.x, low.y, high.x, high.y);
}

std::optional<std::string> DevTest::TextOf(const std::string& path) {
    const SceneObject* object = Find(path);
    if (object == nullptr) return std::nullopt;
    // The order matters for an object that has both components: the text field's content wins.
    if (auto* field = object->GetComponent<platform::ui::TextField>()) return field->GetText();
    if (auto* text = object->GetComponent<platform::ui::Text>()) return text->GetText();
    return std::nullopt;
}

bool DevTest::Hits(const std::string& path, Vector2 screen) {
    const SceneObject* target = Find(path);
    if (target == nullptr) return false;
    // Only the frontmost graphic counts, so a target covered by an unrelated graphic is not hit.
    // The climb starts at the graphic's owner: a hit on "Canvas/Button/Label" reaches
    // "Canvas/Button" and answers true for it, but false for a sibling of the button.
    const platform::ui::Graphic* hit = platform::ui::RaycastTopmost(screen);
    for (const SceneObject* o = hit ? hit->Owner() : nullptr; o != nullptr; o = o->Parent()) {
        if (o == target) return true;
    }
    return false;
}

std::optional<std::string> DevTest::CheckSnapshot(const std::string& name, int channel, double share) {
    // The component exists only when the driver was added with a plan. Without it the caller gets
    // a failure text, so the check does not pass by default.
    devtest::SnapshotChecks* checks = devtest::SnapshotChecks::Current();
    if (checks == nullptr)
        return "snapshot checks run in the hosts of `corvix test`, which know the test folder";
    return checks->CheckFrame(name, {channel, share});
}

// These strings are the names the Lua helpers call through `Corvix.DevTest`, so renaming one here
// means renaming it there too. The two constants are published without their leading `k`.
void DevTest::Describe(platform::reflect::ClassBuilder<DevTest>& c) {
    c.Name("Corvix.DevTest")
        .StaticMethod("PointerDown", &DevTest::PointerDown)
        .StaticMethod("PointerMove", &DevTest::PointerMove)
        .StaticMethod("PointerUp", &DevTest::PointerUp)
        .StaticMethod("TouchCancel", &DevTest::TouchCancel)
        .StaticMethod("Wheel", &DevTest::Wheel)
        .StaticMethod("Type", &DevTest::Type)
        .StaticMethod("SetKeyboardVisible", &DevTest::SetKeyboardVisible)
        .StaticMethod("SetOrientation", &DevTest::SetOrientation)
        .StaticMethod("Spawn", &DevTest::Spawn)
        .StaticMethod("Find", &DevTest::Find)
        .StaticMethod("ScreenRect", &DevTest::ScreenRect)
        .StaticMethod("TextOf", &DevTest::TextOf)
        .StaticMethod("Hits", &DevTest::Hits)
        .StaticMethod("CheckSnapshot", &DevTest::CheckSnapshot)
        .StaticField("SnapshotChannelTolerance", &DevTest::kSnapshotChannelTolerance)
        .StaticField("SnapshotDifferingShare", &DevTest::kSnapshotDifferingShare);
}

}  // namespace Corvix

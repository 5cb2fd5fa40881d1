#pragma once
// A stage for UI tests: a pointer event dispatcher and a screen-covering overlay canvas, and scripted
// pointers (fingers or mouse buttons) that feed input to it.

#include <string>

#include "platform/core/scene_object.h"
#include "platform/math/math.h"

namespace Corvix::test {

// Built in the running engine. Points are screen points; At() gives them relative to the screen centre.
class UiStage {
public:
    UiStage();

    platform::SceneObject* Canvas() const { return canvas_; }
    // The screen point `offset` units from the screen centre.
    platform::Vector2 At(platform::Vector2 offset = {}) const { return centre_ + offset; }
    // An element of `size` centred `offset` from its parent's centre (the canvas when parent is null),
    // with a graphic that takes raycasts.
    platform::SceneObject* Box(std::string name, platform::Vector2 size, platform::Vector2 offset = {},
                               platform::SceneObject* parent = nullptr) const;

private:
    platform::SceneObject* canvas_ = nullptr;
    platform::Vector2 centre_;
};

// One finger or one mouse button. Each call queues input for the next frame; the test runs the frames.
class ScriptedPointer {
public:
    static ScriptedPointer Finger(int fingerId = 0) { return ScriptedPointer(true, fingerId); }
    // Button 0 left, 1 right, 2 middle.
    static ScriptedPointer Mouse(int button = 0) { return ScriptedPointer(false, button); }

    // A finger goes down at `screen`; the mouse moves there and its button goes down.
    void Down(platform::Vector2 screen) const;
    void Move(platform::Vector2 screen) const;
    void Up() const;
    bool IsTouch() const { return touch_; }

private:
    ScriptedPointer(bool touch, int id) : touch_(touch), id_(id) {}
    bool touch_;
    int id_;
};

}  // namespace Corvix::test

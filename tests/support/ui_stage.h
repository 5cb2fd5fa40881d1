#pragma once
// A stage for UI tests: a pointer event dispatcher and a screen-covering overlay canvas, and scripted
// pointers (fingers or mouse buttons) that feed input to it.

#include <string>

#include "platform/core/scene_object.h"
#include "platform/input/input.h"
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

// Scripted pointers come from the input layer's injection API.
using platform::ScriptedPointer;

}  // namespace Corvix::test

#pragma once
// The reflection-based copier behind platform::Clone.

#include "platform/core/scene_object.h"

namespace platform::reflect {

// Copies components by their registered class: a new instance of the same class gets every copyable data
// field of the class and its bases, and the state they name with ClassBuilder::ClonedState (properties are
// not copied; a class keeps its state in fields). Remap re-points every object reference held in such
// fields, including inside lists and optionals. Classes that are not registered, or cannot be
// default-constructed, are not copied (Copy answers nullptr).
class ReflectionCloner final : public ComponentCloner {
public:
    Component* Copy(const Component& source, SceneObject& target) override;
    void Remap(Component& copy, const std::unordered_map<const Object*, Object*>& map) override;
};

// Makes a process-wide ReflectionCloner the engine's component cloner. Calling it again changes nothing.
void InstallComponentCloner();

}  // namespace platform::reflect

#pragma once
// Child lookup and child creation for host code. Lookups that find nothing log an error and answer
// nullptr; the caller decides what to do.
//
// A "template" is either a template asset (platform::bundle::Template, instantiated) or a scene object
// (deep-copied); anything else, or nothing, creates nothing.

#include <cstddef>
#include <string>
#include <string_view>

#include "host/startup/canvas_holder.h"  // IWYU pragma: export
#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace Corvix {

// A parent given as a scene object or as any component on one (its owner).
class ParentRef {
public:
    ParentRef(std::nullptr_t) {}
    ParentRef(platform::SceneObject* object) : object_(object) {}
    ParentRef(const platform::Component* component) : object_(component ? component->Owner() : nullptr) {}
    // The scene object, or nullptr when none was given or it is destroyed.
    platform::SceneObject* Get() const { return object_ && object_->IsAlive() ? object_ : nullptr; }

private:
    platform::SceneObject* object_ = nullptr;
};

class UIInterface {
public:
    // The child at `index`; nullptr with "Can't find child by index :" + index when there is none.
    static platform::SceneObject* FindChild(ParentRef parent, int index);
    // The descendant at the "/"-separated path `name`; nullptr with "Can't find child by name: " + name.
    static platform::SceneObject* FindChild(ParentRef parent, std::string_view name);
    // The descendant `name`, or else (after the error above) a new child made from `prefab` by AddChild
    // and named `name`.
    static platform::SceneObject* FindChild(platform::SceneObject* parent, std::string_view name,
                                            platform::Object* prefab);

    // The first T on the descendant `name`; nullptr when it has none, and also, with "Can't get correct
    // Component by name: " + name, when the parent or the descendant is absent.
    template <class T>
    static T* GetChild(ParentRef parent, std::string_view name) {
        platform::SceneObject* child = FindDescendant(parent, name);
        return child ? child->GetComponent<T>() : nullptr;
    }

    // A new copy of `prefab`, named `name` unless that is empty. With a parent the copy is activated, takes
    // the parent's layer and becomes its last child. Nullptr when the template is absent or cannot be
    // copied (logged).
    static platform::SceneObject* AddChild(ParentRef parent, platform::Object* prefab, std::string_view name);
    // Same, with the template read from the built-in resources ("<content>/Resources/<resPath>", also tried
    // with ".json"). Nullptr (logged) for an unsafe path or a file that is missing or not a template.
    static platform::SceneObject* AddChild(platform::SceneObject* parent, std::string_view resPath,
                                           std::string_view name);
    // The existing child at `index` when there is one, else a new child from `prefab` named `goName`;
    // either way activated. Nullptr when the parent is absent or nothing could be made.
    static platform::SceneObject* AddChildMtp(ParentRef parent, int index, platform::Object* prefab,
                                              std::string_view goName);
    // Deactivates every child from `startIndex` to the last; nothing beyond the last child. A negative
    // start or an absent parent is logged and changes nothing.
    static void HideSpareChild(ParentRef parent, int startIndex);

private:
    static platform::SceneObject* FindDescendant(ParentRef parent, std::string_view name);
};

}  // namespace Corvix

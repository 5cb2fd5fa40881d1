#pragma once
// Scene objects: named nodes of the scene tree that carry components.
//
// A scene object is owned by its parent, or by the engine when it is a root; components are owned by
// their object. Code keeps Handle<SceneObject> / Handle<T> across calls, never raw pointers. Objects are
// only touched on the main thread and only while an engine runs.

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace platform {

inline constexpr int kDefaultLayer = 0;
inline constexpr int kUiLayer = 5;
inline constexpr int kLayerCount = 32;
inline constexpr std::string_view kUntaggedTag = "Untagged";

// The name of a layer ("Default" for 0, "UI" for 5, ...); empty for unnamed or out-of-range layers.
std::string_view LayerToName(int layer);
// The layer with that name; -1 when no layer has it.
int NameToLayer(std::string_view name);

class SceneObject;

namespace detail {
// The children of an object, or the roots of the world, in sibling order. Taking an object out leaves its
// slot empty until the next read closes every empty slot at once, so destroying many siblings one after
// another costs one pass over the list, not one pass each.
class SiblingList {
public:
    SiblingList();
    ~SiblingList();
    SiblingList(const SiblingList&) = delete;
    SiblingList& operator=(const SiblingList&) = delete;

    // The objects in sibling order, none missing.
    const std::vector<std::unique_ptr<SceneObject>>& Items() const;
    std::size_t Size() const { return items_.size() - empty_; }
    bool Empty() const { return Size() == 0; }
    // The position of an object of this list.
    std::size_t IndexOf(const SceneObject& object) const;
    void PushBack(std::unique_ptr<SceneObject> object);
    // Takes the object out; nullptr when it is not in this list.
    std::unique_ptr<SceneObject> Take(const SceneObject& object);
    // Moves the object at `from` to `to`, the others keeping their order.
    void Move(std::size_t from, std::size_t to);
    void Clear();

private:
    void Close() const;

    mutable std::vector<std::unique_ptr<SceneObject>> items_;
    mutable std::size_t empty_ = 0;
};
}  // namespace detail

class SceneObject final : public Object {
public:
    // Creates an active object under `parent` (last sibling), or as a root of the scene being built (else
    // of the active scene) when parent is nullptr. Returns nullptr (and logs an error) when no engine runs
    // or the parent is destroyed.
    static SceneObject* Create(std::string name, SceneObject* parent = nullptr);

    // The first object with that name that is active in the hierarchy, searching every loaded scene
    // (roots in order, depth first); nullptr when none.
    static SceneObject* Find(std::string_view name);
    // The first object active in the hierarchy whose tag is `tag`; nullptr when none.
    static SceneObject* FindWithTag(std::string_view tag);
    // The live root objects of every loaded scene (survivors included) in hierarchy order, a snapshot;
    // empty when no engine runs.
    static std::vector<SceneObject*> Roots();

    // --- hierarchy
    SceneObject* Parent() const { return parent_; }
    // The topmost ancestor (this object when it is a root).
    SceneObject* Root();
    int ChildCount() const { return int(children_.Size()); }
    // The child at `index` in sibling order; nullptr when out of range.
    SceneObject* Child(int index) const;
    // The descendant at a "/"-separated path of child names ("a/b/c"), inactive ones included; nullptr when
    // any step is missing. An empty path answers this object.
    SceneObject* FindChild(std::string_view path) const;
    // A copy of the current children, for loops that may change the tree.
    std::vector<SceneObject*> ChildrenSnapshot() const;
    // Moves this object under `parent` as its last child (nullptr = root of its scene). Enable and disable
    // hooks run when that changes whether it is active in the hierarchy. Returns false (and logs) when
    // either object is destroyed or the move would put the object under itself.
    bool SetParent(SceneObject* parent);
    // The same; with `keepWorldPlace` the object stays where it is in the world (through the placement
    // keeper, when one is set) rather than keeping its local placement under the new parent.
    bool SetParent(SceneObject* parent, bool keepWorldPlace);
    int SiblingIndex() const;
    // Moves this object among its siblings; the index is clamped to the valid range.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(std::numeric_limits<int>::max()); }

    // --- state
    // Activating runs creation and enable hooks of the subtree that becomes active; deactivating runs
    // disable hooks.
    void SetActive(bool active);
    bool IsActiveSelf() const { return activeSelf_; }
    bool IsActiveInHierarchy() const;
    int Layer() const { return layer_; }
    // Layers outside 0..31 are ignored with a warning.
    void SetLayer(int layer);
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    // Keeps this object's root (and so this object) alive across non-additive scene loads.
    void MarkSurviveSceneLoad();

    // "Engine.SceneObject".
    static void Describe(reflect::ClassBuilder<SceneObject>& c);

    // --- components
    // Attaches `component` (which must not belong to another object). On an object active in the
    // hierarchy its OnCreate and, when enabled, OnEnable run before this returns. Returns the component,
    // or nullptr (destroying nothing else) when this object is destroyed or the component is null or
    // already attached.
    Component* AddComponent(std::unique_ptr<Component> component);
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto made = std::make_unique<T>(std::forward<Args>(args)...);
        detail::PassProbe::Mark(*made);
        return static_cast<T*>(AddComponent(std::move(made)));
    }
    // The first live component that is a T; nullptr when none.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
        return nullptr;
    }
    // Every live component that is a T, in attachment order (a snapshot).
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
        return out;
    }
    // The first T on this object or a descendant (depth first, sibling order), skipping objects that are
    // not active in the hierarchy unless `includeInactive`; nullptr when none.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitComponents(includeInactive, [&found](Component* c) {
            found = dynamic_cast<T*>(c);
            return found != nullptr;
        });
        return found;
    }
    // Every live component of this object, in attachment order (a snapshot).
    std::vector<Component*> ComponentsSnapshot() const { return GetComponents<Component>(); }

protected:
    void DestroyNow() override;

private:
    friend class Component;
    friend struct detail::Lifecycle;
    friend class detail::SiblingList;
    explicit SceneObject(std::string name) : Object(std::move(name)) {}
    // Calls `visit` on each live component of the subtree until it answers true.
    template <class F>
    void VisitComponents(bool includeInactive, F&& visit) const {
        VisitComponentsImpl(includeInactive, std::function<bool(Component*)>(std::forward<F>(visit)));
    }
    bool VisitComponentsImpl(bool includeInactive, const std::function<bool(Component*)>& visit) const;

    SceneObject* parent_ = nullptr;
    detail::SiblingList children_;
    // Where this object sits in its sibling list; a hint, checked before use.
    mutable std::size_t siblingSlot_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_{kUntaggedTag};
    int layer_ = kDefaultLayer;
    int scene_ = 0;  // build index of the scene a root belongs to
    bool activeSelf_ = true;
    bool survivesSceneLoad_ = false;
};

// Copies component fields for Clone; the reflection layer provides the implementation.
class ComponentCloner {
public:
    virtual ~ComponentCloner() = default;
    // Adds to `target` a copy of `source` (same class, same field values); nullptr when the class cannot be
    // copied.
    virtual Component* Copy(const Component& source, SceneObject& target) = 0;
    // Re-points each object reference held by `copy` whose target is a key of `map` to the mapped object.
    virtual void Remap(Component& copy, const std::unordered_map<const Object*, Object*>& map) = 0;
};

// Process-wide; nullptr clears it. With none set, Clone skips every component with a warning line.
void SetComponentCloner(ComponentCloner* cloner);

// Keeps an object where it is in the world while its parent changes. The scene tree holds no positions;
// the layer whose components place objects (the UI's elements) provides it.
class PlacementKeeper {
public:
    virtual ~PlacementKeeper() = default;
    // Notes where `object` is now; the answer, called after the move, puts it back there (or does nothing).
    virtual std::function<void()> Hold(SceneObject& object) = 0;
};

// Process-wide; nullptr clears it. With none set, keeping the world place keeps the local placement.
void SetPlacementKeeper(PlacementKeeper* keeper);

// Deep copy of `original`'s tree (names, active flags, layers, tags, child order, every component and its
// enabled flag) placed under `parent` (nullptr = root). References inside the tree are re-pointed to the
// copies before any hook of the copy runs; then the copy's creation and enable hooks run as for a new
// tree. Components that cannot be copied are skipped with a warning. Returns nullptr (and logs) when the
// original is destroyed or no engine runs.
SceneObject* Clone(const SceneObject& original, SceneObject* parent = nullptr);

}  // namespace platform

#pragma once
// Engine objects and the handles that refer to them.
//
// Every engine object (scene objects, components, assets) has a process-unique id and an alive flag.
// Code that keeps a reference to an object across calls keeps a Handle<T>, never a raw pointer: a handle
// answers "empty or destroyed" after its target is destroyed, even while the memory is still held.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

namespace reflect {
template <class T>
class ClassBuilder;
}  // namespace reflect

using ObjectId = std::uint64_t;

class Object;

namespace detail {
// Shared by an object and every handle to it; outlives the object so a handle can tell it is gone.
struct ObjectSlot {
    Object* object = nullptr;
    bool alive = true;
};
}  // namespace detail

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    ObjectId Id() const { return id_; }
    // False from the moment destruction begins, even while the object's memory is still held.
    bool IsAlive() const { return slot_->alive; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Scripts see "Engine.Object"; the engine classes are described by the reflection layer, which sits
    // above this one.
    static void Describe(reflect::ClassBuilder<Object>& c);

protected:
    Object();
    explicit Object(std::string name);
    // The owner calls this when destruction begins; every handle reports the object gone from then on.
    void MarkDead() { slot_->alive = false; }
    // Runs when Destroy() is called on a live object. The default only marks the object dead; scene
    // objects and components also run their hooks and hand their memory to the engine.
    virtual void DestroyNow() { MarkDead(); }

private:
    template <class T>
    friend class Handle;
    friend void Destroy(Object* object);

    ObjectId id_;
    std::string name_;
    std::shared_ptr<detail::ObjectSlot> slot_;
};

// A checkable reference to an engine object. Empty or destroyed targets read as nullptr.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : slot_(object ? static_cast<const Object*>(object)->slot_ : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : slot_(other.slot_) {}

    // The target, or nullptr when the handle is empty or the target is destroyed.
    T* Get() const {
        static_assert(std::is_base_of_v<Object, T>, "handles refer to engine objects");
        return slot_ && slot_->alive ? static_cast<T*>(slot_->object) : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    // True while the target exists and is alive.
    explicit operator bool() const { return Get() != nullptr; }
    // True when the handle never referred to anything or its target is destroyed.
    bool IsEmptyOrDestroyed() const { return Get() == nullptr; }
    void Reset() { slot_.reset(); }

    // The target as U when it is one (dynamic check), else an empty handle.
    template <class U>
    Handle<U> Cast() const {
        return Handle<U>(dynamic_cast<U*>(Get()));
    }

    // Handles compare by target identity; two handles to destroyed targets are equal only if same target.
    friend bool operator==(const Handle& a, const Handle& b) { return a.slot_ == b.slot_; }
    friend bool operator==(const Handle& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    template <class U>
    friend class Handle;
    std::shared_ptr<detail::ObjectSlot> slot_;
};

template <class T>
Handle(T*) -> Handle<T>;

// Destroys an engine object at once: it reads as destroyed from this call on. Scene objects (with their
// whole subtree) and components run their disable and destroy hooks before this returns; their memory
// stays readable until the end of the current frame, so raw pointers from a snapshot can still be asked
// IsAlive(). Null or already destroyed objects are ignored.
void Destroy(Object* object);

}  // namespace platform

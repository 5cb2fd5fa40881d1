#pragma once
// Pools that keep released elements for reuse. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace Corvix {

inline constexpr std::string_view kPoolEmpty = "Cannot get an element from an empty pool.";
inline constexpr std::string_view kPoolReleasedTwice =
    "Internal error. Trying to destroy object that is already released to pool.";

// Logs an error line; kept out of line so this header needs no log writer.
void LogPoolError(std::string_view text);

// A stack of released elements of a reference type T (a handle or pointer). The pool never creates
// elements; countAll is the owner's own tally and the pool never changes it.
template <class T>
class ObjectPool {
public:
    using Action = std::function<void(const T&)>;

    ObjectPool(Action actionOnGet, Action actionOnRelease)
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    std::int32_t countAll = 0;
    std::int32_t countInactive() const { return std::int32_t(m_Stack.size()); }
    std::int32_t countActive() const { return countAll - countInactive(); }

    // The most recently released element, after the on-get callback; nothing (with kPoolEmpty logged)
    // when the pool is empty.
    std::optional<T> Get() {
        if (m_Stack.empty()) {
            LogPoolError(kPoolEmpty);
            return std::nullopt;
        }
        T element = std::move(m_Stack.back());
        m_Stack.pop_back();
        if (m_ActionOnGet) m_ActionOnGet(element);
        return element;
    }
    // Keeps `element` for the next Get, after the on-release callback. Releasing the element that is on
    // top already logs kPoolReleasedTwice and still keeps it.
    void Release(T element) {
        if (!m_Stack.empty() && m_Stack.back() == element) LogPoolError(kPoolReleasedTwice);
        if (m_ActionOnRelease) m_ActionOnRelease(element);
        m_Stack.push_back(std::move(element));
    }

private:
    std::vector<T> m_Stack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;
};

// Scene objects copied from one template, waiting inactive under a root. The pool does not grow.
class SceneObjectPool {
public:
    // Makes `initCount` copies of `poolObjectTemplate` (a template asset or a scene object) and adds each
    // to the pool under `poolRoot` (nullptr: scene roots).
    SceneObjectPool(std::string poolName, platform::Object* poolObjectTemplate, int initCount, int maxSize,
                    platform::SceneObject* poolRoot);

    // An object taken out and activated; nullptr, with the warning "No object available & cannot grow
    // pool: " + poolName, when none is left. Objects destroyed while waiting are skipped.
    platform::SceneObject* NextAvailableObject();
    // Adds `po` to this pool when `pool` is its name; otherwise logs "Trying to add object to incorrect
    // pool " + pool name and leaves `po` as it is.
    void ReturnObjectToPool(std::string_view pool, platform::SceneObject* po);

    int maxSize = 0;  // kept for the templates that configure pools; not enforced
    int poolSize = 0;
    std::string poolName;
    platform::Handle<platform::SceneObject> poolRoot;
    platform::Handle<platform::Object> poolObjectTemplate;

    int AvailableCount() const { return int(availableObjStack.size()); }

private:
    void AddObjectToPool(platform::SceneObject* po);

    std::vector<platform::Handle<platform::SceneObject>> availableObjStack;
};

// How a template configures a pool; the host itself does not read it.
struct PoolInfo {
    std::string poolName;
    platform::Handle<platform::Object> prefab;
    std::int32_t poolSize = 0;
    bool fixedSize = false;
};

}  // namespace Corvix

/*
 * Keeps ready-made copies of a template inactive and lends them out one at a time. The constructor
 * fills the stack, NextAvailableObject pops and activates the copy stored last, and
 * ReturnObjectToPool checks the pool name before the object is deactivated and stacked again. The
 * stack holds handles, so an object may be destroyed elsewhere while it waits.
 */
#include "host/assets/object_pool.h"

#include "host/assets/ui_interface.h"
#include "host/startup/util.h"

namespace Corvix {

namespace {
constexpr std::string_view kPoolExhausted = "No object available & cannot grow pool: ";
constexpr std::string_view kWrongPool = "Trying to add object to incorrect pool ";
}  // namespace

void LogPoolError(std::string_view text) {
    Util::LogError(text);
}

SceneObjectPool::SceneObjectPool(std::string poolName, platform::Object* poolObjectTemplate, int initCount,
                                 int maxSize, platform::SceneObject* poolRoot)
    : maxSize(maxSize),
      poolSize(initCount),
      poolName(std::move(poolName)),
      poolRoot(poolRoot),
      poolObjectTemplate(poolObjectTemplate) {
    for (int i = 0; i < initCount; ++i)
        AddObjectToPool(UIInterface::AddChild(nullptr, poolObjectTemplate, {}));
}

void SceneObjectPool::AddObjectToPool(platform::SceneObject* po) {
    if (!po) return;
    po->SetActive(false);
    availableObjStack.emplace_back(po);
    po->SetParent(poolRoot.Get());
}

platform::SceneObject* SceneObjectPool::NextAvailableObject() {
    while (!availableObjStack.empty()) {
        platform::SceneObject* po = availableObjStack.back().Get();
        availableObjStack.pop_back();
        // An empty handle is dropped for good: with a destroyed object on top of a live one, a
        // single call takes AvailableCount from 2 to 0.
        if (!po) continue;
        po->SetActive(true);
        return po;
    }
    Util::LogWarning(std::string(kPoolExhausted) + poolName);
    return nullptr;
}

void SceneObjectPool::ReturnObjectToPool(std::string_view pool, platform::SceneObject* po) {
    if (pool == poolName)
        AddObjectToPool(po);
    else
        Util::LogError(std::string(kWrongPool) + poolName + " ");
}

}  // namespace Corvix

/*
 * Reaches managers by name instead of by type. Both lookups ask the facade for the object on each
 * call; CallManager then finds the object's class in the registry and lets the class run the named
 * method. Callback wraps a plain function so that it can travel as one of the arguments.
 */
#include "host/update/manager_calls.h"

#include <string>

#include "host/startup/facade.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace Corvix {

bool HasManager(std::string_view managerName) {
    return AppFacade::Instance()->GetManagerObject(managerName) != nullptr;
}

std::optional<platform::reflect::Value> CallManager(std::string_view managerName, std::string_view method,
                                                    std::span<const platform::reflect::Value> args) {
    platform::Object* manager = AppFacade::Instance()->GetManagerObject(managerName);
    // No log here: a caller that must tell an absent manager from a failed call can ask HasManager
    // first.
    if (manager == nullptr) return std::nullopt;
    const std::string what = std::string(managerName) + "." + std::string(method);
    const platform::reflect::ClassInfo* cls = platform::reflect::Registry::FindFor(*manager);
    if (cls == nullptr) {
        platform::LogError(what + ": the manager's class is not registered");
        return std::nullopt;
    }
    platform::reflect::Result<platform::reflect::Value> result = cls->Call(manager, method, args);
    if (!result) {
        platform::LogError(what + ": " + std::string(result.Error()));
        return std::nullopt;
    }
    return std::move(result.Get());
}

platform::reflect::Value Callback(std::function<void()> action) {
    return platform::reflect::Value(platform::reflect::Callable::Of(
        [action = std::move(action)](std::span<const platform::reflect::Value>)
            -> platform::reflect::Result<platform::reflect::Value> {
            // An empty std::function would throw when called, so it becomes a callable that does
            // nothing. Arguments passed to the callable are ignored.
            if (action) action();
            return platform::reflect::Value();
        }));
}

}  // namespace Corvix

#pragma once
// Calls from the update pipeline into managers whose folders build on this one (the Lua manager, the
// game-server manager, the asset bundle manager). Like the start-up command that creates them, the
// pipeline reaches them through the class registry, by registered method name, so no folder depends on
// one that depends on it. Main thread only.

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/reflect/value.h"

namespace Corvix {

// True when a manager is registered under the name.
bool HasManager(std::string_view managerName);

// Calls `method` of the manager registered under `managerName` with the arguments. Nothing when no
// manager is registered there (silently) or when its class is not registered, has no such method or the
// call failed (each logged as an error naming the manager and the method); otherwise the result.
std::optional<platform::reflect::Value> CallManager(std::string_view managerName, std::string_view method,
                                                    std::span<const platform::reflect::Value> args = {});

// A callable argument that runs `action` when called (for operations that report readiness through a
// callback).
platform::reflect::Value Callback(std::function<void()> action);

}  // namespace Corvix

#pragma once
// Calls of the device bridges into the native layer, with their failures turned into log lines (used by
// the bridges of this folder only).

#include <string_view>

#include "platform/android/bridge.h"

namespace native_calls {

// The running activity; null (with an error line) when it cannot be had.
platform::android::ObjectRef CurrentActivity();

// Calls a static method of a native class. An unreachable class answers a failed result with a warning
// line; a thrown exception answers the failed result with an error line naming the call.
platform::android::CallResult CallStatic(std::string_view className, std::string_view method,
                                         const platform::android::NativeArgs& args = {});

// Reads a static field the same way.
platform::android::CallResult GetStatic(std::string_view className, std::string_view field);

}  // namespace native_calls

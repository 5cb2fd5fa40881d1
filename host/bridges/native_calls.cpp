/*
 * Wraps calls and field reads on native classes so that failures come back as results and leave a
 * log line. Both public helpers pass a small callback to one shared routine, which finds the
 * class, runs the callback and logs what went wrong. The activity lookup is built on the field
 * read.
 */
#include "host/bridges/native_calls.h"

#include <string>

#include "host/startup/util.h"

namespace native_calls {
namespace {

using platform::android::Bridge;
using platform::android::CallResult;

std::string Unreachable(std::string_view className) {
    return "ClassNotFoundException: " + std::string(className);
}

// Runs `call` on the class, or answers the unreachable failure.
template <class F>
CallResult OnClass(std::string_view className, std::string_view member, F&& call) {
    // The reference is tested before it is dereferenced, so the callback never runs without a
    // class. The member name serves only the log lines.
    platform::android::ClassRef cls = Bridge::FindClass(className);
    if (!cls) {
        Corvix::Util::LogWarning(Unreachable(className) + " (" + std::string(member) + ")");
        return CallResult::Fail(Unreachable(className));
    }
    CallResult result = call(*cls);
    if (!result.Ok())
        Corvix::Util::LogError(std::string(className) + "." + std::string(member) + ": " + result.error);
    return result;
}

}  // namespace

platform::android::ObjectRef CurrentActivity() {
    CallResult r = GetStatic(platform::android::kPlayerClass, platform::android::kCurrentActivityField);
    auto activity = r.As<platform::android::ObjectRef>();
    // Only a successful read that holds no activity is logged here; a failed read has already been
    // logged by OnClass, and a second line would repeat it.
    if (r.Ok() && !(activity && *activity)) Corvix::Util::LogError("no current activity");
    return activity ? *activity : nullptr;
}

CallResult CallStatic(std::string_view className, std::string_view method,
                      const platform::android::NativeArgs& args) {
    return OnClass(className, method,
                   [&](platform::android::NativeClass& cls) { return cls.CallStatic(method, args); });
}

CallResult GetStatic(std::string_view className, std::string_view field) {
    return OnClass(className, field,
                   [&](platform::android::NativeClass& cls) { return cls.GetStatic(field); });
}

}  // namespace native_calls

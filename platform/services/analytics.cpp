/*
 * Records each analytics call, then looks up whether that operation has been told to fail. The
 * operation's name links the two halves: the text given to SetFailure must equal the recorded call
 * name exactly, or the call keeps succeeding.
 */
#include "platform/services/analytics.h"

#include <algorithm>

namespace platform::services {

using reflect::Value;

void ScriptedAnalytics::SetFailure(std::string operation, std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    // Dropping the old entry first keeps at most one error per operation, and is all that happens
    // when `error` is empty.
    std::erase_if(failures_, [&](const auto& f) { return f.first == operation; });
    if (error) failures_.emplace_back(std::move(operation), std::move(*error));
}

ServiceFailure ScriptedAnalytics::FailureOf(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    for (const auto& [name, error] : failures_)
        if (name == operation) return error;
    return std::nullopt;
}

ServiceFailure ScriptedAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
    calls.Record("SetAnalyticsCollectionEnabled", {Value(enabled)});
    return FailureOf("SetAnalyticsCollectionEnabled");
}

ServiceFailure ScriptedAnalytics::LogEvent(std::string name, std::vector<AnalyticsParameter> parameters) {
    Value::List list;
    // A parameter ("value", 2.5) becomes the list ["value", 2.5]; order and repeated names are
    // kept.
    for (AnalyticsParameter& p : parameters)
        list.push_back(Value(Value::List{Value(std::move(p.name)),
                                         std::visit([](auto& v) { return Value(std::move(v)); }, p.value)}));
    calls.Record("LogEvent", {Value(std::move(name)), Value(std::move(list))});
    return FailureOf("LogEvent");
}

}  // namespace platform::services

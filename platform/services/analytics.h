#pragma once
// The analytics service: named events with typed parameters, and its collection switch. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/services/scripted.h"

namespace platform::services {

// The standard purchase event and its parameter names.
inline constexpr std::string_view kPurchaseEvent = "purchase";
inline constexpr std::string_view kParameterItemId = "item_id";
inline constexpr std::string_view kParameterCurrency = "currency";
inline constexpr std::string_view kParameterValue = "value";

struct AnalyticsParameter {
    std::string name;
    std::variant<double, std::int64_t, std::string> value;
    friend bool operator==(const AnalyticsParameter&, const AnalyticsParameter&) = default;
};

// What a failing service call raised; nothing on success.
using ServiceFailure = std::optional<std::string>;

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual ServiceFailure SetAnalyticsCollectionEnabled(bool enabled) = 0;
    // An event, bare or with parameters.
    virtual ServiceFailure LogEvent(std::string name, std::vector<AnalyticsParameter> parameters = {}) = 0;
};

// The scripted stand-in. Recorded: "SetAnalyticsCollectionEnabled" (flag), "LogEvent" (name, then a list
// of [parameter name, value] pairs; values keep their kind). Calls fail on demand.
class ScriptedAnalytics final : public Analytics {
public:
    CallLog calls;

    // Every later call of `operation` fails with `error` (after being recorded); nothing: succeeds again.
    void SetFailure(std::string operation, std::optional<std::string> error);

    ServiceFailure SetAnalyticsCollectionEnabled(bool enabled) override;
    ServiceFailure LogEvent(std::string name, std::vector<AnalyticsParameter> parameters = {}) override;

private:
    ServiceFailure FailureOf(std::string_view operation) const;

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> failures_;
};

}  // namespace platform::services

/*
 * Maps dependency statuses to and from their names through one table, and implements the polled
 * token fetch and the scripted messaging service. Each scripted call is logged first; its callback
 * then goes to a reply queue or an event source, which decides when and on which thread it runs.
 * Token fetches take no callback from the host: the reply completes a shared request that the host
 * polls.
 */
#include "platform/services/messaging.h"

#include <array>

namespace platform::services {
namespace {

// Both conversions search this table, so a new status needs a row here and a larger count. Without
// its row it would print as "UnavailableOther" and its name would not parse.
constexpr std::array<std::pair<DependencyStatus, std::string_view>, 8> kNames = {{
    {DependencyStatus::Available, "Available"},
    {DependencyStatus::UnavailableDisabled, "UnavailableDisabled"},
    {DependencyStatus::UnavailableInvalid, "UnavailableInvalid"},
    {DependencyStatus::UnavailableMissing, "UnavailableMissing"},
    {DependencyStatus::UnavailablePermission, "UnavailablePermission"},
    {DependencyStatus::UnavailableUpdating, "UnavailableUpdating"},
    {DependencyStatus::UnavailableUpdateRequired, "UnavailableUpdateRequired"},
    {DependencyStatus::UnavailableOther, "UnavailableOther"},
}};

}  // namespace

std::string_view ToString(DependencyStatus status) {
    for (const auto& [value, name] : kNames)
        if (value == status) return name;
    return "UnavailableOther";
}

std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name) {
    for (const auto& [value, text] : kNames)
        if (text == name) return value;
    return std::nullopt;
}

bool TokenRequest::IsCompleted() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

std::string TokenRequest::Result() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void TokenRequest::Complete(std::string token) {
    std::lock_guard lock(mutex_);
    // The first completion wins, even one with an empty token, so a result already polled cannot
    // change.
    if (completed_) return;
    completed_ = true;
    token_ = std::move(token);
}

void ScriptedMessaging::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    calls.Record("CheckAndFixDependencies");
    dependencyChecks.Take(std::move(done));
}

void ScriptedMessaging::SetMessageHandler(std::function<void(const RemoteMessage&)> handler) {
    calls.Record("SetMessageHandler");
    messages.SetHandler(std::move(handler));
}

void ScriptedMessaging::SetTokenHandler(std::function<void(const TokenEvent&)> handler) {
    calls.Record("SetTokenHandler");
    newTokens.SetHandler(std::move(handler));
}

std::shared_ptr<const TokenRequest> ScriptedMessaging::GetToken() {
    calls.Record("GetToken");
    auto request = std::make_shared<TokenRequest>();
    // The lambda shares ownership, so a held fetch can still be completed after the caller drops
    // its pointer. With a Delivery::Now answer already scripted, the request is complete before
    // GetToken returns.
    tokens.Take([request](std::string token) { request->Complete(std::move(token)); });
    return request;
}

}  // namespace platform::services

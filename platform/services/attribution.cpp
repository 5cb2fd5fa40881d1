/*
 * Notes attribution requests in `calls` and passes the receiver on to `events`, through which a
 * test plays the service's replies. Starting or asking for a link produces no reply of its own,
 * and no call checks that Init came first.
 */
#include "platform/services/attribution.h"

#include "platform/services/internal.h"

namespace platform::services {

using reflect::Value;

void ScriptedAttribution::Init(std::string devKey, std::string appId,
                               std::function<void(const AttributionEvent&)> receiver) {
    // The receiver is not among the recorded arguments; it only goes to `events`.
    calls.Record("Init", {Value(std::move(devKey)), Value(std::move(appId))});
    events.SetHandler(std::move(receiver));
}

void ScriptedAttribution::SetAppInviteOneLinkId(std::string templateId) {
    calls.Record("SetAppInviteOneLinkId", {Value(std::move(templateId))});
}

void ScriptedAttribution::Start() {
    calls.Record("Start");
}

void ScriptedAttribution::GenerateUserInviteLink(
    std::vector<std::pair<std::string, std::string>> parameters) {
    calls.Record("GenerateUserInviteLink", {detail::MapOf(parameters)});
}

void ScriptedAttribution::SetCustomerUserId(std::string userId) {
    calls.Record("SetCustomerUserId", {Value(std::move(userId))});
}

}  // namespace platform::services

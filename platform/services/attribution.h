#pragma once
// The install-attribution service: attribution data of the install, invite links, the customer user id.
//
// The service reports to the receiver given at initialisation; events may arrive on any thread.

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/services/scripted.h"

namespace platform::services {

namespace attribution_events {
struct ConversionData {
    std::string data;  // the attribution data as JSON text
};
struct ConversionDataFailed {
    std::string error;
};
struct AppOpenAttribution {
    std::string data;
};
struct AppOpenAttributionFailed {
    std::string error;
};
struct InviteLinkGenerated {
    std::string link;
};
struct StoreLinkGenerated {
    std::string link;
};
struct Message {
    std::string text;
};
}  // namespace attribution_events

using AttributionEvent =
    std::variant<attribution_events::ConversionData, attribution_events::ConversionDataFailed,
                 attribution_events::AppOpenAttribution, attribution_events::AppOpenAttributionFailed,
                 attribution_events::InviteLinkGenerated, attribution_events::StoreLinkGenerated,
                 attribution_events::Message>;

class Attribution {
public:
    virtual ~Attribution() = default;
    virtual void Init(std::string devKey, std::string appId,
                      std::function<void(const AttributionEvent&)> receiver) = 0;
    // The template of the invite links the service generates.
    virtual void SetAppInviteOneLinkId(std::string templateId) = 0;
    virtual void Start() = 0;
    // The link arrives later as InviteLinkGenerated.
    virtual void GenerateUserInviteLink(std::vector<std::pair<std::string, std::string>> parameters) = 0;
    virtual void SetCustomerUserId(std::string userId) = 0;
};

// The scripted stand-in. Recorded: "Init" (key, app id), "SetAppInviteOneLinkId" (id), "Start",
// "GenerateUserInviteLink" (the parameters as a map), "SetCustomerUserId" (id). Tests raise the service's
// events to the receiver through `events`.
class ScriptedAttribution final : public Attribution {
public:
    CallLog calls;
    EventSource<AttributionEvent> events;

    void Init(std::string devKey, std::string appId,
              std::function<void(const AttributionEvent&)> receiver) override;
    void SetAppInviteOneLinkId(std::string templateId) override;
    void Start() override;
    void GenerateUserInviteLink(std::vector<std::pair<std::string, std::string>> parameters) override;
    void SetCustomerUserId(std::string userId) override;
};

}  // namespace platform::services

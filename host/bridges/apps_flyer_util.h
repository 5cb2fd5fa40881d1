#pragma once
// AppsFlyerUtil: the attribution service's host side: its start-up (with the deployment's keys), the
// install's attribution data handed to Lua, invite links (raised as the event "onInviteLinkGenerated") and
// the customer user id. The service's own reports are handled on the main thread: store links open only
// when they are web or store addresses. Main thread.

#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/reflect/registry.h"
#include "platform/services/attribution.h"

class AppsFlyerUtil : public platform::Object {
public:
    AppsFlyerUtil() = delete;

    static constexpr std::string_view kInviteLinkEvent = "onInviteLinkGenerated";

    // The game manager's start-up of the service: developer key and application id, then the invite link
    // template id, all from the deployment settings; then the service starts.
    static void Init();

    // Asks for an invite link with "campaign" and "channel" = `campaign` and "af_sub1" = `inviteCode`.
    static void GenerateInviteLink(const std::string& inviteCode, const std::string& campaign);
    // Stores the attribution callback, releasing the previous one. Data that arrived earlier is not replayed.
    static void SetConvertionCallback(platform::lua::Function luaFunction);
    // Keeps the data and calls the callback (which stays stored) with it.
    static void RcvConversionData(const std::string& convertionData);
    // The last attribution data; empty before any arrived.
    static std::string GetConversionData();
    static void SetUserID(const std::string& userid);

    // Whether `link` may be opened: an http(s) address or a store address.
    static bool IsOpenableStoreLink(std::string_view link);
    // Forgets the data and the callback (tests and shutdown).
    static void Reset();

    static void Describe(platform::reflect::ClassBuilder<AppsFlyerUtil>& c);

private:
    static void OnServiceEvent(const platform::services::AttributionEvent& event);

    static inline std::string conversionData;
    static inline platform::lua::Function luaConvertionCallback;
};

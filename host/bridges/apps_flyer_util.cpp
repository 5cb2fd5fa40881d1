/*
 * Connects the attribution service to Lua and the host's events. Init hands the service a callback
 * that moves each report to the main thread, where OnServiceEvent sorts it by type: install data
 * is stored and passed to the Lua callback, invite links are raised as an event, store links are
 * opened after a check, and failures and messages are logged. The data and the callback are
 * static, so they last until replaced or Reset.
 */
#include "host/bridges/apps_flyer_util.h"

#include <algorithm>
#include <cctype>

#include "host/bridges/bridge_support.h"
#include "host/startup/app_const.h"
#include "platform/android/os.h"
#include "platform/core/log.h"
#include "platform/services/services.h"

namespace {

namespace services = platform::services;
namespace ev = platform::services::attribution_events;

services::Attribution& Sdk() {
    return services::Service<services::Attribution>();
}

// The address's scheme in lower case ("https"); empty when it has none.
std::string SchemeOf(std::string_view link) {
    const auto colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme(link.substr(0, colon));
    for (char& c : scheme) {
        // The cast is needed because isalnum and tolower are undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

}  // namespace

// The order matters: the queue is checked before reports can be posted to it, and the callback and
// invite template are set before the service starts.
void AppsFlyerUtil::Init() {
    bridge_support::EnsureMainThreadQueue();
    Sdk().Init(Corvix::AppConst::AppsflyerKey(), Corvix::AppConst::AppsflyerAppID(),
               [](const services::AttributionEvent& event) {
                   // The event is captured by value because the queued action runs after the
                   // service's reference may have ended.
                   bridge_support::OnMainThread([event] { OnServiceEvent(event); });
               });
    Sdk().SetAppInviteOneLinkId(Corvix::AppConst::AppsflyerInviteOneLink());
    Sdk().Start();
}

// Each get_if answers null unless the event holds that type, so one branch at most runs and other
// types are ignored.
void AppsFlyerUtil::OnServiceEvent(const services::AttributionEvent& event) {
    if (const auto* data = std::get_if<ev::ConversionData>(&event)) {
        RcvConversionData(data->data);
    } else if (const auto* failed = std::get_if<ev::ConversionDataFailed>(&event)) {
        platform::LogError("attribution conversion data failed: " + failed->error);
    } else if (const auto* openFailed = std::get_if<ev::AppOpenAttributionFailed>(&event)) {
        platform::LogError("attribution of the app open failed: " + openFailed->error);
    } else if (const auto* invite = std::get_if<ev::InviteLinkGenerated>(&event)) {
        Corvix::RaiseEvent(kInviteLinkEvent, {Corvix::ScriptValue(invite->link)});
    } else if (const auto* store = std::get_if<ev::StoreLinkGenerated>(&event)) {
        // The link comes from the service and would be handed to the system, so one that fails the
        // check is just logged.
        if (!IsOpenableStoreLink(store->link)) {
            platform::LogWarning("attribution store link not opened: \"" + store->link + "\"");
        } else if (auto opened = platform::android::Os::OpenUrl(store->link); !opened.Ok()) {
            platform::LogError("attribution store link: " + opened.error);
        }
    } else if (const auto* message = std::get_if<ev::Message>(&event)) {
        platform::Log(message->text);
    }
}

bool AppsFlyerUtil::IsOpenableStoreLink(std::string_view link) {
    // Refuses spaces and control characters anywhere in the link. Taking the characters as
    // unsigned lets bytes from 0x80 up pass instead of comparing as negative.
    if (std::any_of(link.begin(), link.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return false;
    const std::string scheme = SchemeOf(link);
    // Something has to follow the colon: "market:" has 7 characters and is refused, since 7 is not
    // more than 6 + 1.
    if (scheme == "market") return link.size() > scheme.size() + 1;
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = link.substr(scheme.size() + 1);
    return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/';
}

// Returns no link. OnServiceEvent raises kInviteLinkEvent when the service reports a generated
// one.
void AppsFlyerUtil::GenerateInviteLink(const std::string& inviteCode, const std::string& campaign) {
    Sdk().GenerateUserInviteLink({{"campaign", campaign}, {"channel", campaign}, {"af_sub1", inviteCode}});
}

// A script that registers late can read data that came earlier through GetConversionData.
void AppsFlyerUtil::SetConvertionCallback(platform::lua::Function luaFunction) {
    luaConvertionCallback.Release();
    luaConvertionCallback = std::move(luaFunction);
}

void AppsFlyerUtil::RcvConversionData(const std::string& convertionData) {
    // Stored before the call, so a callback that asks GetConversionData sees the new data.
    conversionData = convertionData;
    bridge_support::CallLua(luaConvertionCallback, "AppsFlyerUtil conversion callback",
                            platform::reflect::Value(conversionData));
}

std::string AppsFlyerUtil::GetConversionData() {
    return conversionData;
}

void AppsFlyerUtil::SetUserID(const std::string& userid) {
    Sdk().SetCustomerUserId(userid);
}

// Leaves the service running, so a later report fills the data again.
void AppsFlyerUtil::Reset() {
    conversionData.clear();
    luaConvertionCallback.Release();
}

// Init, IsOpenableStoreLink and Reset are not registered here and remain host-side calls.
void AppsFlyerUtil::Describe(platform::reflect::ClassBuilder<AppsFlyerUtil>& c) {
    c.Name("AppsFlyerUtil")
        .StaticMethod("GenerateInviteLink", &AppsFlyerUtil::GenerateInviteLink)
        .StaticMethod("SetConvertionCallback", &AppsFlyerUtil::SetConvertionCallback)
        .StaticMethod("RcvConversionData", &AppsFlyerUtil::RcvConversionData)
        .StaticMethod("GetConversionData", &AppsFlyerUtil::GetConversionData)
        .StaticMethod("SetUserID", &AppsFlyerUtil::SetUserID);
}

/*
 * Sets up the messaging service and carries its messages and tokens to Lua. Set-up checks
 * dependencies first, then installs the handlers; the service's callbacks are moved to the main
 * thread and dropped if the component is gone by then. Messages become one event per data pair,
 * typed by how recently the game started, paused or resumed. Tokens are kept in the component and
 * announced by an event, whether pushed by the service or fetched on request.
 */
#include "host/bridges/remote_notifications.h"

#include "host/bridges/bridge_support.h"
#include "host/bridges/facebook_util.h"
#include "host/diag/log_writer.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/services/services.h"

namespace {

namespace services = platform::services;
using Corvix::LogWriter;

constexpr std::string_view kLocalType = "OnLocalNotification";
constexpr std::string_view kRemoteType = "OnFireBaseMsg";
constexpr std::string_view kLocalPrefix = "LocalContext:";
constexpr double kTokenPollSeconds = 1;

// Runs `action` on the main thread while the component exists.
template <class F>
void WhenLive(platform::Handle<RemoteNotifications> self, F action) {
    bridge_support::OnMainThread([self, action = std::move(action)]() mutable {
        // The handle is resolved when the action runs, not when it is queued, since the component
        // may be destroyed in between.
        if (RemoteNotifications* live = self.Get()) action(*live);
    });
}

}  // namespace

RemoteNotifications* RemoteNotifications::On(platform::SceneObject* owner) {
    if (owner == nullptr) return nullptr;
    if (auto* existing = owner->GetComponent<RemoteNotifications>()) return existing;
    return owner->AddComponent<RemoteNotifications>();
}

bool RemoteNotifications::WithinTapWindow() {
    // With a stamp of 100, a message at 101.5 counts as tapped and one at exactly 102 does not.
    // The stamp starts at 0, so the first two seconds after start-up count as well.
    return platform::Time::RealTimeSinceStartup() - S_PauseStamp < kTapWindowSeconds;
}

void RemoteNotifications::InitRemoteNotification() {
    // The flag is set only once dependencies prove available, so a call after a failed check runs
    // the set-up again.
    if (FirebaseUtilityEnabled) return;
    LogWriter::LuaPrint("checking the messaging service's dependencies");
    // Must come before the dependency check, whose callback relies on this queue.
    bridge_support::EnsureMainThreadQueue();
    const platform::Handle<RemoteNotifications> self(this);
    services::Service<services::Messaging>().CheckAndFixDependencies(
        [self](services::DependencyStatus status) {
            WhenLive(self, [status](RemoteNotifications& live) { live.OnDependencies(status); });
        });
    FacebookUtil::RegisterNotificationListener();
}

void RemoteNotifications::OnDependencies(services::DependencyStatus status) {
    LogWriter::LuaPrint("init state " + std::string(services::ToString(status)));
    if (status == services::DependencyStatus::Available) {
        FirebaseUtilityEnabled = true;
        // A failure here is only logged; messaging stays enabled.
        if (auto failure = services::Service<services::Analytics>().SetAnalyticsCollectionEnabled(true))
            LogWriter::LuaPrint("catched " + *failure);
    }
    const platform::Handle<RemoteNotifications> self(this);
    auto& messaging = services::Service<services::Messaging>();
    messaging.SetMessageHandler([self](const services::RemoteMessage& message) {
        // The message is captured by value, because the reference belongs to the callback and the
        // action may run later.
        WhenLive(self, [message](RemoteNotifications& live) { live.OnMessageReceived(message); });
    });
    messaging.SetTokenHandler([self](const services::TokenEvent& event) {
        WhenLive(self, [event](RemoteNotifications& live) { live.OnTokenReceived(event); });
    });
}

void RemoteNotifications::OnMessageReceived(const services::RemoteMessage& message) {
    platform::Log("Received a new message");
    if (message.notification) {
        platform::Log("title: " + message.notification->title);
        platform::Log("body: " + message.notification->body);
    }
    if (!message.from.empty()) platform::Log("from: " + message.from);
    if (!message.link.empty()) platform::Log("link: " + message.link);
    // Decided once, before the loop, so that all pairs of one message get the same type.
    const bool tapped = WithinTapWindow();
    // A pair "awardID" and "7" becomes "awardID:7", with "LocalContext:" in front when tapped. A
    // message without data raises no event, even if it has a title and body.
    for (const auto& [key, value] : message.data) {
        const std::string content = key + ":" + value;
        Corvix::ScriptArgs args{Corvix::ScriptValue(kNotificationEvent),
                                Corvix::ScriptValue(tapped ? kLocalType : kRemoteType),
                                Corvix::ScriptValue(tapped ? std::string(kLocalPrefix) + content : content)};
        StartRoutine(bridge_support::DeliverWhenReady("PGame", std::move(args)));
    }
}

void RemoteNotifications::OnTokenReceived(const services::TokenEvent& event) {
    fcm_token = event.token;
    Corvix::RaiseEvent(kTokenEvent, {Corvix::ScriptValue(fcm_token)});
    // Logs only how the token came about, never its text.
    platform::Log(std::string("Received a registration token (") +
                  (event.registersOnStart ? "auto register" : "manual register") + ")");
}

std::string RemoteNotifications::FCM_TOKEN() {
    if (fcm_token.empty()) StartRoutine(FetchToken());
    return fcm_token;
}

// Checks once a second until the request completes, without blocking the main thread, then stores
// the token before raising the event, so a listener that asks for it gets the new value.
platform::Routine RemoteNotifications::FetchToken() {
    const auto request = services::Service<services::Messaging>().GetToken();
    while (!request->IsCompleted()) co_await platform::RealSeconds{kTokenPollSeconds};
    fcm_token = request->Result();
    Corvix::RaiseEvent(kTokenEvent, {Corvix::ScriptValue(fcm_token)});
}

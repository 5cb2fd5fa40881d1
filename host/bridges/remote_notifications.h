#pragma once
// The game manager's part in remote notifications: the messaging service's set-up, incoming messages and
// the registration token. A component on the managers' object (the game manager adds it and forwards its
// script operations); deliveries to Lua wait until Lua is ready and happen on the main thread.
// Registration tokens are never written to the log.

#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/services/messaging.h"

class RemoteNotifications : public platform::Component {
public:
    // The event every message delivery raises (PGame.OnEvent("OnNotification", type, content)), and the
    // one that carries a new token (PGame.OnEvent("FCM_TOKEN", token)).
    static constexpr std::string_view kNotificationEvent = "OnNotification";
    static constexpr std::string_view kTokenEvent = "FCM_TOKEN";
    // Messages within this many seconds (real time) of the last start, pause or resume are taken as the
    // one the player tapped.
    static constexpr double kTapWindowSeconds = 2;

    // The messaging service is set up and available.
    static inline bool FirebaseUtilityEnabled = false;
    // Real time since start-up at which the game last started, paused or resumed (the game manager sets it).
    static inline double S_PauseStamp = 0;

    // The component on `owner`, added when missing; nullptr for null.
    static RemoteNotifications* On(platform::SceneObject* owner);

    // Unless already set up: checks the service's dependencies (FirebaseUtilityEnabled and analytics
    // collection on when they are available), subscribes to messages and tokens either way, and asks the
    // device to register for notifications.
    void InitRemoteNotification();
    // The last registration token; while none is known, starts fetching one (raising "FCM_TOKEN" once it
    // arrives) and answers empty.
    std::string FCM_TOKEN();

    // Whether a message arriving now is the one the player tapped.
    static bool WithinTapWindow();

    std::string fcm_token;

private:
    void OnDependencies(platform::services::DependencyStatus status);
    void OnMessageReceived(const platform::services::RemoteMessage& message);
    void OnTokenReceived(const platform::services::TokenEvent& event);
    platform::Routine FetchToken();
};

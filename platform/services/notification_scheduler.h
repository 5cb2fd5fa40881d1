#pragma once
// The phone's local-notification scheduler (part of the game's native layer): notifications shown after a
// delay, once or repeating, cancelled by identifier, and the channels they are shown on. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/scripted.h"

namespace platform::services {

// A button on a notification: its press reaches the named operation of the named scene object.
struct NotificationAction {
    std::string identifier;
    std::string title;
    std::string icon;
    bool foreground = true;
    std::string objectName;
    std::string operation;
    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct LocalNotificationRequest {
    int id = 0;
    std::int64_t delayMs = 0;
    std::int64_t intervalMs = 0;  // repeating notifications only
    std::string title;
    std::string message;
    std::string ticker;
    std::string context;  // handed back by the native layer when the player opens the notification
    bool sound = false;
    std::string soundName;
    bool vibrate = false;
    bool lights = false;
    std::string bigIcon;
    std::string smallIcon;
    std::int32_t color = 0;  // ARGB
    std::string bundleIdentifier;
    std::string channel;
    std::vector<NotificationAction> actions;
    friend bool operator==(const LocalNotificationRequest&, const LocalNotificationRequest&) = default;
};

struct NotificationChannel {
    std::string identifier;
    std::string name;
    std::string description;
    std::int32_t lightColor = 0;  // ARGB
    bool enableLights = false;
    std::string soundName;
    int importance = 0;
    bool vibrate = false;
    std::vector<std::int64_t> vibrationPattern;
    friend bool operator==(const NotificationChannel&, const NotificationChannel&) = default;
};

class NotificationScheduler {
public:
    virtual ~NotificationScheduler() = default;
    virtual void SetNotification(const LocalNotificationRequest& request) = 0;
    virtual void SetRepeatingNotification(const LocalNotificationRequest& request) = 0;
    virtual void CancelPendingNotification(int id) = 0;
    virtual void ClearShowingNotifications() = 0;
    virtual void CreateChannel(const NotificationChannel& channel) = 0;
};

// The arguments the native scheduler receives for a request, in its order: id, delay, (interval, for
// repeating ones), title, message, ticker, context, sound 1/0, sound name, vibrate 1/0, lights 1/0, big
// icon, small icon, colour, bundle identifier, channel, actions (a list of [identifier, title, icon,
// foreground, object, operation]).
std::vector<reflect::Value> NativeArguments(const LocalNotificationRequest& request, bool repeating);
// The channel's arguments in the native order: identifier, name, description, light colour, lights,
// sound name, importance, vibrate, vibration pattern.
std::vector<reflect::Value> NativeArguments(const NotificationChannel& channel);

// The scripted stand-in: records each call under its native name with its native arguments.
class ScriptedNotificationScheduler final : public NotificationScheduler {
public:
    CallLog calls;

    void SetNotification(const LocalNotificationRequest& request) override;
    void SetRepeatingNotification(const LocalNotificationRequest& request) override;
    void CancelPendingNotification(int id) override;
    void ClearShowingNotifications() override;
    void CreateChannel(const NotificationChannel& channel) override;
};

}  // namespace platform::services

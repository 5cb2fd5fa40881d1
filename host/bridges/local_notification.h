#pragma once
// LocalNotification: notifications the device shows later, once or repeating, through the native
// notification scheduler, and the channels they appear on. The context text of a notification comes back
// through PushNotificator.OnLocalNotificationsReceived when the player opens it. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/color.h"
#include "platform/reflect/registry.h"

class LocalNotification : public platform::Object {
public:
    LocalNotification() = delete;

    // A channel's importance.
    enum class Importance { None = 0, Min = 1, Low = 2, Default = 3, High = 4, Max = 5 };

    // With the next identifier (answered): the delay in seconds, the sound switch, and the defaults
    // (background colour (120, 52, 183, alpha 0), vibrate off, lights on, big icon "app_icon", no sound
    // name, channel "default").
    static int SendNotification(int delaySec, const std::string& title, const std::string& message,
                                const std::string& _context, bool sound);
    // The same with the given identifier (answered).
    static int SendNotification(int _spNotificationId, int delaySec, const std::string& title,
                                const std::string& message, const std::string& _context, bool sound);
    // Every setting given; the delay in milliseconds.
    static void SendNotification(int id, std::int64_t delayMs, const std::string& title,
                                 const std::string& message, const std::string& _context,
                                 platform::Color32 bgColor, bool sound, bool vibrate, bool lights,
                                 const std::string& bigIcon, const std::string& soundName,
                                 const std::string& channel);
    // With the next identifier (answered), delay and interval in seconds: colour (0, 0, 0, 0), sound and
    // vibrate off, lights on, big icon "app_icon", no sound name, channel "default".
    static int SendRepeatingNotification(int delaySec, int intevalSec, const std::string& title,
                                         const std::string& message);
    static void SendRepeatingNotification(int id, std::int64_t delayMs, std::int64_t timeoutMs,
                                          const std::string& title, const std::string& message,
                                          platform::Color32 bgColor, bool sound, bool vibrate, bool lights,
                                          const std::string& bigIcon, const std::string& soundName,
                                          const std::string& channel);
    static void CancelNotification(int id);
    static void ClearNotifications();
    static void CreateChannel(const std::string& identifier, const std::string& name,
                              const std::string& description, platform::Color32 lightColor, bool enableLights,
                              const std::string& soundName, Importance importance, bool vibrate,
                              const std::vector<std::int64_t>& vibrationPattern);

    static void Describe(platform::reflect::ClassBuilder<LocalNotification>& c);

private:
    // The last identifier handed out; the first is 1.
    static inline int notificationId = 0;
};

/*
 * Turns simple notification orders into full requests for the platform's notification scheduler,
 * and describes the class to the reflection registry. The short overloads fill in defaults and
 * convert seconds to milliseconds, then call the long overloads, which build a request through one
 * shared helper and hand it on. A running counter, kept in the class, supplies identifiers to the
 * short forms that are not given one. One-time requests also carry a context text, repeating ones
 * an interval. Channels go to the scheduler directly, with no request built.
 */
#include "host/bridges/local_notification.h"

#include "platform/core/application.h"
#include "platform/services/services.h"

namespace {

namespace services = platform::services;

constexpr std::string_view kIcon = "app_icon";
constexpr std::string_view kChannel = "default";
// Alpha is 0 here, so the packed value has an empty top byte; the red, green and blue parts are
// still passed on.
constexpr platform::Color32 kNotificationColor{120, 52, 183, 0};
constexpr platform::Color32 kRepeatingColor{0, 0, 0, 0};
// Being 64-bit, this widens the int seconds it is multiplied with, so a delay of 3,000,000 s
// becomes 3,000,000,000 ms, which would not fit in 32 bits.
constexpr std::int64_t kMsPerSecond = 1000;

// Packs the colour as alpha, red, green, blue from the highest byte down: (120, 52, 183, alpha 0)
// gives 0x007834B7. The parts are widened to unsigned before the shift, because an alpha of 128 or
// more moved up 24 bits would not fit a signed int; such colours come out as negative numbers.
std::int32_t Argb(platform::Color32 c) {
    return std::int32_t(std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
}

// Fills in what one-time and repeating requests have in common. The context and the interval are
// left at their defaults, so each long overload must set its own before scheduling.
services::LocalNotificationRequest Request(int id, std::int64_t delayMs, const std::string& title,
                                           const std::string& message, platform::Color32 color, bool sound,
                                           bool vibrate, bool lights, const std::string& bigIcon,
                                           const std::string& soundName, const std::string& channel) {
    services::LocalNotificationRequest r;
    r.id = id;
    r.delayMs = delayMs;
    r.title = title;
    r.message = message;
    // The ticker has no parameter of its own and repeats the message.
    r.ticker = message;
    r.sound = sound;
    r.soundName = soundName;
    r.vibrate = vibrate;
    r.lights = lights;
    r.bigIcon = bigIcon;
    // The small icon is fixed; the bigIcon a caller chooses does not change it.
    r.smallIcon = std::string(kIcon);
    r.color = Argb(color);
    r.bundleIdentifier = platform::Application::Identifier();
    r.channel = channel;
    return r;
}

services::NotificationScheduler& Scheduler() {
    return services::Service<services::NotificationScheduler>();
}

}  // namespace

int LocalNotification::SendNotification(int delaySec, const std::string& title, const std::string& message,
                                        const std::string& _context, bool sound) {
    // The counter is raised before use, so identifiers start at 1 and 0 is never the first one
    // handed out. It is a plain int without locking, which holds only while calls stay on the main
    // thread.
    return SendNotification(++notificationId, delaySec, title, message, _context, sound);
}

int LocalNotification::SendNotification(int _spNotificationId, int delaySec, const std::string& title,
                                        const std::string& message, const std::string& _context, bool sound) {
    // The twelve arguments select the long overload, which returns nothing, so the identifier is
    // returned separately. The three switches are sound, vibrate and lights, in that order. The
    // counter is not touched for an identifier the caller supplies.
    SendNotification(_spNotificationId, delaySec * kMsPerSecond, title, message, _context, kNotificationColor,
                     sound, false, true, std::string(kIcon), {}, std::string(kChannel));
    return _spNotificationId;
}

void LocalNotification::SendNotification(int id, std::int64_t delayMs, const std::string& title,
                                         const std::string& message, const std::string& _context,
                                         platform::Color32 bgColor, bool sound, bool vibrate, bool lights,
                                         const std::string& bigIcon, const std::string& soundName,
                                         const std::string& channel) {
    auto request =
        Request(id, delayMs, title, message, bgColor, sound, vibrate, lights, bigIcon, soundName, channel);
    // Set here and not in the helper, because the repeating form takes no context.
    request.context = _context;
    Scheduler().SetNotification(request);
}

int LocalNotification::SendRepeatingNotification(int delaySec, int intevalSec, const std::string& title,
                                                 const std::string& message) {
    const int id = ++notificationId;
    // Both times are converted before the call, as the long overload expects milliseconds: a delay
    // of 60 and an interval of 3600 arrive as 60000 and 3600000.
    SendRepeatingNotification(id, delaySec * kMsPerSecond, intevalSec * kMsPerSecond, title, message,
                              kRepeatingColor, false, false, true, std::string(kIcon), {},
                              std::string(kChannel));
    return id;
}

void LocalNotification::SendRepeatingNotification(int id, std::int64_t delayMs, std::int64_t timeoutMs,
                                                  const std::string& title, const std::string& message,
                                                  platform::Color32 bgColor, bool sound, bool vibrate,
                                                  bool lights, const std::string& bigIcon,
                                                  const std::string& soundName, const std::string& channel) {
    auto request =
        Request(id, delayMs, title, message, bgColor, sound, vibrate, lights, bigIcon, soundName, channel);
    // The parameter named timeoutMs is the repeat interval; delayMs stays the wait given to the
    // helper.
    request.intervalMs = timeoutMs;
    Scheduler().SetRepeatingNotification(request);
}

// Expects the identifier the notification was sent with, whether handed out by the counter or
// given by the caller.
void LocalNotification::CancelNotification(int id) {
    Scheduler().CancelPendingNotification(id);
}

void LocalNotification::ClearNotifications() {
    Scheduler().ClearShowingNotifications();
}

void LocalNotification::CreateChannel(const std::string& identifier, const std::string& name,
                                      const std::string& description, platform::Color32 lightColor,
                                      bool enableLights, const std::string& soundName, Importance importance,
                                      bool vibrate, const std::vector<std::int64_t>& vibrationPattern) {
    // The values are matched to the channel's fields by position, so their order must follow that
    // type's declaration. The importance travels as its number, High as 4 for example.
    Scheduler().CreateChannel({identifier, name, description, Argb(lightColor), enableLights, soundName,
                               int(importance), vibrate, vibrationPattern});
}

// Overloaded names need the casts, since the address of an overloaded method is ambiguous without
// a target type. A changed parameter list must be repeated in the matching cast or this stops
// compiling; a newly added overload is not registered until it gets an entry of its own.
void LocalNotification::Describe(platform::reflect::ClassBuilder<LocalNotification>& c) {
    using S = LocalNotification;
    c.Name("LocalNotification")
        .Enum<Importance>("Importance", {{"None", Importance::None},
                                         {"Min", Importance::Min},
                                         {"Low", Importance::Low},
                                         {"Default", Importance::Default},
                                         {"High", Importance::High},
                                         {"Max", Importance::Max}})
        .StaticMethod(
            "SendNotification",
            static_cast<int (*)(int, const std::string&, const std::string&, const std::string&, bool)>(
                &S::SendNotification))
        .StaticMethod(
            "SendNotification",
            static_cast<int (*)(int, int, const std::string&, const std::string&, const std::string&, bool)>(
                &S::SendNotification))
        .StaticMethod(
            "SendNotification",
            static_cast<void (*)(int, std::int64_t, const std::string&, const std::string&,
                                 const std::string&, platform::Color32, bool, bool, bool, const std::string&,
                                 const std::string&, const std::string&)>(&S::SendNotification))
        .StaticMethod("SendRepeatingNotification",
                      static_cast<int (*)(int, int, const std::string&, const std::string&)>(
                          &S::SendRepeatingNotification))
        .StaticMethod(
            "SendRepeatingNotification",
            static_cast<void (*)(int, std::int64_t, std::int64_t, const std::string&, const std::string&,
                                 platform::Color32, bool, bool, bool, const std::string&, const std::string&,
                                 const std::string&)>(&S::SendRepeatingNotification))
        .StaticMethod("CancelNotification", &S::CancelNotification)
        .StaticMethod("ClearNotifications", &S::ClearNotifications)
        .StaticMethod("CreateChannel", &S::CreateChannel);
}

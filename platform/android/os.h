#pragma once
// The phone's OS facilities the host uses beside the native classes: the package manager, intents started
// from the current activity, display metrics, the notification switch, the advertising identifier and
// opening a URL. On the desktop they answer from the device profile (platform::Application) and from
// stand-in state that tests set; every facility can be made to fail, as if the OS threw. Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::android {

// An activity request: an action (empty for a launch intent), the package it targets and its extras.
struct Intent {
    std::string action;
    std::string package;
    std::vector<std::pair<std::string, std::string>> extras;
    friend bool operator==(const Intent&, const Intent&) = default;
};

struct DisplayMetrics {
    float xdpi = 0;
    float ydpi = 0;
};

// A facility's answer, or the message of what it threw.
template <class T>
struct OsAnswer {
    T value{};
    std::string error;
    bool Ok() const { return error.empty(); }
};

enum class Facility { PackageManager, Activities, DisplayMetrics, Notifications, AdvertisingId, Urls };

class Os {
public:
    Os() = delete;

    // This application's package name (the profile's bundle identifier).
    static const std::string& PackageName();
    // The launch intent of an installed package; nothing when the package is not installed.
    static OsAnswer<std::optional<Intent>> LaunchIntentFor(std::string_view package);
    // This application's version name (the profile's version text).
    static OsAnswer<std::string> VersionName();
    // Starts an activity from the current activity.
    static OsAnswer<bool> StartActivity(Intent intent);
    // The screen's dots per inch along each axis (the profile's xdpi and ydpi).
    static OsAnswer<DisplayMetrics> Display();
    // Whether the user allows this application's notifications.
    static OsAnswer<bool> AreNotificationsEnabled();
    // The advertising identifier of the device.
    static OsAnswer<std::string> AdvertisingId();
    // Hands a URL to the system's browser.
    static OsAnswer<bool> OpenUrl(std::string url);

    // --- desktop stand-in state
    // Packages with a launch intent; this application's own package always has one.
    static void InstallPackage(std::string package);
    static void SetNotificationsEnabled(bool enabled);
    static void SetAdvertisingId(std::string id);
    // Makes every later use of the facility fail with `message`; empty makes it work again.
    static void SetFailure(Facility facility, std::string message);
    // What was started and opened since the last reset, in order.
    static const std::vector<Intent>& StartedActivities();
    static const std::vector<std::string>& OpenedUrls();
    // Nothing installed, notifications on, the zeroed advertising identifier of a device that limits ad
    // tracking, no failure, nothing recorded.
    static void Reset();
};

}  // namespace platform::android

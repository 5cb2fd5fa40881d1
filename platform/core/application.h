#pragma once
// Process-wide application and device facts, and the run-time settings the host gives the platform.
// Facts come from a device profile; until one is applied they are the desktop defaults. Main thread
// only, except RequestQuit and IsQuitRequested, which any thread (or a signal handler) may call.

#include <filesystem>
#include <string>

#include "platform/core/device_profile.h"
#include "platform/core/object.h"

namespace platform {

// An object only so that scripts can reach the facts ("Engine.Application"); never made.
class Application : public Object {
public:
    Application() = delete;
    static void Describe(reflect::ClassBuilder<Application>& c);

    // Replaces every fact with the profile's. Run-time settings and the quit request are kept.
    static void ApplyProfile(const DeviceProfile& profile);
    // Back to the desktop defaults, with run-time settings and the quit request cleared (for tests).
    static void Reset();
    // The profile applied last (the desktop defaults before any), with run-time reachability changes.
    static const DeviceProfile& Profile();

    // Facts, as named by the profile keys of the same names.
    static const std::string& Platform();
    static const std::string& Version();
    static const std::string& Identifier();
    static const std::string& OsDescription();
    static const std::string& DeviceModel();
    static const std::string& Processor();
    static const std::string& DeviceUniqueIdentifier();
    static bool Is64Bit();
    static int ScreenWidth();
    static int ScreenHeight();
    static float Dpi();
    static float Xdpi();
    static float Ydpi();
    static const std::string& SystemLanguage();
    // Persistent data, built-in content and application data folders; empty when nobody set them.
    static const std::filesystem::path& PersistentDataPath();
    static const std::filesystem::path& ContentPath();
    static const std::filesystem::path& AppDataPath();

    // Network reachability; starts as the profile says and may change at run time (tests flip it).
    static Reachability InternetReachability();
    static void SetInternetReachability(Reachability reachability);

    // Frames per second the loop aims for; -1 (the default) or any value of 0 or less means as fast as
    // the platform allows.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // Whether the screen is kept from dimming or sleeping; false by default.
    static bool ScreenNeverSleeps();
    static void SetScreenNeverSleeps(bool neverSleep);

    // Asks the frame loop to stop after the current frame; the request stays until Reset.
    static void RequestQuit();
    static bool IsQuitRequested();
};

}  // namespace platform

#pragma once
// The device functions of FacebookUtil: OS and screen facts, identifiers, vibration, the clipboard, the
// settings screens, the notification switch and the support e-mail. The functions that only mean
// something on iOS answer fixed values. Nothing here raises an error into Lua: failures of the native
// layer are logged and answered with the stated fallback. Main thread only.

#include <string>

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"
#include "platform/reflect/value.h"

class FacebookUtil : public platform::Object {
public:
    FacebookUtil() = delete;

    // The digits after "API-" in the OS description, or "12" when it has none.
    static std::string APILevel();
    // APILevel() as a number; 12 when it does not parse.
    static int APILevelD();
    // Whether native pointers are 8 bytes.
    static bool Check64Bit();
    static std::string Processor();
    static std::string GetAppVersion();
    // The device's unique identifier; the three forms agree on Android.
    static std::string GetUniqueID();
    static std::string GetIOSUniqueID();
    static std::string GetFinalUniqueID();
    // Empty on Android.
    static std::string Get_IOS_IDFV();
    static std::string Get_IOS_IDFA();
    // -1 on Android.
    static int RemoteNotificationTypes();
    static int UserInterfaceStyle();
    // False on Android.
    static bool IsAttNeedToPopup();
    // Nothing to do on Android.
    static void ATTAuthorize() {}
    static void RegisterNotificationListener() {}
    static void EnablePauseBlur(bool enable) { (void)enable; }
    static void GoToLocationSetting(const platform::reflect::Value& detail) { (void)detail; }
    // Empty: there is no native top view on Android.
    static std::string GetTopView() { return {}; }

    // Screen density: 1 horizontal, 2 vertical, 3 their mean (from the display metrics), anything else
    // the engine's own figure. 0 (with an error line) when the display metrics cannot be read.
    static float GetDPI(int dpiType = 0);
    // The screen's diagonal in inches; 5 when the display reports no density.
    static float GetInch();

    // One vibration through the activity class; `eID` is not used.
    static void CallVibrate(int eID);
    static void CopyTextToClipboard(const std::string& str_content);
    // Opens the settings screen whose action constant is the settings class's field named `action`
    // (e.g. "ACTION_WIFI_SETTINGS"); an unknown name is logged and opens nothing.
    static void GoToDeviceSettings(const std::string& action);
    // Opens this application's notification settings.
    static void GoToNotificationSetting();
    // Whether notifications are allowed; true (with a log line) when that cannot be asked.
    static bool IsNotificationOn();
    // Starts the support e-mail to `address` with the log archive attached and the subject extended by
    // the version, OS, model and `str_userid`. A missing archive or version is logged; the e-mail still
    // starts.
    static void SendEmail(const std::string& str_subject, const std::string& str_userid,
                          const std::string& address, const std::string& str_content = {});

    static void Describe(platform::reflect::ClassBuilder<FacebookUtil>& c);
};

// Desktop stand-ins of the native classes: they answer what a phone without side effects would, and the
// bridge records every call so tests and batch runs can see what the host asked for.

#include <initializer_list>

#include "platform/android/bridge.h"
#include "platform/android/internal.h"
#include "platform/android/os.h"

namespace platform::android::detail {
namespace {

CallResult Nothing(NativeObject*, const NativeArgs&) {
    return {};
}

void DefineNothing(NativeClass& cls, std::initializer_list<const char*> names) {
    for (const char* name : names) cls.StaticMethod(name, Nothing);
}

// Whether the package in the first argument has a launch intent.
CallResult IsAppInstalled(NativeObject*, const NativeArgs& args) {
    const std::string* package = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
    if (!package) return CallResult::Fail("IllegalArgumentException: isAppInstalled needs a package name");
    OsAnswer<std::optional<Intent>> launch = Os::LaunchIntentFor(*package);
    if (!launch.Ok()) return CallResult::Fail(launch.error);
    return {launch.value.has_value(), {}};
}

}  // namespace

void DefineDesktopClasses() {
    NativeClass& activity = Bridge::DefineClass(kDeepLinkActivityClass);
    DefineNothing(activity, {"CallVibrate", "CopyTextToClipboard", "OpenExternalApp"});

    Bridge::DefineClass(kPlayerClass)
        .StaticField(std::string(kCurrentActivityField),
                     std::make_shared<NativeObject>(activity.shared_from_this()));

    DefineNothing(Bridge::DefineClass(kUtilClass), {"inAppRate"});

    NativeClass& invite = Bridge::DefineClass(kInviteFriendClass);
    DefineNothing(invite, {"openSMS", "openWhatsApp", "openFacebookMsg", "openEmail", "openInstagram",
                           "openTumblr", "openTwitter", "openTelegram", "openDiscord", "openPinterest",
                           "openFacebook", "commonShareWithImage", "ToastText"});
    invite.StaticMethod("isAppInstalled", IsAppInstalled)
        .StaticMethod("isSMSEnabled",
                      [](NativeObject*, const NativeArgs&) {
                          return CallResult{true, {}};
                      })
        .StaticMethod("isEmailEnabled", [](NativeObject*, const NativeArgs&) {
            return CallResult{true, {}};
        });

    Bridge::DefineClass(kEmailClass).Method("startSendEmailIntent", Nothing);

    // The OS's own constant values, so intents built from them read as on a phone.
    NativeClass& settings = Bridge::DefineClass(kSettingsClass);
    const std::pair<const char*, const char*> constants[] = {
        {"ACTION_SETTINGS", "android.settings.SETTINGS"},
        {"ACTION_WIFI_SETTINGS", "android.settings.WIFI_SETTINGS"},
        {"ACTION_WIRELESS_SETTINGS", "android.settings.WIRELESS_SETTINGS"},
        {"ACTION_BLUETOOTH_SETTINGS", "android.settings.BLUETOOTH_SETTINGS"},
        {"ACTION_DATA_ROAMING_SETTINGS", "android.settings.DATA_ROAMING_SETTINGS"},
        {"ACTION_LOCATION_SOURCE_SETTINGS", "android.settings.LOCATION_SOURCE_SETTINGS"},
        {"ACTION_APPLICATION_DETAILS_SETTINGS", "android.settings.APPLICATION_DETAILS_SETTINGS"},
        {"ACTION_APP_NOTIFICATION_SETTINGS", "android.settings.APP_NOTIFICATION_SETTINGS"},
        {"EXTRA_APP_PACKAGE", "android.provider.extra.APP_PACKAGE"},
    };
    for (const auto& [name, value] : constants) settings.StaticField(name, std::string(value));
}

}  // namespace platform::android::detail

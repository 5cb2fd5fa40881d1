#pragma once
// FacebookUtil: the social-login bridge (its single instance: login, profile, the friends who also play,
// sharing and app requests, each outcome reported to Lua), the event logging of the social and analytics
// services (static), and the device functions (static): OS and screen facts, identifiers, vibration, the
// clipboard, the settings screens, the notification switch and the support e-mail.
//
// Nothing here raises an error into Lua: service outcomes, errors included, reach the listener or the
// callback; failures of the native layer are logged and answered with the stated fallback. Service
// answers may come from any thread and reach Lua on the main thread. Access tokens and raw login results
// never reach the log in the clear. The functions that only mean something on iOS answer fixed values.
// Main thread only.

#include <map>
#include <optional>
#include <string>

#include "host/bridges/bridge_support.h"
#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/reflect/fwd.h"
#include "platform/reflect/value.h"
#include "platform/services/social_login.h"

class FacebookUtil : public platform::Object {
public:
    // Listener events; each comes with one table (see the operations).
    static constexpr std::string_view kInited = "inited";
    static constexpr std::string_view kLogin = "login";
    static constexpr std::string_view kGetName = "getname";
    static constexpr std::string_view kGetInstalledFriends = "getInstalledFriends";
    // Friends pages fetched for one request at most; a longer chain ends with what it has.
    static constexpr int kMaxFriendPages = 20;

    // --- the social-login bridge
    // The single bridge, made on first use.
    static FacebookUtil* Instance();
    // Drops the bridge with its listener and held callbacks (tests and shutdown).
    static void ReleaseInstance();

    // Stores the listener of every event below, releasing the previous one.
    void RegisterRcvListener(platform::lua::Function luaFunction);
    // Initialises the service: "inited" with status "Success" or "Failed" (at once when already done).
    void InitSDK();
    // Logs in with "public_profile": "login" with status "Null", "Error", "Cancelled", "Empty" or "Success"
    // and result (the error text, or the raw result). Before initialisation only InitSDK runs.
    void Login();
    bool IsLogined();
    // Logs out when logged in.
    void Logout();
    // The access token text / its user id; empty (with a log line) when nobody is logged in.
    std::string GetAceessToken();
    std::string GetUserId();
    // The profile fields (comma-separated): "getname" with status "Success" and one text field per entry,
    // status "Error" and reason, or an empty table when there was no answer.
    void GetProfile(const std::string& strFields);
    // Whether the token carries "user_friends".
    bool hasUserFriendPermission();
    // The friends who also play, page after page from the cursor `after` (empty: from the start, forgetting
    // earlier pages): "getInstalledFriends" with status "Success" and data (id -> name of every friend so
    // far), or status "Error", the service's error text, "emptyData" or "Eception" (an unreadable answer).
    void GetInstalledFriend(const std::string& after);
    // The link-share dialog; `callback()` unless the player cancelled it / in every case.
    void Share(const std::string& url, platform::lua::Function callback);
    void Share_callback_contain_cancel(const std::string& url, platform::lua::Function callback);
    // The app-request dialog, to recipients the player picks / to the comma-separated ids `to`; then
    // `callback({ok = bool, data = request id .. "#" .. recipients})` (data only on success with an id).
    void inviteDlg(const std::string& title, const std::string& message, platform::lua::Function callback);
    void appRequest(const std::string& to, const std::string& title, const std::string& message,
                    platform::lua::Function callback);

    // Friend id -> name, filled page by page.
    std::map<std::string, std::string> installedFacebookFriends;

    // --- event logging: skipped while the service is not initialised / analytics is off
    static void LogEvent(const std::string& logEvent, const platform::reflect::Value::Map& parameters,
                         std::optional<float> valueToSum = std::nullopt);
    // Logs the warning "LogPurchase <currency>, <value>, state : inited|none" first.
    static void LogPurchase(const std::string& logEvent, float valueToSum,
                            std::optional<platform::reflect::Value::Map> parameters = std::nullopt);
    // An analytics event, bare or with parameters: Lua numbers (64-bit floats) become floating-point
    // parameters, other values text. A failing service call is logged as "catched " + the error.
    static void LogGAEvent(const std::string& _logEvent);
    static void LogGAEvent(const std::string& _logEvent, const platform::reflect::Value::Map& parameters);
    // The standard purchase event with item id, currency and value.
    static void LogGAPurchaseEvent(const std::string& _product, const std::string& _currency, float _price);

    // --- device functions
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

private:
    FacebookUtil() = default;
    // Runs on the main thread when a service answer arrives, while the bridge still exists.
    static void WhenLive(std::function<void(FacebookUtil&)> action);
    void Deliver(std::string_view event, platform::reflect::Value::Map table);
    void OnInitComplete();
    void HandleResult(const std::optional<platform::services::LoginResult>& result);
    void OnProfileCallback(const std::optional<platform::services::GraphResult>& result);
    void RequestFriends(const std::string& after);
    void OnFriendsPage(const std::optional<platform::services::GraphResult>& result);
    void ShareLink(const std::string& url, platform::lua::Function callback, bool evenWhenCancelled);
    void Request(std::optional<std::vector<std::string>> to, const std::string& title,
                 const std::string& message, platform::lua::Function callback, bool needsRequestId);

    platform::lua::Function m_luaRcvListener;
    bridge_support::HeldFunctions m_callbacks;
    int m_friendPages = 0;
};

/*
 * Gives Lua device facts, phone settings, social login, friends, sharing and event logging. The
 * static helpers ask the platform or a service directly, while the login part lives in one
 * instance, made on demand and dropped by ReleaseInstance. Its asynchronous requests share one
 * path: make sure the main-thread queue runs, give the service a callback with plain data, and let
 * WhenLive queue the rest. Results reach Lua through Deliver, as an event name and a table, or
 * through a function held under a ticket. Login needs an initialised SDK; until then it only
 * starts the initialisation.
 */
#include "host/bridges/facebook_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

#include "host/bridges/native_calls.h"
#include "host/bridges/remote_notifications.h"
#include "host/diag/log_writer.h"
#include "host/startup/util.h"
#include "platform/android/os.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"
#include "platform/services/services.h"
#include "platform/web/web_request.h"

namespace {

using platform::Application;
using platform::reflect::Value;
namespace android = platform::android;
namespace services = platform::services;
using bridge_support::OnMainThread;

// Service callbacks reach the instance through WhenLive and never through a captured pointer,
// which could dangle after ReleaseInstance.
std::unique_ptr<FacebookUtil> g_instance;

constexpr std::string_view kReadPermission = "public_profile";
constexpr std::string_view kFriendsPermission = "user_friends";
constexpr std::string_view kProfileQuery = "/me?fields=";
// The query already has its "?", which is why RequestFriends can append the cursor with "&". One
// page holds at most 50 friends.
constexpr std::string_view kFriendsQuery = "/me/friends?fields=installed,id,name&limit=50";
constexpr std::string_view kStatus = "status";

services::SocialLogin& Sdk() {
    return services::Service<services::SocialLogin>();
}

Value::Map Status(std::string_view status) {
    return Value::Map{{std::string(kStatus), Value(status)}};
}

// The part of a friends page the bridge reads; nothing when the page cannot be read.
struct FriendsPage {
    std::vector<std::pair<std::string, std::string>> friends;
    // Absent on the last page. It is never empty when set, because RequestFriends would take an
    // empty cursor for the first page.
    std::optional<std::string> nextCursor;
};

// A text or a number as text; nothing for other kinds.
std::optional<std::string> IdText(const Value* value) {
    if (value == nullptr) return std::nullopt;
    // Ids may come as text or as numbers; both end up as text, so the number 42 and the text "42"
    // name the same friend.
    if (value->As<std::string>() || value->As<std::int64_t>() || value->As<double>())
        return bridge_support::TextOf(*value);
    return std::nullopt;
}

// Reads "data" entries and the cursor of "paging"; nothing when an entry or the paging is malformed.
std::optional<FriendsPage> ReadFriendsPage(const Value::List& data, const Value::Map& answer) {
    FriendsPage page;
    for (const Value& entry : data) {
        const auto* item = entry.As<Value::Map>();
        if (item == nullptr) return std::nullopt;
        auto id = IdText(item->Find("id"));
        auto name = IdText(item->Find("name"));
        // One unreadable entry rejects the whole page instead of being skipped, and OnFriendsPage
        // then ends the listing with a failure status.
        if (!id || !name) return std::nullopt;
        page.friends.emplace_back(std::move(*id), std::move(*name));
    }
    const Value* paging = answer.Find("paging");
    // An empty page counts as the last one, whatever its paging says.
    if (data.empty() || paging == nullptr) return page;
    const auto* pagingMap = paging->As<Value::Map>();
    if (pagingMap == nullptr) return std::nullopt;
    // The presence of "next" decides whether there is another page. Its value is not used; the
    // next request is built from the cursor.
    if (pagingMap->Find("next") == nullptr) return page;
    const Value* cursors = pagingMap->Find("cursors");
    const auto* cursorMap = cursors ? cursors->As<Value::Map>() : nullptr;
    const Value* after = cursorMap ? cursorMap->Find("after") : nullptr;
    const auto* cursor = after ? after->As<std::string>() : nullptr;
    // A further page without a usable cursor is malformed. Accepting an empty cursor would make
    // RequestFriends ask for the first page again.
    if (cursor == nullptr || cursor->empty()) return std::nullopt;
    page.nextCursor = *cursor;
    return page;
}

std::vector<std::string> SplitIds(const std::string& to) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = to.find(',', start);
        // At the last piece comma is npos, and npos - start is at least as long as what is left,
        // so substr takes the rest. "1,2" gives two ids, and an empty text gives one empty id.
        ids.push_back(to.substr(start, comma - start));
        if (comma == std::string::npos) return ids;
        start = comma + 1;
    }
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text.append(text.empty() ? "" : ",").append(item);
    return text;
}

std::vector<services::AnalyticsParameter> AnalyticsParameters(const Value::Map& parameters) {
    std::vector<services::AnalyticsParameter> list;
    list.reserve(parameters.Size());
    // Whole numbers are widened to double, which is exact up to 2^53. Kinds other than numbers go
    // out in their text form, such as "True" for a boolean.
    for (const auto& [key, value] : parameters) {
        // Every Lua number is a 64-bit float, whether or not it holds a whole value.
        if (const auto* d = value.As<double>())
            list.push_back({key, *d});
        else if (const auto* i = value.As<std::int64_t>())
            list.push_back({key, double(*i)});
        else
            list.push_back({key, bridge_support::TextOf(value)});
    }
    return list;
}

void ReportAnalyticsFailure(const services::ServiceFailure& failure) {
    if (failure) Corvix::LogWriter::LuaPrint("catched " + *failure);
}

// The same fallback twice, as text for APILevel and as a number for APILevelD; change both
// together.
constexpr std::string_view kDefaultApiLevel = "12";
constexpr int kDefaultApiLevelNumber = 12;
// The screen diagonal GetInch answers when the density is unknown.
constexpr float kDefaultInches = 5;
// This and the next are names of constants in the settings class, not their values;
// SettingsConstant reads the values from the phone.
constexpr std::string_view kNotificationAction = "ACTION_APP_NOTIFICATION_SETTINGS";
constexpr std::string_view kPackageExtra = "EXTRA_APP_PACKAGE";

// The settings class's constant of that name; empty (logged) when it cannot be read.
std::string SettingsConstant(std::string_view name) {
    android::CallResult r = native_calls::GetStatic(android::kSettingsClass, name);
    if (auto text = r.As<std::string>()) return *text;
    // Reached with a good result only when the constant was read but holds something other than
    // text.
    if (r.Ok())
        Corvix::Util::LogError(std::string(android::kSettingsClass) + "." + std::string(name) +
                               " is no text");
    return {};
}

void StartActivity(android::Intent intent) {
    android::OsAnswer<bool> started = android::Os::StartActivity(std::move(intent));
    if (!started.Ok()) Corvix::Util::LogError("Exception: " + started.error);
}

}  // namespace

std::string FacebookUtil::APILevel() {
    static const std::regex pattern(R"(API-(\d+))");
    std::smatch match;
    const std::string& os = Application::OsDescription();
    // A description that contains "API-33" gives "33", the first group. The pattern is compiled
    // once, on the first call.
    return std::regex_search(os, match, pattern) ? match[1].str() : std::string(kDefaultApiLevel);
}

int FacebookUtil::APILevelD() {
    const std::string level = APILevel();
    int value = 0;
    const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), value);
    // APILevel answers digits only, so what remains for this fallback is a number too large for an
    // int.
    return ec == std::errc() && end == level.data() + level.size() ? value : kDefaultApiLevelNumber;
}

bool FacebookUtil::Check64Bit() {
    return Application::Is64Bit();
}
std::string FacebookUtil::Processor() {
    return Application::Processor();
}
std::string FacebookUtil::GetAppVersion() {
    return Application::Version();
}
std::string FacebookUtil::GetUniqueID() {
    return Application::DeviceUniqueIdentifier();
}
std::string FacebookUtil::GetIOSUniqueID() {
    return GetUniqueID();
}
std::string FacebookUtil::GetFinalUniqueID() {
    return GetUniqueID();
}
// The iOS questions from here to IsAttNeedToPopup have fixed answers: empty identifiers, -1, and
// no prompt needed.
std::string FacebookUtil::Get_IOS_IDFV() {
    return {};
}
std::string FacebookUtil::Get_IOS_IDFA() {
    return {};
}
int FacebookUtil::RemoteNotificationTypes() {
    return -1;
}
int FacebookUtil::UserInterfaceStyle() {
    return -1;
}
bool FacebookUtil::IsAttNeedToPopup() {
    return false;
}

float FacebookUtil::GetDPI(int dpiType) {
    // Types 1, 2 and 3 ask the display for its horizontal, vertical and mean density. Other
    // values, such as the registered default 0, take the application's own figure and skip that
    // query.
    if (dpiType < 1 || dpiType > 3) return Application::Dpi();
    android::OsAnswer<android::DisplayMetrics> metrics = android::Os::Display();
    if (!metrics.Ok()) {
        Corvix::Util::LogError("GetDPI: " + metrics.error);
        // 0 stands for an unknown density; GetInch tests for it before it divides.
        return 0;
    }
    const android::DisplayMetrics& m = metrics.value;
    return dpiType == 1 ? m.xdpi : dpiType == 2 ? m.ydpi : (m.xdpi + m.ydpi) / 2;
}

float FacebookUtil::GetInch() {
    Corvix::Util::Log("native pointer size " + std::to_string(Check64Bit() ? 8 : 4));
    const float dpi = GetDPI(3);
    // denorm_min is the smallest positive float, so the test catches zero and negative densities
    // and keeps them out of the division.
    if (dpi < std::numeric_limits<float>::denorm_min()) return kDefaultInches;
    const double width = Application::ScreenWidth(), height = Application::ScreenHeight();
    // The diagonal in pixels over the density: 1080 by 2400 pixels have a diagonal of about 2632,
    // which at 400 dots per inch makes 6.58 inches.
    return float(std::sqrt(width * width + height * height) / dpi);
}

// `eID` has no effect: each value leads to the same native call. Without a current activity
// nothing is called, because the activity is the call's argument.
void FacebookUtil::CallVibrate(int eID) {
    (void)eID;
    if (android::ObjectRef activity = native_calls::CurrentActivity())
        native_calls::CallStatic(android::kDeepLinkActivityClass, "CallVibrate", {activity});
}

void FacebookUtil::CopyTextToClipboard(const std::string& str_content) {
    if (android::ObjectRef activity = native_calls::CurrentActivity())
        native_calls::CallStatic(android::kDeepLinkActivityClass, "CopyTextToClipboard",
                                 {activity, str_content});
}

void FacebookUtil::GoToDeviceSettings(const std::string& action) {
    std::string value = SettingsConstant(action);
    // `action` is the name of a settings constant, not the action text itself. A name that cannot
    // be read gives an empty value, and no screen opens.
    if (!value.empty()) StartActivity({std::move(value), {}, {}});
}

void FacebookUtil::GoToNotificationSetting() {
    std::string action = SettingsConstant(kNotificationAction);
    std::string extra = SettingsConstant(kPackageExtra);
    if (action.empty() || extra.empty()) return;
    // The one extra has the key read from the settings class and this app's package name as its
    // value; it tells the settings screen whose notifications to show.
    StartActivity({std::move(action), {}, {{std::move(extra), android::Os::PackageName()}}});
}

bool FacebookUtil::IsNotificationOn() {
    android::OsAnswer<bool> enabled = android::Os::AreNotificationsEnabled();
    if (enabled.Ok()) return enabled.value;
    Corvix::Util::LogError("IsNotificationOn Exception:" + enabled.error);
    // A failed question answers true, the same as notifications switched on, so only the log tells
    // the two apart.
    return true;
}

void FacebookUtil::SendEmail(const std::string& str_subject, const std::string& str_userid,
                             const std::string& address, const std::string& str_content) {
    android::OsAnswer<std::string> version = android::Os::VersionName();
    // An unreadable version is logged but does not stop the mail.
    if (!version.Ok()) Corvix::Util::LogError("SendEmail: " + version.error);
    const std::string subject = str_subject + " ver: " + version.value +
                                " os: " + Application::OsDescription() +
                                " model: " + Application::DeviceModel() + " id: " + str_userid;
    // Runs before the native call because its result is that call's first argument.
    const std::string archive = Corvix::LogWriter::CompressLog();  // logs its own failure

    android::ClassRef cls = android::Bridge::FindClass(android::kEmailClass);
    if (!cls) {
        Corvix::Util::LogError("SendEmail: ClassNotFoundException: " + std::string(android::kEmailClass));
        return;
    }
    android::CallResult made = cls->New();
    auto mailer = made.As<android::ObjectRef>();
    // Either of two steps can fail. When no usable object was made, `sent` takes over the result
    // of New, so the single check below reports whichever step went wrong.
    android::CallResult sent =
        mailer && *mailer ? (*mailer)->Call("startSendEmailIntent", {archive, address, str_content, subject})
                          : made;
    if (!sent.Ok()) Corvix::Util::LogError("SendEmail: " + sent.error);
}

// --- the social-login bridge

FacebookUtil* FacebookUtil::Instance() {
    // Made on first use, and made anew by the next call after ReleaseInstance, then without the
    // old listener, friends and held functions.
    if (!g_instance) g_instance.reset(new FacebookUtil());
    return g_instance.get();
}

void FacebookUtil::ReleaseInstance() {
    // This also drops the listener and the held callbacks. They are Lua references, so it has to
    // happen on the main thread.
    g_instance.reset();
}

void FacebookUtil::WhenLive(std::function<void(FacebookUtil&)> action) {
    // The instance is looked up when the action runs, not when it is queued. An answer that
    // arrives after ReleaseInstance is dropped; if Instance has made a new object by then, the
    // answer goes to that one.
    OnMainThread([action = std::move(action)] {
        if (g_instance) action(*g_instance);
    });
}

void FacebookUtil::RegisterRcvListener(platform::lua::Function luaFunction) {
    // There is one listener at a time, and a new one replaces the old. An invalid function
    // switches the events off, since CallLua skips it.
    m_luaRcvListener.Release();
    m_luaRcvListener = std::move(luaFunction);
}

void FacebookUtil::Deliver(std::string_view event, Value::Map table) {
    // The listener gets two arguments, the event name and the table. An event without a listener
    // is lost, not kept for a later one.
    bridge_support::CallLua(m_luaRcvListener, "FacebookUtil listener", Value(event), Value(std::move(table)));
}

void FacebookUtil::InitSDK() {
    // When the SDK is already up, the event is still sent, before InitSDK returns, so a script
    // must have its listener registered by then.
    if (Sdk().IsInitialized()) return OnInitComplete();
    bridge_support::EnsureMainThreadQueue();
    // The first callback captures nothing and leaves the instance to WhenLive, so the thread it
    // runs on does not matter. The second does nothing.
    Sdk().Init([] { WhenLive([](FacebookUtil& self) { self.OnInitComplete(); }); }, [](bool) {});
}

void FacebookUtil::OnInitComplete() {
    // The state is asked again because the SDK's callback brings no result. Both routes through
    // InitSDK end here, so a failed start is reported as well.
    const bool initialized = Sdk().IsInitialized();
    if (initialized) Sdk().SetAdvertiserTrackingEnabled(true);
    Deliver(kInited, Status(initialized ? "Success" : "Failed"));
}

void FacebookUtil::Login() {
    // Here the script gets the initialisation event and no login event; it has to call Login again
    // once that event says "Success".
    if (!Sdk().IsInitialized()) return InitSDK();
    bridge_support::EnsureMainThreadQueue();
    Sdk().LogInWithReadPermissions(
        {std::string(kReadPermission)}, [](std::optional<services::LoginResult> r) {
            WhenLive([r = std::move(r)](FacebookUtil& self) { self.HandleResult(r); });
        });
}

void FacebookUtil::HandleResult(const std::optional<services::LoginResult>& r) {
    std::string status, result;
    bool secret = false;  // raw results carry the access token
    // The order of the tests matters: an error wins over a cancellation, and a cancellation over
    // an empty result. Each branch that copies the raw result also sets `secret`.
    if (!r) {
        status = "Null";
    } else if (!r->error.empty()) {
        status = "Error";
        result = r->error;
    } else if (r->cancelled) {
        status = "Cancelled";
        result = r->rawResult;
        secret = true;
    } else if (r->rawResult.empty()) {
        status = "Empty";
    } else {
        status = "Success";
        result = r->rawResult;
        secret = true;
    }
    // The log shows only the length of a raw result, while the listener receives the full text.
    // This line must stay above the Set call, which moves `result` away.
    Corvix::LogWriter::LuaPrint("FB HandleResult" + status + "||" +
                                (secret ? bridge_support::Redacted(result) : result));
    Value::Map table = Status(status);
    table.Set("result", Value(std::move(result)));
    Deliver(kLogin, std::move(table));
}

bool FacebookUtil::IsLogined() {
    return Sdk().IsLoggedIn();
}

void FacebookUtil::Logout() {
    if (Sdk().IsLoggedIn()) Sdk().LogOut();
}

std::string FacebookUtil::GetAceessToken() {
    // An empty answer means that there is no current token; GetUserId works the same way.
    if (auto token = Sdk().CurrentAccessToken()) return token->tokenString;
    platform::Log("GetAceessToken Null");
    return {};
}

std::string FacebookUtil::GetUserId() {
    if (auto token = Sdk().CurrentAccessToken()) return token->userId;
    platform::Log("GetUserId Null");
    return {};
}

bool FacebookUtil::hasUserFriendPermission() {
    const auto token = Sdk().CurrentAccessToken();
    // Looks only at the permissions listed in the current token: no token means false, and no
    // request is sent.
    return token && std::find(token->permissions.begin(), token->permissions.end(), kFriendsPermission) !=
                        token->permissions.end();
}

void FacebookUtil::GetProfile(const std::string& strFields) {
    bridge_support::EnsureMainThreadQueue();
    // The fields are appended as they are, so they must already form a comma-separated list:
    // "id,name" gives "/me?fields=id,name".
    Sdk().GraphGet(std::string(kProfileQuery) + strFields, [](std::optional<services::GraphResult> r) {
        WhenLive([r = std::move(r)](FacebookUtil& self) { self.OnProfileCallback(r); });
    });
}

void FacebookUtil::OnProfileCallback(const std::optional<services::GraphResult>& r) {
    // Stays empty when there was no answer at all, so in that case the listener gets a table
    // without a status.
    Value::Map table;
    if (r && r->error.empty()) {
        table = Status("Success");
        // The profile's fields go next to the status in the same table, each as text: a number 7
        // arrives as "7" and a nested table as JSON.
        if (r->dictionary)
            for (const auto& [key, value] : *r->dictionary)
                table.Set(key, Value(bridge_support::TextOf(value)));
    } else if (r) {
        table = Status("Error");
        table.Set("reason", Value(r->error));
    }
    Corvix::LogWriter::LuaPrint("FB OnProfileCallback||");
    Deliver(kGetName, std::move(table));
}

void FacebookUtil::GetInstalledFriend(const std::string& after) {
    // Without a cursor a new listing starts. With one, the page is added to the friends and the
    // page count gathered so far.
    if (after.empty()) {
        installedFacebookFriends.clear();
        m_friendPages = 0;
    }
    RequestFriends(after);
}

void FacebookUtil::RequestFriends(const std::string& after) {
    // Counts pages asked for, not pages received, since the last fresh start; OnFriendsPage holds
    // it against the limit.
    ++m_friendPages;
    std::string query(kFriendsQuery);
    // The cursor comes from the answer of a server: escaped, it can only ever be one parameter's value.
    if (!after.empty()) query += "&after=" + platform::web::EscapeUrl(after);
    bridge_support::EnsureMainThreadQueue();
    Sdk().GraphGet(std::move(query), [](std::optional<services::GraphResult> r) {
        WhenLive([r = std::move(r)](FacebookUtil& self) { self.OnFriendsPage(r); });
    });
}

void FacebookUtil::OnFriendsPage(const std::optional<services::GraphResult>& r) {
    // Each way out of OnFriendsPage ends here except the request for a further page, so a listing
    // of several pages gives one event. Only "Success" carries the data. After a failure on a
    // later page the friends read before it stay in installedFacebookFriends but are not in the
    // event.
    const auto finish = [this](std::string_view status) {
        Value::Map table = Status(status);
        if (status == "Success") {
            Value::Map data;
            for (const auto& [id, name] : installedFacebookFriends) data.Set(id, Value(name));
            table.Set("data", Value(std::move(data)));
        }
        Deliver(kGetInstalledFriends, std::move(table));
    };
    if (!r || !r->error.empty() || r->rawResult.empty()) return finish("Error");
    if (!r->dictionary) return finish("Eception");
    const Value::Map& answer = *r->dictionary;
    // An "error" entry that is a text becomes the status itself. One of another kind is passed
    // over, and "data" decides.
    if (const Value* error = answer.Find("error"))
        if (const auto* text = error->As<std::string>()) return finish(*text);
    const Value* data = answer.Find("data");
    const auto* list = data ? data->As<Value::List>() : nullptr;
    if (list == nullptr) return finish("emptyData");
    const std::optional<FriendsPage> page = ReadFriendsPage(*list, answer);
    if (!page) return finish("Eception");
    // A friend who turns up on two pages keeps one entry, with the later name.
    for (const auto& [id, name] : page->friends) installedFacebookFriends.insert_or_assign(id, name);
    if (page->nextCursor) {
        // The limit ends the chain even if the server keeps offering cursors. The listing then
        // still finishes as "Success", with the friends of the pages read so far and a warning in
        // the log.
        if (m_friendPages < kMaxFriendPages) return RequestFriends(*page->nextCursor);
        platform::LogWarning("GetInstalledFriend: stopped after " + std::to_string(kMaxFriendPages) +
                             " pages");
    }
    finish("Success");
}

void FacebookUtil::Share(const std::string& url, platform::lua::Function callback) {
    ShareLink(url, std::move(callback), false);
}

void FacebookUtil::Share_callback_contain_cancel(const std::string& url, platform::lua::Function callback) {
    // The function is called without arguments, so through this variant it cannot tell a cancelled
    // share from a finished one.
    ShareLink(url, std::move(callback), true);
}

void FacebookUtil::ShareLink(const std::string& url, platform::lua::Function callback,
                             bool evenWhenCancelled) {
    // Only the number travels with the service's callback; the function waits in m_callbacks. An
    // invalid function gets ticket 0, for which Take answers an invalid function and CallLua does
    // nothing.
    const int ticket = m_callbacks.Hold(std::move(callback));
    bridge_support::EnsureMainThreadQueue();
    Sdk().ShareLink(url, [ticket, evenWhenCancelled](services::ShareResult result) {
        WhenLive([ticket, evenWhenCancelled, cancelled = result.cancelled](FacebookUtil& self) {
            // Taken before the test, so a cancelled share frees its ticket too; otherwise the
            // function would stay held as long as the instance lives.
            platform::lua::Function callback = self.m_callbacks.Take(ticket);
            if (!cancelled || evenWhenCancelled)
                bridge_support::CallLua(callback, "FacebookUtil.Share callback");
        });
    });
}

void FacebookUtil::inviteDlg(const std::string& title, const std::string& message,
                             platform::lua::Function callback) {
    // No recipients are named, and an answer without a request id counts as failed.
    Request(std::nullopt, title, message, std::move(callback), true);
}

void FacebookUtil::appRequest(const std::string& to, const std::string& title, const std::string& message,
                              platform::lua::Function callback) {
    // "1,2" becomes two recipients. A missing request id is no failure here; the answer then has
    // "ok" but no "data".
    Request(SplitIds(to), title, message, std::move(callback), false);
}

void FacebookUtil::Request(std::optional<std::vector<std::string>> to, const std::string& title,
                           const std::string& message, platform::lua::Function callback,
                           bool needsRequestId) {
    const int ticket = m_callbacks.Hold(std::move(callback));
    bridge_support::EnsureMainThreadQueue();
    Sdk().AppRequest(message, std::move(to), title, [ticket, needsRequestId](services::AppRequestResult r) {
        WhenLive([ticket, needsRequestId, r = std::move(r)](FacebookUtil& self) {
            platform::Log("AppRequest result: error \"" + r.error + "\" cancelled " +
                          (r.cancelled ? "True" : "False") + " request \"" + r.requestId + "\" to " +
                          Joined(r.recipients));
            // An error or a cancellation fails either kind of request; the missing id counts only
            // when the caller asked for it. With request id "55" and recipients 1 and 2, "data"
            // becomes "55#1,2". The ticket is taken whether or not the request failed.
            const bool failed = !r.error.empty() || r.cancelled || (needsRequestId && r.requestId.empty());
            Value::Map table{{"ok", Value(!failed)}};
            if (!failed && !r.requestId.empty())
                table.Set("data", Value(r.requestId + "#" + Joined(r.recipients)));
            bridge_support::CallLua(self.m_callbacks.Take(ticket), "FacebookUtil app request callback",
                                    Value(std::move(table)));
        });
    });
}

// --- event logging

void FacebookUtil::LogEvent(const std::string& logEvent, const Value::Map& parameters,
                            std::optional<float> valueToSum) {
    // Before initialisation the event is dropped without a log line; it is not kept for later.
    if (Sdk().IsInitialized()) Sdk().LogAppEvent(logEvent, valueToSum, parameters);
}

void FacebookUtil::LogPurchase(const std::string& logEvent, float valueToSum,
                               std::optional<Value::Map> parameters) {
    const bool initialized = Sdk().IsInitialized();
    // Written in both cases: the state "none" marks a purchase that was not passed on to the SDK.
    platform::LogWarning("LogPurchase " + logEvent + ", " + Corvix::Util::float_to_str(valueToSum) +
                         ", state : " + (initialized ? "inited" : "none"));
    if (initialized) Sdk().LogPurchase(valueToSum, logEvent, parameters.value_or(Value::Map{}));
}

void FacebookUtil::LogGAEvent(const std::string& _logEvent) {
    // While the flag is off, the analytics methods return before they touch the service, and the
    // event is lost without a log line.
    if (!RemoteNotifications::FirebaseUtilityEnabled) return;
    ReportAnalyticsFailure(services::Service<services::Analytics>().LogEvent(_logEvent));
}

void FacebookUtil::LogGAEvent(const std::string& _logEvent, const Value::Map& parameters) {
    if (!RemoteNotifications::FirebaseUtilityEnabled) return;
    ReportAnalyticsFailure(
        services::Service<services::Analytics>().LogEvent(_logEvent, AnalyticsParameters(parameters)));
}

void FacebookUtil::LogGAPurchaseEvent(const std::string& _product, const std::string& _currency,
                                      float _price) {
    if (!RemoteNotifications::FirebaseUtilityEnabled) return;
    // The event and its parameters go under the service's own names for a purchase, and the price
    // is widened to double.
    ReportAnalyticsFailure(services::Service<services::Analytics>().LogEvent(
        std::string(services::kPurchaseEvent), {{std::string(services::kParameterItemId), _product},
                                                {std::string(services::kParameterCurrency), _currency},
                                                {std::string(services::kParameterValue), double(_price)}}));
}

void FacebookUtil::Describe(platform::reflect::ClassBuilder<FacebookUtil>& c) {
    using platform::reflect::Defaults;
    // Scripts get the object from the static Instance and call the login and friends methods on
    // it; the rest needs no instance. The friends map is read-only for scripts, so only the
    // listing methods change it. The casts pick the LogGAEvent overload for each of the two
    // entries that share the name.
    c.Name("FacebookUtil")
        .StaticMethod("Instance", &FacebookUtil::Instance)
        .Method("RegisterRcvListener", &FacebookUtil::RegisterRcvListener)
        .Method("InitSDK", &FacebookUtil::InitSDK)
        .Method("Login", &FacebookUtil::Login)
        .Method("IsLogined", &FacebookUtil::IsLogined)
        .Method("Logout", &FacebookUtil::Logout)
        .Method("GetAceessToken", &FacebookUtil::GetAceessToken)
        .Method("GetUserId", &FacebookUtil::GetUserId)
        .Method("GetProfile", &FacebookUtil::GetProfile)
        .Method("hasUserFriendPermission", &FacebookUtil::hasUserFriendPermission)
        .Method("GetInstalledFriend", &FacebookUtil::GetInstalledFriend, Defaults(std::string()))
        .Method("Share", &FacebookUtil::Share, Defaults(platform::lua::Function()))
        .Method("Share_callback_contain_cancel", &FacebookUtil::Share_callback_contain_cancel,
                Defaults(platform::lua::Function()))
        .Method("inviteDlg", &FacebookUtil::inviteDlg, Defaults(platform::lua::Function()))
        .Method("appRequest", &FacebookUtil::appRequest, Defaults(platform::lua::Function()))
        .Field("installedFacebookFriends", &FacebookUtil::installedFacebookFriends,
               platform::reflect::Access::Read)
        .StaticMethod("LogEvent", &FacebookUtil::LogEvent, Defaults(std::optional<float>()))
        .StaticMethod("LogPurchase", &FacebookUtil::LogPurchase, Defaults(std::optional<Value::Map>()))
        .StaticMethod("LogGAEvent", static_cast<void (*)(const std::string&)>(&FacebookUtil::LogGAEvent))
        .StaticMethod("LogGAEvent",
                      static_cast<void (*)(const std::string&, const Value::Map&)>(&FacebookUtil::LogGAEvent))
        .StaticMethod("LogGAPurchaseEvent", &FacebookUtil::LogGAPurchaseEvent)
        .StaticMethod("APILevel", &FacebookUtil::APILevel)
        .StaticMethod("APILevelD", &FacebookUtil::APILevelD)
        .StaticMethod("Check64Bit", &FacebookUtil::Check64Bit)
        .StaticMethod("Processor", &FacebookUtil::Processor)
        .StaticMethod("GetAppVersion", &FacebookUtil::GetAppVersion)
        .StaticMethod("GetUniqueID", &FacebookUtil::GetUniqueID)
        .StaticMethod("GetIOSUniqueID", &FacebookUtil::GetIOSUniqueID)
        .StaticMethod("GetFinalUniqueID", &FacebookUtil::GetFinalUniqueID)
        .StaticMethod("Get_IOS_IDFV", &FacebookUtil::Get_IOS_IDFV)
        .StaticMethod("Get_IOS_IDFA", &FacebookUtil::Get_IOS_IDFA)
        .StaticMethod("RemoteNotificationTypes", &FacebookUtil::RemoteNotificationTypes)
        .StaticMethod("UserInterfaceStyle", &FacebookUtil::UserInterfaceStyle)
        .StaticMethod("IsAttNeedToPopup", &FacebookUtil::IsAttNeedToPopup)
        .StaticMethod("ATTAuthorize", &FacebookUtil::ATTAuthorize)
        .StaticMethod("RegisterNotificationListener", &FacebookUtil::RegisterNotificationListener)
        .StaticMethod("EnablePauseBlur", &FacebookUtil::EnablePauseBlur)
        .StaticMethod("GoToLocationSetting", &FacebookUtil::GoToLocationSetting,
                      Defaults(platform::reflect::Value()))
        .StaticMethod("GetTopView", &FacebookUtil::GetTopView)
        .StaticMethod("GetDPI", &FacebookUtil::GetDPI, Defaults(0))
        .StaticMethod("GetInch", &FacebookUtil::GetInch)
        .StaticMethod("CallVibrate", &FacebookUtil::CallVibrate, Defaults(0))
        .StaticMethod("CopyTextToClipboard", &FacebookUtil::CopyTextToClipboard)
        .StaticMethod("GoToDeviceSettings", &FacebookUtil::GoToDeviceSettings)
        .StaticMethod("GoToNotificationSetting", &FacebookUtil::GoToNotificationSetting)
        .StaticMethod("IsNotificationOn", &FacebookUtil::IsNotificationOn)
        .StaticMethod("SendEmail", &FacebookUtil::SendEmail, Defaults(std::string()));
}

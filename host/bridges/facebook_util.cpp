#include "host/bridges/facebook_util.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

#include "host/bridges/native_calls.h"
#include "host/diag/log_writer.h"
#include "host/startup/util.h"
#include "platform/android/os.h"
#include "platform/core/application.h"
#include "platform/reflect/registry.h"

namespace {

using platform::Application;
namespace android = platform::android;

constexpr std::string_view kDefaultApiLevel = "12";
constexpr int kDefaultApiLevelNumber = 12;
constexpr float kDefaultInches = 5;
constexpr std::string_view kNotificationAction = "ACTION_APP_NOTIFICATION_SETTINGS";
constexpr std::string_view kPackageExtra = "EXTRA_APP_PACKAGE";

// The settings class's constant of that name; empty (logged) when it cannot be read.
std::string SettingsConstant(std::string_view name) {
    android::CallResult r = native_calls::GetStatic(android::kSettingsClass, name);
    if (auto text = r.As<std::string>()) return *text;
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
    return std::regex_search(os, match, pattern) ? match[1].str() : std::string(kDefaultApiLevel);
}

int FacebookUtil::APILevelD() {
    const std::string level = APILevel();
    int value = 0;
    const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), value);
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
    if (dpiType < 1 || dpiType > 3) return Application::Dpi();
    android::OsAnswer<android::DisplayMetrics> metrics = android::Os::Display();
    if (!metrics.Ok()) {
        Corvix::Util::LogError("GetDPI: " + metrics.error);
        return 0;
    }
    const android::DisplayMetrics& m = metrics.value;
    return dpiType == 1 ? m.xdpi : dpiType == 2 ? m.ydpi : (m.xdpi + m.ydpi) / 2;
}

float FacebookUtil::GetInch() {
    Corvix::Util::Log("native pointer size " + std::to_string(Check64Bit() ? 8 : 4));
    const float dpi = GetDPI(3);
    if (dpi < std::numeric_limits<float>::denorm_min()) return kDefaultInches;
    const double width = Application::ScreenWidth(), height = Application::ScreenHeight();
    return float(std::sqrt(width * width + height * height) / dpi);
}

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
    if (!value.empty()) StartActivity({std::move(value), {}, {}});
}

void FacebookUtil::GoToNotificationSetting() {
    std::string action = SettingsConstant(kNotificationAction);
    std::string extra = SettingsConstant(kPackageExtra);
    if (action.empty() || extra.empty()) return;
    StartActivity({std::move(action), {}, {{std::move(extra), android::Os::PackageName()}}});
}

bool FacebookUtil::IsNotificationOn() {
    android::OsAnswer<bool> enabled = android::Os::AreNotificationsEnabled();
    if (enabled.Ok()) return enabled.value;
    Corvix::Util::LogError("IsNotificationOn Exception:" + enabled.error);
    return true;
}

void FacebookUtil::SendEmail(const std::string& str_subject, const std::string& str_userid,
                             const std::string& address, const std::string& str_content) {
    android::OsAnswer<std::string> version = android::Os::VersionName();
    if (!version.Ok()) Corvix::Util::LogError("SendEmail: " + version.error);
    const std::string subject = str_subject + " ver: " + version.value +
                                " os: " + Application::OsDescription() +
                                " model: " + Application::DeviceModel() + " id: " + str_userid;
    const std::string archive = Corvix::LogWriter::CompressLog();  // logs its own failure

    android::ClassRef cls = android::Bridge::FindClass(android::kEmailClass);
    if (!cls) {
        Corvix::Util::LogError("SendEmail: ClassNotFoundException: " + std::string(android::kEmailClass));
        return;
    }
    android::CallResult made = cls->New();
    auto mailer = made.As<android::ObjectRef>();
    android::CallResult sent =
        mailer && *mailer ? (*mailer)->Call("startSendEmailIntent", {archive, address, str_content, subject})
                          : made;
    if (!sent.Ok()) Corvix::Util::LogError("SendEmail: " + sent.error);
}

void FacebookUtil::Describe(platform::reflect::ClassBuilder<FacebookUtil>& c) {
    using platform::reflect::Defaults;
    c.Name("FacebookUtil")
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

/*
 * Receives operations from the native layer by name and turns most of them into events for Lua. A
 * lookup table maps the name to a method, which checks or sorts its argument and passes it to a
 * common delivery step; that step starts a routine that waits for the game table. Some operations
 * only log or set a flag, and malformed arguments are dropped before delivery.
 */
#include "host/bridges/push_notificator.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "host/bridges/bridge_support.h"
#include "host/bridges/remote_notifications.h"
#include "host/diag/log_writer.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/scaler.h"

namespace {

constexpr std::string_view kGameTable = "Game";
// RemoteNotifications puts the same text before tapped messages, so the two constants must stay
// equal.
constexpr std::string_view kLocalPrefix = "LocalContext:";
constexpr std::string_view kAwardPrefix = "awardID:";

// The native layer's names for the operations: the one table where they are read.
struct Entry {
    std::string_view name;
    void (*run)(PushNotificator& self, const std::string& argument);
};
// Builds the name and the call from one token, so they cannot drift apart; renaming a method
// therefore also changes the name the native layer must send. The lambda captures nothing, which
// lets it become a plain function pointer.
#define CORVIX_NATIVE_ENTRY(Operation)                                                                    \
    {                                                                                                     \
#Operation, [](PushNotificator & self, const std::string& argument) { self.Operation(argument); } \
    }
constexpr Entry kEntries[] = {
    CORVIX_NATIVE_ENTRY(OnRegisteredForPushNotifications),
    CORVIX_NATIVE_ENTRY(OnFailedToRegisteredForPushNotifications),
    CORVIX_NATIVE_ENTRY(OnPushNotificationsReceived),
    CORVIX_NATIVE_ENTRY(OnLocalNotificationsReceived),
    CORVIX_NATIVE_ENTRY(OnFireBaseMsg),
    CORVIX_NATIVE_ENTRY(OnOpenURL),
    CORVIX_NATIVE_ENTRY(OnResize),
    CORVIX_NATIVE_ENTRY(OnFileAccess),
    {"OnMobileAgent", [](PushNotificator& self, const std::string&) { self.OnMobileAgent(); }},
};
#undef CORVIX_NATIVE_ENTRY

// The whole text must be one number: "1080px" fails because parsing stops before the end, and
// blanks or a plus sign in front fail at once. The finite check is needed as from_chars also
// accepts "inf" and "nan".
std::optional<float> PositiveNumber(std::string_view text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Refuses control characters, including line breaks and null bytes, before looking at the start of
// the text. A lone "/" is refused too, as a path needs something after it.
bool IsFileAddress(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    for (unsigned char c : text)
        if (c < 0x20) return false;
    return (text.size() > 1 && text.front() == '/') || text.starts_with("file://") ||
           text.starts_with("content://");
}

}  // namespace

// Names are compared exactly, including case; an unknown one runs nothing and answers false.
bool PushNotificator::OnNativeMessage(std::string_view operation, const std::string& argument) {
    for (const Entry& entry : kEntries) {
        if (entry.name == operation) {
            entry.run(*this, argument);
            return true;
        }
    }
    return false;
}

void PushNotificator::Deliver(std::string_view command, std::string type, std::string content) {
    Corvix::ScriptArgs args{Corvix::ScriptValue(command)};
    // An empty type is left out entirely, which moves the content up to second place, while the
    // content is always appended, even when empty. OnResize thus sends command and content;
    // OnOpenURL sends command, address and an empty text.
    if (!type.empty()) args.emplace_back(std::move(type));
    args.emplace_back(std::move(content));
    StartRoutine(bridge_support::DeliverWhenReady(std::string(kGameTable), std::move(args)));
}

void PushNotificator::OnRegisteredForPushNotifications(const std::string& token) {
    (void)token;  // a registration token never reaches the log
    platform::Log("Received token: \n");
}

void PushNotificator::OnFailedToRegisteredForPushNotifications(const std::string& error) {
    platform::Log("Error ocurred while registering to push notifications: \n" + error);
}

void PushNotificator::OnPushNotificationsReceived(const std::string& payload) {
    Deliver("OnNotification", payload, {});
}

void PushNotificator::OnLocalNotificationsReceived(const std::string& payload) {
    platform::Log("OnLocalNotificationsReceived " + payload);
    if (payload.starts_with(kLocalPrefix)) Deliver("OnLocalNotification", payload, {});
}

void PushNotificator::OnFireBaseMsg(const std::string& payload) {
    platform::Log("OnFireBaseMsg " + payload);
    if (!payload.starts_with(kAwardPrefix)) return;
    // Within the tap window "awardID:7" goes out as "LocalContext:awardID:7", so Lua sees it as an
    // opened local notification.
    if (RemoteNotifications::WithinTapWindow()) {
        Deliver("OnLocalNotification", std::string(kLocalPrefix) + payload, {});
    } else {
        Deliver("OnFireBaseMsg", payload, {});
    }
}

void PushNotificator::OnOpenURL(const std::string& url) {
    Deliver("OnOpenURL", url, {});
}

void PushNotificator::OnResize(const std::string& content) {
    // Splits at the first bar: "1920|1080" gives 1920 and 1080, while "1|2|3" fails because "2|3"
    // is not a number.
    const auto bar = content.find('|');
    const auto width =
        bar == std::string::npos ? std::nullopt : PositiveNumber(std::string_view(content).substr(0, bar));
    const auto height =
        bar == std::string::npos ? std::nullopt : PositiveNumber(std::string_view(content).substr(bar + 1));
    if (!width || !height) {
        platform::LogWarning("OnResize ignored: \"" + content + "\" is no width|height");
        return;
    }
    platform::SceneObject* root = platform::SceneObject::FindWithTag(kUiRootTag);
    auto* scaler = root ? root->GetComponent<platform::ui::ReferenceScaler>() : nullptr;
    if (scaler != nullptr) {
        scaler->referenceResolution = {*width, *height};
    } else {
        platform::LogWarning("OnResize: no reference scaler on an object tagged " + std::string(kUiRootTag));
    }
    // Sent after the scaler is updated, so Lua finds the new resolution in place; a missing scaler
    // does not hold the event back.
    Deliver("OnResize", {}, content);
}

void PushNotificator::OnFileAccess(const std::string& content) {
    if (!IsFileAddress(content)) {
        platform::LogWarning("OnFileAccess ignored: \"" + content + "\" is no file address");
        return;
    }
    Deliver("OnFileAccess", {}, content);
}

void PushNotificator::OnMobileAgent() {
    Corvix::LogWriter::SkipWrite = true;
}

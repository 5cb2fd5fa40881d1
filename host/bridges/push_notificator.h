#pragma once
// PushNotificator: where the native application layer reports notifications, opened links, screen
// resizes and accessible files, by operation name (the table in push_notificator.cpp is the only place
// those names are read). A component on the start scene's object kObjectName; each report becomes an event
// for Lua, delivered once the game proper runs (the global table "Game" exists) as
// PGame.OnEvent(command, [type,] content). Main thread.

#include <string>
#include <string_view>

#include "platform/android/messages.h"
#include "platform/core/component.h"

class PushNotificator : public platform::Component, public platform::android::NativeMessageReceiver {
public:
    static constexpr std::string_view kObjectName = "PushNotificator";
    // The object whose reference scaler OnResize sets.
    static constexpr std::string_view kUiRootTag = "UIRoot";

    // Logs that a token arrived; the token itself is not written.
    void OnRegisteredForPushNotifications(const std::string& token);
    void OnFailedToRegisteredForPushNotifications(const std::string& error);
    // "OnNotification" with the payload as type.
    void OnPushNotificationsReceived(const std::string& payload);
    // "OnLocalNotification" for payloads starting "LocalContext:"; others are logged and ignored.
    void OnLocalNotificationsReceived(const std::string& payload);
    // Payloads starting "awardID:": "OnLocalNotification" with "LocalContext:" + payload right after a
    // start or resume (the player tapped it), else "OnFireBaseMsg"; others are logged and ignored.
    void OnFireBaseMsg(const std::string& payload);
    void OnOpenURL(const std::string& url);
    // "width|height" (positive decimal numbers): the reference resolution of the scaler on the object
    // tagged kUiRootTag, then "OnResize" with the argument. An argument that does not read so is logged and
    // ignored.
    void OnResize(const std::string& content);
    // "OnFileAccess" with the file's address (an absolute path or a file: or content: address); anything
    // else is logged and ignored.
    void OnFileAccess(const std::string& content);
    // Switches the log writer's writing off.
    void OnMobileAgent();

    // NativeMessageReceiver: runs the operation of that name.
    bool OnNativeMessage(std::string_view operation, const std::string& argument) override;

private:
    void Deliver(std::string_view command, std::string type, std::string content);
};

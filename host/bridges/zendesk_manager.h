#pragma once
// ZendeskManager: the customer-support object, a component on its own object "ZendeskManager" that
// survives scene changes. On Android the support operations do nothing (the help centre is a web page the
// scripts open); the hint callback only serves the iOS layer's hint counts. Main thread.

#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/reflect/registry.h"

class ZendeskManager : public platform::Component {
public:
    static constexpr std::string_view kObjectName = "ZendeskManager";

    // Creates the object and its component once, and connects the support service with the deployment's
    // site address, application id and client id (all three, or it is left unconnected, logged).
    static void init();
    // The component; nullptr before init or after its object is destroyed.
    static ZendeskManager* Instance() { return instance.Get(); }

    static void setUserInfo(const std::string& userId, const std::string& name) { (void)userId, (void)name; }
    static void openHelpCenter() {}
    static void openRequestList(const platform::reflect::Value& requestType) { (void)requestType; }
    static void CheckHasHintCount() {}
    // Hint counts come from the iOS layer only: on Android no hint callback is kept (`func` is released at
    // once), so iosFunc has nobody to call.
    static void SetHintCallBack(platform::lua::Function func) { (void)func; }
    static void iosFunc(const platform::reflect::Value& value) { (void)value; }

    static void Describe(platform::reflect::ClassBuilder<ZendeskManager>& c);

private:
    static inline platform::Handle<ZendeskManager> instance;
};

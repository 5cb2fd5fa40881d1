/*
 * Creates the customer-support component on its own scene object, connects the support service,
 * and publishes the static methods to the reflection registry. The component's handle is the one
 * piece of shared state: it decides whether init() does its work or returns at once.
 */
#include "host/bridges/zendesk_manager.h"

#include "host/startup/app_const.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/services/services.h"

void ZendeskManager::init() {
    // The handle goes empty when the object is destroyed, so a later call builds the object again;
    // while it lives, further calls change nothing.
    if (instance) return;
    platform::SceneObject* holder = platform::SceneObject::Create(std::string(kObjectName));
    if (holder == nullptr) return;
    holder->MarkSurviveSceneLoad();
    // The handle is set before the ids are checked, so with an id missing the component still
    // exists, and calling init() again does not retry the connection.
    instance = holder->AddComponent<ZendeskManager>();

    const std::string url = Corvix::AppConst::ZendeskURL();
    const std::string appId = Corvix::AppConst::ZendeskAppID();
    const std::string clientId = Corvix::AppConst::ZendeskClientID();
    if (url.empty() || appId.empty() || clientId.empty()) {
        platform::Log(
            "support service not connected: the deployment gives no site, application or client id");
        return;
    }
    platform::services::Service<platform::services::Support>().Initialize(url, appId, clientId);
}

void ZendeskManager::Describe(platform::reflect::ClassBuilder<ZendeskManager>& c) {
    c.Name("ZendeskManager")
        .StaticMethod("init", &ZendeskManager::init)
        .StaticMethod("setUserInfo", &ZendeskManager::setUserInfo)
        .StaticMethod("openHelpCenter", &ZendeskManager::openHelpCenter)
        .StaticMethod("openRequestList", &ZendeskManager::openRequestList)
        .StaticMethod("SetHintCallBack", &ZendeskManager::SetHintCallBack)
        .StaticMethod("CheckHasHintCount", &ZendeskManager::CheckHasHintCount)
        .StaticMethod("iosFunc", &ZendeskManager::iosFunc);
}

/*
 * Passes the deployment's identifier and the player's id on to the crash-report service and keeps
 * neither.
 */
#include "host/bridges/crash_reporting.h"

#include "host/startup/app_const.h"
#include "platform/core/log.h"
#include "platform/services/services.h"

namespace crash_reporting {

void Start() {
    const std::string appId = Corvix::AppConst::BuglyAndroid();
    // Without this check the service would be initialised with an empty identifier.
    if (appId.empty()) {
        platform::Log("crash reporting not started: the deployment gives no identifier");
        return;
    }
    platform::services::Service<platform::services::CrashReports>().Init(appId);
}

void SetUserID(const std::string& userID) {
    platform::services::Service<platform::services::CrashReports>().SetUserId(userID);
}

}  // namespace crash_reporting

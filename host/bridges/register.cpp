/*
 * Registers the eight bridge classes with the reflection registry in a single call. A class left
 * out of the list is not registered here, and a new one needs both its header and a line in the
 * function.
 */
#include "host/bridges/bridges.h"

#include "host/bridges/apps_flyer_util.h"
#include "host/bridges/common_utils.h"
#include "host/bridges/facebook_util.h"
#include "host/bridges/google_sign_in_util.h"
#include "host/bridges/inte_ad_manager.h"
#include "host/bridges/invite_friend.h"
#include "host/bridges/local_notification.h"
#include "host/bridges/zendesk_manager.h"
#include "platform/reflect/registry.h"

namespace Corvix::bridges {

void RegisterClasses() {
    using platform::reflect::Register;
    Register<FacebookUtil>();
    Register<GoogleSignInUtil>();
    Register<CommonUtils>();
    Register<InviteFriend>();
    Register<LocalNotification>();
    Register<InteAdManager>();
    Register<AppsFlyerUtil>();
    Register<ZendeskManager>();
}

}  // namespace Corvix::bridges

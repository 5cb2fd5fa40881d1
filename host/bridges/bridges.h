#pragma once
// The host sides of outside services and of the phone's own facilities: device facts and helpers
// (common_utils.h), social login and friends (facebook_util.h, google_sign_in_util.h, invite_friend.h),
// notifications (local_notification.h, push_notificator.h, remote_notifications.h), ads
// (inte_ad_manager.h), attribution, analytics, crash reports and support (apps_flyer_util.h,
// crash_reporting.h, zendesk_manager.h), and the calls into the phone's native classes they share
// (native_calls.h).

namespace Corvix::bridges {

// Registers the bridges' classes with the reflection registry, in the order scripts see them: FacebookUtil,
// GoogleSignInUtil, CommonUtils, InviteFriend, LocalNotification, InteAdManager, AppsFlyerUtil and
// ZendeskManager (in the global module). Calling it again does nothing.
void RegisterClasses();

}  // namespace Corvix::bridges

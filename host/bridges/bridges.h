#pragma once
// The service and device bridges scripts reach: FacebookUtil, GoogleSignInUtil, CommonUtils, InviteFriend,
// LocalNotification, InteAdManager, AppsFlyerUtil and ZendeskManager (in the global module).

namespace bridges {

// Registers the bridges' classes with the reflection registry, in the order scripts see them. Calling it
// again does nothing.
void RegisterClasses();

}  // namespace bridges

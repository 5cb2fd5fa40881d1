#pragma once
// The outside services the host talks to, one implementation of each at a time. Until another one is
// installed, each service is its offline desktop stand-in, configured by LoadDesktopServices or by the
// defaults below. Main thread (the services' own callbacks may arrive on any thread).
//
//   platform::services::Service<SocialLogin>().LogOut();
//   auto google = std::make_shared<ScriptedSignIn>();
//   platform::services::Install<SignIn>(google);  // tests: the scripted stand-in answers from now on

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/ads.h"                     // IWYU pragma: export
#include "platform/services/analytics.h"               // IWYU pragma: export
#include "platform/services/attribution.h"             // IWYU pragma: export
#include "platform/services/crash_reports.h"           // IWYU pragma: export
#include "platform/services/messaging.h"               // IWYU pragma: export
#include "platform/services/notification_scheduler.h"  // IWYU pragma: export
#include "platform/services/sign_in.h"                 // IWYU pragma: export
#include "platform/services/social_login.h"            // IWYU pragma: export
#include "platform/services/support.h"                 // IWYU pragma: export

namespace platform::services {

// The installed implementation of S (SocialLogin, SignIn, Messaging, NotificationScheduler, AdMediation,
// Attribution, Analytics, CrashReports or Support); the desktop stand-in when none is installed.
template <class S>
S& Service();
// Installs `implementation` for S; nullptr goes back to the desktop stand-in.
template <class S>
void Install(std::shared_ptr<S> implementation);

// How the offline desktop stand-ins behave. docs/desktop-services.md describes the file form.
struct DesktopServicesConfig {
    struct Social {
        std::string userId = "desktop-player";
        std::string name = "Desktop Player";
        std::string token = "desktop-access-token";
        std::vector<std::string> permissions = {"public_profile", "user_friends"};
        std::vector<std::pair<std::string, std::string>> friends;  // id, name: friends who also play
        bool loginCancelled = false;
    } social;
    struct SignIn {
        std::string displayName = "Desktop Player";
        std::string userId = "desktop-player";
        std::string idToken = "desktop-id-token";
        bool cancelled = false;
    } signIn;
    struct Messaging {
        DependencyStatus dependencies = DependencyStatus::Available;
        std::string token = "desktop-registration-token";
    } messaging;
    struct Ads {
        bool rewardedVideo = true;
        bool interstitial = true;
    } ads;
    struct Attribution {
        std::string conversionData;  // JSON text reported at start; empty: none
        std::string inviteLinkBase = "https://invite.desktop.invalid/";
    } attribution;
};

// Reads a desktop-services file over the defaults. Any problem (bad JSON, an unknown key, a value of the
// wrong type) answers one line naming the file and the problem, and changes nothing. On success every
// service that has no other implementation installed becomes a desktop stand-in with this configuration.
std::optional<std::string> LoadDesktopServices(const std::filesystem::path& file);
// Every service back to its desktop stand-in with the default configuration.
void ResetServices();

}  // namespace platform::services

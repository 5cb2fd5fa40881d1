#pragma once
// GoogleSignInUtil: sign-in with an ID token through the store's identity service, reported to a Lua
// listener as ("login", "Success" | "Canceled" | "error"); the same listener hears ("conversion", data).
// The sign-in completes on any thread and reaches Lua on the main thread. The ID token is never written to
// the log. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/reflect/registry.h"
#include "platform/services/sign_in.h"

class GoogleSignInUtil : public platform::Object {
public:
    static constexpr std::string_view kLogin = "login";
    static constexpr std::string_view kConversion = "conversion";

    // The single bridge, made on first use, with webClientId from the deployment settings.
    static GoogleSignInUtil* Instance();
    // Drops the bridge and the listener (tests and shutdown).
    static void ReleaseInstance();

    // Stores the listener, releasing the previous one.
    static void RegisterRcvListener(platform::lua::Function luaFunction);
    // Signs in with the configuration (made from webClientId the first time, and again after a sign-out).
    void LoginGoogle();
    // The signed-in user's ID token / id; empty without a user.
    std::string GetAceessToken() const;
    std::string GetUserId() const;
    // Signs out when signed in (the getters answer empty from then on).
    void OnSignOut();
    // ("conversion", convertionData) to the listener, when there is one.
    void RcvConversionData(const std::string& convertionData);

    // The OAuth web client of the game's project with the sign-in service.
    std::string webClientId;

    static void Describe(platform::reflect::ClassBuilder<GoogleSignInUtil>& c);

private:
    GoogleSignInUtil();
    void OnAuthenticationFinished(const platform::services::SignInOutcome& outcome);
    static void Deliver(std::string_view event, const std::string& text);

    static inline platform::lua::Function m_luaRcvListener;
    std::optional<platform::services::SignInConfiguration> configuration;
    std::optional<platform::services::SignedInUser> user;
    bool is_init = false;
    bool is_login = false;
};

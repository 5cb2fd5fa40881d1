/*
 * Keeps a single sign-in bridge and turns each answer of the identity service into one event for
 * Lua. LoginGoogle installs the configuration and starts the request; its completion is queued to
 * the main thread, where OnAuthenticationFinished stores the user and tells the listener. The
 * listener is static, while the user and the configuration belong to the instance and last until
 * OnSignOut or ReleaseInstance.
 */
#include "host/bridges/google_sign_in_util.h"

#include "host/bridges/bridge_support.h"
#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "platform/services/services.h"

namespace {

namespace services = platform::services;
using Corvix::LogWriter;

// Null until Instance() runs and again after ReleaseInstance(); queued answers test it before they
// touch the bridge.
std::unique_ptr<GoogleSignInUtil> g_instance;

services::SignIn& Sdk() {
    return services::Service<services::SignIn>();
}

}  // namespace

GoogleSignInUtil::GoogleSignInUtil() : webClientId(Corvix::AppConst::GoogleWebClientId()) {}

GoogleSignInUtil* GoogleSignInUtil::Instance() {
    if (!g_instance) g_instance.reset(new GoogleSignInUtil());
    return g_instance.get();
}

// The listener is static, so dropping the instance alone would keep its Lua function referenced.
void GoogleSignInUtil::ReleaseInstance() {
    g_instance.reset();
    m_luaRcvListener.Release();
}

// Touches static state only, so a listener can be registered before Instance() has made the
// bridge.
void GoogleSignInUtil::RegisterRcvListener(platform::lua::Function luaFunction) {
    m_luaRcvListener.Release();
    m_luaRcvListener = std::move(luaFunction);
}

void GoogleSignInUtil::Deliver(std::string_view event, const std::string& text) {
    bridge_support::CallLua(m_luaRcvListener, "GoogleSignInUtil listener", platform::reflect::Value(event),
                            platform::reflect::Value(text));
}

void GoogleSignInUtil::LoginGoogle() {
    // A change to webClientId after the first login has no effect until OnSignOut clears is_init.
    if (!is_init) {
        configuration = services::SignInConfiguration{webClientId, true, false};
        is_init = true;
    }
    // The two flags are set on a copy, so the stored configuration stays as it was built.
    services::SignInConfiguration installed = *configuration;
    installed.useGameSignIn = false;
    installed.requestIdToken = true;
    Sdk().SetConfiguration(std::move(installed));
    LogWriter::LuaPrint("Calling SignIn");
    // The completion posts to this queue, so it has to exist before the request starts.
    bridge_support::EnsureMainThreadQueue();
    Sdk().SignInAsync([](services::SignInOutcome outcome) {
        bridge_support::OnMainThread([outcome = std::move(outcome)] {
            // An answer that arrives after ReleaseInstance() is dropped here.
            if (g_instance) g_instance->OnAuthenticationFinished(outcome);
        });
    });
}

void GoogleSignInUtil::OnAuthenticationFinished(const services::SignInOutcome& outcome) {
    using State = services::SignInOutcome::State;
    switch (outcome.state) {
        case State::Faulted:
            // Only the first inner error is logged; without one, the outcome's own error text is
            // used.
            if (!outcome.innerErrors.empty()) {
                const services::SignInError& first = outcome.innerErrors.front();
                LogWriter::LuaPrint("Got Error: " + std::string(services::ToString(first.status)) + " " +
                                    first.message);
            } else {
                LogWriter::LuaPrint("Got Unexpected Exception?!?" + outcome.error);
            }
            return Deliver(kLogin, "error");
        case State::Cancelled:
            return Deliver(kLogin, "Canceled");
        case State::Succeeded:
            // Stored before the event goes out, so a listener that calls GetUserId or
            // GetAceessToken during "Success" gets the new user. The error and cancel branches
            // leave an earlier user in place.
            user = outcome.user;
            is_login = true;
            LogWriter::LuaPrint("Welcome: " + user->displayName + "!");
            LogWriter::LuaPrint("Welcome: " + user->userId + "!");
            return Deliver(kLogin, "Success");
    }
}

std::string GoogleSignInUtil::GetAceessToken() const {
    return user ? user->idToken : std::string();
}

std::string GoogleSignInUtil::GetUserId() const {
    return user ? user->userId : std::string();
}

void GoogleSignInUtil::OnSignOut() {
    if (!is_login) return;
    // Makes the next LoginGoogle build its configuration again from the current webClientId.
    is_init = false;
    is_login = false;
    user.reset();  // the getters answer for a signed-in user only
    Sdk().SignOut();
}

void GoogleSignInUtil::RcvConversionData(const std::string& convertionData) {
    Deliver(kConversion, convertionData);
}

void GoogleSignInUtil::Describe(platform::reflect::ClassBuilder<GoogleSignInUtil>& c) {
    c.Name("GoogleSignInUtil")
        .StaticMethod("Instance", &GoogleSignInUtil::Instance)
        .StaticMethod("RegisterRcvListener", &GoogleSignInUtil::RegisterRcvListener)
        .Method("LoginGoogle", &GoogleSignInUtil::LoginGoogle)
        .Method("GetAceessToken", &GoogleSignInUtil::GetAceessToken)
        .Method("GetUserId", &GoogleSignInUtil::GetUserId)
        .Method("OnSignOut", &GoogleSignInUtil::OnSignOut)
        .Method("RcvConversionData", &GoogleSignInUtil::RcvConversionData)
        .Field("webClientId", &GoogleSignInUtil::webClientId);
}

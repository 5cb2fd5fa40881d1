/*
 * Plays the part of a login service by recording each operation and answering it from prepared
 * replies. An operation with a callback records its call first, then hands the callback to the
 * matching reply member. The initialised flag and the token are the state behind the queries,
 * guarded by one mutex because replies may arrive on another thread. A scripted login result does
 * not set the token: a script must call SetAccessToken for IsLoggedIn to change.
 */
#include "platform/services/social_login.h"

#include "platform/services/internal.h"

namespace platform::services {

using reflect::Value;

// Text that does not parse, or parses to something other than an object, such as "[1]", leaves the
// dictionary unset but is still returned as rawResult.
GraphResult GraphAnswer(std::string rawResult) {
    GraphResult result;
    if (auto parsed = detail::ParseJson(rawResult))
        if (auto* map = parsed->As<Dictionary>()) result.dictionary = std::move(*map);
    // Moved only now, because the parse above reads it.
    result.rawResult = std::move(rawResult);
    return result;
}

void ScriptedSocialLogin::SetInitialized(bool initialized) {
    std::lock_guard lock(mutex_);
    initialized_ = initialized;
}

void ScriptedSocialLogin::SetAccessToken(std::optional<AccessToken> token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

bool ScriptedSocialLogin::IsInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void ScriptedSocialLogin::Init(std::function<void()> done, std::function<void(bool shown)> onHideApp) {
    (void)onHideApp;
    calls.Record("Init");
    // The flag is stored before `done` runs, so a callback asking IsInitialized sees the outcome.
    // SetInitialized has released the mutex by then, which lets `done` call back into this object
    // without deadlock.
    inits.Take([this, done = std::move(done)](bool initialized) {
        SetInitialized(initialized);
        if (done) done();
    });
}

void ScriptedSocialLogin::SetAdvertiserTrackingEnabled(bool enabled) {
    calls.Record("SetAdvertiserTrackingEnabled", {Value(enabled)});
}

void ScriptedSocialLogin::LogInWithReadPermissions(std::vector<std::string> permissions,
                                                   std::function<void(std::optional<LoginResult>)> done) {
    calls.Record("LogInWithReadPermissions", {detail::ListOf(permissions)});
    logins.Take(std::move(done));
}

bool ScriptedSocialLogin::IsLoggedIn() const {
    std::lock_guard lock(mutex_);
    return token_.has_value();
}

void ScriptedSocialLogin::LogOut() {
    calls.Record("LogOut");
    SetAccessToken(std::nullopt);
}

std::optional<AccessToken> ScriptedSocialLogin::CurrentAccessToken() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void ScriptedSocialLogin::GraphGet(std::string query, std::function<void(std::optional<GraphResult>)> done) {
    calls.Record("GraphGet", {Value(std::move(query))});
    graph.Take(std::move(done));
}

void ScriptedSocialLogin::ShareLink(std::string url, std::function<void(ShareResult)> done) {
    calls.Record("ShareLink", {Value(std::move(url))});
    shares.Take(std::move(done));
}

void ScriptedSocialLogin::AppRequest(std::string message, std::optional<std::vector<std::string>> to,
                                     std::string title, std::function<void(AppRequestResult)> done) {
    // An absent `to` is recorded as nil and an empty list as a list, so the two stay
    // distinguishable.
    calls.Record("AppRequest",
                 {Value(std::move(message)), to ? detail::ListOf(*to) : Value(), Value(std::move(title))});
    appRequests.Take(std::move(done));
}

void ScriptedSocialLogin::LogAppEvent(std::string name, std::optional<float> valueToSum,
                                      Dictionary parameters) {
    calls.Record("LogAppEvent", {Value(std::move(name)), valueToSum ? Value(*valueToSum) : Value(),
                                 Value(std::move(parameters))});
}

void ScriptedSocialLogin::LogPurchase(float value, std::string currency, Dictionary parameters) {
    calls.Record("LogPurchase", {Value(value), Value(std::move(currency)), Value(std::move(parameters))});
}

}  // namespace platform::services

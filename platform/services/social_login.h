#pragma once
// The social-login service: initialisation, login with read permissions, the access token, Graph API
// requests, link sharing, app requests (invitations) and app events.
//
// Callbacks may run on any thread, inside the call or later; the caller brings them to its own thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/reflect/value.h"
#include "platform/services/scripted.h"

namespace platform::services {

// String keys to values, as the service hands results over and takes event parameters.
using Dictionary = reflect::Value::Map;

struct AccessToken {
    std::string tokenString;
    std::string userId;
    std::vector<std::string> permissions;
    friend bool operator==(const AccessToken&, const AccessToken&) = default;
};

// A finished login: the error text (empty when none), whether the player cancelled, and the raw result
// text, which carries the access token.
struct LoginResult {
    std::string error;
    bool cancelled = false;
    std::string rawResult;
};

// A Graph API answer: the error text (empty when none), the raw result text and, when that text is a JSON
// object, the object as a dictionary.
struct GraphResult {
    std::string error;
    std::string rawResult;
    std::optional<Dictionary> dictionary;
};
// An answer without error carrying `rawResult`, with its dictionary read from it.
GraphResult GraphAnswer(std::string rawResult);

struct ShareResult {
    std::string error;
    bool cancelled = false;
};

struct AppRequestResult {
    std::string error;
    bool cancelled = false;
    std::string requestId;  // empty when the service gave none
    std::vector<std::string> recipients;
};

class SocialLogin {
public:
    virtual ~SocialLogin() = default;

    virtual bool IsInitialized() const = 0;
    // Starts initialisation; `done` runs when it ended (IsInitialized tells how). `onHideApp` hears the
    // service hiding (false) and showing (true) the application.
    virtual void Init(std::function<void()> done, std::function<void(bool shown)> onHideApp) = 0;
    virtual void SetAdvertiserTrackingEnabled(bool enabled) = 0;
    // Opens the login; `done` hears the result, or nothing when the service produced none.
    virtual void LogInWithReadPermissions(std::vector<std::string> permissions,
                                          std::function<void(std::optional<LoginResult>)> done) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void LogOut() = 0;
    // The token of the logged-in player; nothing when nobody is logged in.
    virtual std::optional<AccessToken> CurrentAccessToken() const = 0;
    // A Graph API GET of `query` ("/me?fields=id,name"); `done` hears the answer, or nothing.
    virtual void GraphGet(std::string query, std::function<void(std::optional<GraphResult>)> done) = 0;
    // The link-share dialog (no title, description or picture).
    virtual void ShareLink(std::string url, std::function<void(ShareResult)> done) = 0;
    // The app-request dialog; `to` names the recipients, nothing lets the player pick them.
    virtual void AppRequest(std::string message, std::optional<std::vector<std::string>> to,
                            std::string title, std::function<void(AppRequestResult)> done) = 0;
    virtual void LogAppEvent(std::string name, std::optional<float> valueToSum, Dictionary parameters) = 0;
    virtual void LogPurchase(float value, std::string currency, Dictionary parameters) = 0;
};

// The scripted stand-in. Each callback operation answers from its Replies; the rest record their call and
// answer from the state set here. Recorded arguments: permissions, recipients and parameters as lists and
// maps, an absent value as nil.
class ScriptedSocialLogin final : public SocialLogin {
public:
    CallLog calls;
    Replies<bool> inits;  // whether the service is initialised when Init ends
    Replies<std::optional<LoginResult>> logins;
    Replies<std::optional<GraphResult>> graph;
    Replies<ShareResult> shares;
    Replies<AppRequestResult> appRequests;

    // Init's answers change this object's state: they end before it goes.
    ~ScriptedSocialLogin() override { inits.Join(); }

    void SetInitialized(bool initialized);
    // Logs a player in (a token) or out (nothing).
    void SetAccessToken(std::optional<AccessToken> token);

    bool IsInitialized() const override;
    void Init(std::function<void()> done, std::function<void(bool shown)> onHideApp) override;
    void SetAdvertiserTrackingEnabled(bool enabled) override;
    void LogInWithReadPermissions(std::vector<std::string> permissions,
                                  std::function<void(std::optional<LoginResult>)> done) override;
    bool IsLoggedIn() const override;
    void LogOut() override;
    std::optional<AccessToken> CurrentAccessToken() const override;
    void GraphGet(std::string query, std::function<void(std::optional<GraphResult>)> done) override;
    void ShareLink(std::string url, std::function<void(ShareResult)> done) override;
    void AppRequest(std::string message, std::optional<std::vector<std::string>> to, std::string title,
                    std::function<void(AppRequestResult)> done) override;
    void LogAppEvent(std::string name, std::optional<float> valueToSum, Dictionary parameters) override;
    void LogPurchase(float value, std::string currency, Dictionary parameters) override;

private:
    mutable std::mutex mutex_;
    bool initialized_ = false;
    std::optional<AccessToken> token_;
};

}  // namespace platform::services

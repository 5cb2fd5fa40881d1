// Offline desktop stand-ins: they answer at once, from their configuration, as a phone with the services
// reachable would; nothing leaves the machine.

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/services/desktop.h"

namespace platform::services::detail {
namespace {

using Json = nlohmann::ordered_json;

// Used when a friends request has no limit or one that NumberOr rejects.
constexpr int kDefaultFriendsPage = 25;
// Every desktop ad event that carries an AdInfo names this network, so listeners see the same one
// from load to close.
const AdInfo kDesktopAd{"desktop"};

// "%41" -> "A"; a malformed escape stays as written.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Declared inside the loop so that each escape starts from zero.
        unsigned value = 0;
        // Both hex digits must exist and both must be consumed. In "%4G" parsing stops after the
        // 4, the end pointers differ, and the percent sign is copied alone; the following
        // characters are then handled as ordinary text. A "+" is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out.push_back(char(value));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "/me?fields=id,name&limit=5" -> "/me", {fields: "id,name", limit: "5"}.
std::pair<std::string, std::map<std::string, std::string>> SplitQuery(std::string_view query) {
    // Without a question mark `mark` is npos, so the parameters stay empty and the final substr
    // returns the whole query as the path.
    const auto mark = query.find('?');
    std::map<std::string, std::string> params;
    if (mark != std::string_view::npos) {
        std::string_view rest = query.substr(mark + 1);
        while (!rest.empty()) {
            const auto amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            const auto eq = pair.find('=');
            // Splitting comes before decoding, so an escaped "&" or "=" inside a value does not
            // end it: "a=1%262" gives a: "1&2". A key without "=" gets an empty value, and a
            // repeated key keeps its last one.
            params[PercentDecode(pair.substr(0, eq))] =
                eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
            // The last pair has no "&" after it; emptying `rest` there is what ends the loop,
            // since npos + 1 would wrap to zero and start over.
            rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        }
    }
    return {std::string(query.substr(0, mark)), std::move(params)};
}

// Accepts only a complete, non-negative decimal that fits an int. "12" gives 12, while "", "12a",
// "-3" and an overflowing number all give the fallback, so callers need not check for a missing
// parameter first.
int NumberOr(const std::string& text, int fallback) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : fallback;
}

// A social service with one configured player. `loggedIn_` is the state that matters: a login that
// is not cancelled sets it, LogOut clears it, and both the access token and the graph answers
// depend on it. `initialized_` is only reported back; no other method requires it. Callbacks run
// inside the call that receives them, before it returns.
class DesktopSocialLogin final : public SocialLogin {
public:
    explicit DesktopSocialLogin(DesktopServicesConfig::Social config) : config_(std::move(config)) {}

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> done, std::function<void(bool)>) override {
        // Set before `done` runs, so a callback that asks IsInitialized gets true. The second
        // callback is never called.
        initialized_ = true;
        if (done) done();
    }
    void SetAdvertiserTrackingEnabled(bool) override {}
    void LogInWithReadPermissions(std::vector<std::string>,
                                  std::function<void(std::optional<LoginResult>)> done) override {
        LoginResult result;
        // A cancelled login still delivers a result, marked as cancelled, and leaves `loggedIn_`
        // as it was; an earlier login therefore survives it.
        if (config_.loginCancelled) {
            result.cancelled = true;
            result.rawResult = R"({"cancelled":true})";
        } else {
            // The flag changes before `done` is called, so the callback can already read the token
            // or send a graph request. The granted permissions come from the configuration,
            // whatever the caller asked for.
            loggedIn_ = true;
            result.rawResult = Json{{"access_token", config_.token},
                                    {"user_id", config_.userId},
                                    {"granted_permissions", config_.permissions}}
                                   .dump();
        }
        if (done) done(std::move(result));
    }
    bool IsLoggedIn() const override { return loggedIn_; }
    void LogOut() override { loggedIn_ = false; }
    std::optional<AccessToken> CurrentAccessToken() const override {
        if (!loggedIn_) return std::nullopt;
        return AccessToken{config_.token, config_.userId, config_.permissions};
    }
    void GraphGet(std::string query, std::function<void(std::optional<GraphResult>)> done) override {
        if (done) done(Answer(query));
    }
    void ShareLink(std::string, std::function<void(ShareResult)> done) override {
        if (done) done(ShareResult{});
    }
    void AppRequest(std::string, std::optional<std::vector<std::string>> to, std::string,
                    std::function<void(AppRequestResult)> done) override {
        AppRequestResult result;
        // Counting up before use makes the first id "desktop-request-1"; ids are unique within one
        // object, and a new object starts again at 1.
        result.requestId = "desktop-request-" + std::to_string(++requests_);
        // With no recipients given the result lists none; the desktop does not pick any friends on
        // its own.
        result.recipients = to.value_or(std::vector<std::string>{});
        if (done) done(std::move(result));
    }
    void LogAppEvent(std::string name, std::optional<float>, Dictionary) override {
        Log("social app event " + name);
    }
    void LogPurchase(float value, std::string currency, Dictionary) override {
        Log("social purchase " + std::to_string(value) + " " + currency);
    }

private:
    // Serves two paths, the player and the player's friends, from the configuration. A request
    // without a login, or for another path, gets a result with an error text and no data. The path
    // is compared exactly, so "/me/" is not "/me".
    GraphResult Answer(const std::string& query) const {
        if (!loggedIn_) return GraphResult{"no player is logged in", {}, std::nullopt};
        const auto [path, params] = SplitQuery(query);
        if (path == "/me") {
            Json me = Json::object();
            // Kept as a named string because `fields` is a view into it and must not outlive it.
            // Leaving the parameter out asks for both fields, while an empty "fields=" asks for
            // none and yields an empty object.
            const std::string asked = params.contains("fields") ? params.at("fields") : "id,name";
            std::string_view fields = asked;
            while (!fields.empty()) {
                const auto comma = fields.find(',');
                const std::string_view field = fields.substr(0, comma);
                // Names other than these two are skipped without an error, and spaces around a
                // comma would prevent a match.
                if (field == "id") me["id"] = config_.userId;
                if (field == "name") me["name"] = config_.name;
                fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
            }
            return GraphAnswer(me.dump());
        }
        if (path == "/me/friends") {
            // The lower bound of 1 turns "limit=0" into a page of one friend, so each page before
            // the end of the list moves the cursor forward.
            const int limit = std::max(
                1, NumberOr(params.contains("limit") ? params.at("limit") : "", kDefaultFriendsPage));
            // The cursor is simply the index of the first friend to return. A missing or unusable
            // one starts at 0; one past the end skips the loop and gives an empty page without
            // paging.
            const std::size_t from =
                std::size_t(NumberOr(params.contains("after") ? params.at("after") : "", 0));
            Json data = Json::array();
            std::size_t i = from;
            // Both operands are widened to size_t before the addition, so a large cursor plus a
            // large limit cannot overflow an int.
            for (; i < config_.friends.size() && i < from + std::size_t(limit); ++i)
                data.push_back({{"installed", true},
                                {"id", config_.friends[i].first},
                                {"name", config_.friends[i].second}});
            Json page{{"data", data}};
            // Paging appears only while friends remain, which is how a caller knows when to stop.
            // With 60 friends and pages of 25, the cursors are "25" and "50"; the third page holds
            // the last 10 and has no paging.
            if (i < config_.friends.size())
                page["paging"] = {{"cursors", {{"after", std::to_string(i)}}},
                                  {"next", "/me/friends?after=" + std::to_string(i)}};
            return GraphAnswer(page.dump());
        }
        return GraphResult{"unsupported request " + path, {}, std::nullopt};
    }

    DesktopServicesConfig::Social config_;
    bool initialized_ = false;
    bool loggedIn_ = false;
    int requests_ = 0;
};

// Its answer depends on two sources: the caller's configuration decides whether sign-in can work
// at all, and the desktop configuration decides how it ends. SetConfiguration must come before
// SignInAsync.
class DesktopSignIn final : public SignIn {
public:
    explicit DesktopSignIn(DesktopServicesConfig::SignIn config) : config_(std::move(config)) {}

    void SetConfiguration(SignInConfiguration configuration) override {
        configuration_ = std::move(configuration);
    }
    void SignInAsync(std::function<void(SignInOutcome)> done) override {
        SignInOutcome outcome;
        // Tested before cancellation, so a missing client id is reported even when the desktop is
        // set to cancel. `state` keeps its default value in this branch.
        if (configuration_.webClientId.empty()) {
            // As on a device: without the project's web client id there is no ID token to hand out.
            outcome.innerErrors.push_back({SignInStatus::DeveloperError, "no web client id is configured"});
            outcome.error = "sign-in failed";
        } else if (config_.cancelled) {
            outcome.state = SignInOutcome::State::Cancelled;
        } else {
            outcome.state = SignInOutcome::State::Succeeded;
            outcome.user = {config_.displayName, config_.idToken, config_.userId};
        }
        if (done) done(std::move(outcome));
    }
    void SignOut() override {}

private:
    DesktopServicesConfig::SignIn config_;
    SignInConfiguration configuration_;
};

// Reports the configured dependency status and token. Neither handler is stored, so code that
// waits for a token event gets nothing here and has to call GetToken.
class DesktopMessaging final : public Messaging {
public:
    explicit DesktopMessaging(DesktopServicesConfig::Messaging config) : config_(std::move(config)) {}

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
        if (done) done(config_.dependencies);
    }
    // Offline nothing arrives by itself: no messages, and the token only when asked for.
    void SetMessageHandler(std::function<void(const RemoteMessage&)>) override {}
    void SetTokenHandler(std::function<void(const TokenEvent&)>) override {}
    std::shared_ptr<const TokenRequest> GetToken() override {
        auto request = std::make_shared<TokenRequest>();
        // Completed before it is returned, so the caller receives a request that already holds its
        // answer. Each call creates a new request with the same configured token.
        request->Complete(config_.token);
        return request;
    }

private:
    DesktopServicesConfig::Messaging config_;
};

// Keeps a table of requests by id and writes to the log. No timer runs: the delay is only printed,
// and an entry stays pending until it is cancelled or replaced.
class DesktopNotificationScheduler final : public NotificationScheduler {
public:
    void SetNotification(const LocalNotificationRequest& request) override {
        Schedule(request, "notification");
    }
    void SetRepeatingNotification(const LocalNotificationRequest& request) override {
        Schedule(request, "repeating notification");
    }
    void CancelPendingNotification(int id) override {
        // erase returns the number of entries removed, so an unknown or already cancelled id
        // passes without a log line.
        if (pending_.erase(id)) Log("local notification " + std::to_string(id) + " cancelled");
    }
    void ClearShowingNotifications() override {}  // the desktop shows none
    void CreateChannel(const NotificationChannel& channel) override {
        Log("notification channel " + channel.identifier);
    }

private:
    void Schedule(const LocalNotificationRequest& request, std::string_view kind) {
        // Scheduling an id again replaces the earlier request, whether either was single or
        // repeating, since both kinds share one table.
        pending_.insert_or_assign(request.id, request);
        Log("local " + std::string(kind) + " " + std::to_string(request.id) + " in " +
            std::to_string(request.delayMs) + " ms: " + request.title);
    }

    std::map<int, LocalNotificationRequest> pending_;
};

// Plays each ad from start to finish inside the call that requests it, with the two configuration
// flags deciding between success and "no fill". Events raised before a handler is set are dropped,
// so SetEventHandler has to come before Init, which may already announce a video. Showing does not
// require an earlier load and does not use up the ad.
class DesktopAdMediation final : public AdMediation {
public:
    explicit DesktopAdMediation(DesktopServicesConfig::Ads config) : config_(config) {}

    void SetEventHandler(std::function<void(const AdEvent&)> handler) override {
        handler_ = std::move(handler);
    }
    void SetAdaptersDebug(bool) override {}
    void Init(std::string) override {
        if (config_.rewardedVideo) Raise(ad_events::RewardedVideoAvailable{kDesktopAd});
    }
    void LoadRewardedVideo() override {
        if (config_.rewardedVideo) {
            Raise(ad_events::RewardedVideoAvailable{kDesktopAd});
        } else {
            Raise(ad_events::RewardedVideoLoadFailed{"no fill"});
        }
    }
    bool IsRewardedVideoAvailable() const override { return config_.rewardedVideo; }
    void ShowRewardedVideo() override {
        // The return ends the call after the failure event, so no opened or rewarded event follows
        // it.
        if (!config_.rewardedVideo) return Raise(ad_events::RewardedVideoShowFailed{"no fill", kDesktopAd});
        Raise(ad_events::RewardedVideoOpened{kDesktopAd});
        // The reward comes between opened and closed, so a listener that settles the outcome on
        // closing already knows about it.
        Raise(ad_events::RewardedVideoRewarded{"DefaultRewardedVideo", kDesktopAd});
        Raise(ad_events::RewardedVideoClosed{kDesktopAd});
    }
    void LoadInterstitial() override {
        if (config_.interstitial) {
            Raise(ad_events::InterstitialReady{kDesktopAd});
        } else {
            Raise(ad_events::InterstitialLoadFailed{"no fill"});
        }
    }
    void ShowInterstitial() override {
        if (!config_.interstitial) return Raise(ad_events::InterstitialShowFailed{"no fill", kDesktopAd});
        Raise(ad_events::InterstitialOpened{kDesktopAd});
        // Raised after opened and before closed; unlike a rewarded video, the sequence contains no
        // reward.
        Raise(ad_events::InterstitialShowSucceeded{kDesktopAd});
        Raise(ad_events::InterstitialClosed{kDesktopAd});
    }
    void OnApplicationPause(bool) override {}

private:
    void Raise(const AdEvent& event) const {
        if (handler_) handler_(event);
    }

    DesktopServicesConfig::Ads config_;
    std::function<void(const AdEvent&)> handler_;
};

// Delivers its events to the receiver directly from Start and GenerateUserInviteLink. Init only
// stores the receiver, so anything raised before it is lost.
class DesktopAttribution final : public Attribution {
public:
    explicit DesktopAttribution(DesktopServicesConfig::Attribution config) : config_(std::move(config)) {}

    void Init(std::string, std::string, std::function<void(const AttributionEvent&)> receiver) override {
        receiver_ = std::move(receiver);
    }
    void SetAppInviteOneLinkId(std::string) override {}
    void Start() override {
        // Empty conversion data means that Start reports nothing, neither data nor a failure.
        if (!config_.conversionData.empty())
            Raise(attribution_events::ConversionData{config_.conversionData});
    }
    void GenerateUserInviteLink(std::vector<std::pair<std::string, std::string>> parameters) override {
        std::string link = config_.inviteLinkBase;
        // Only the first parameter follows "?"; the rest follow "&". Parameters (a, 1) and (b, 2)
        // append "?a=1&b=2" to the base, and an empty list leaves the base unchanged.
        char separator = '?';
        for (const auto& [key, value] : parameters) {
            link.append(1, separator).append(key).append("=").append(value);
            separator = '&';
        }
        Raise(attribution_events::InviteLinkGenerated{std::move(link)});
    }
    void SetCustomerUserId(std::string) override {}

private:
    void Raise(const AttributionEvent& event) const {
        if (receiver_) receiver_(event);
    }

    DesktopServicesConfig::Attribution config_;
    std::function<void(const AttributionEvent&)> receiver_;
};

class DesktopAnalytics final : public Analytics {
public:
    ServiceFailure SetAnalyticsCollectionEnabled(bool) override { return std::nullopt; }
    ServiceFailure LogEvent(std::string name, std::vector<AnalyticsParameter> parameters) override {
        // Only the number of parameters is logged, not their names or values. The call always
        // reports success.
        Log("analytics event " + name + " (" + std::to_string(parameters.size()) + " parameters)");
        return std::nullopt;
    }
};

class DesktopCrashReports final : public CrashReports {
public:
    void Init(std::string) override { Log("crash reports started"); }
    void SetUserId(std::string) override {}
};

class DesktopSupport final : public Support {
public:
    void Initialize(std::string url, std::string, std::string) override { Log("support site " + url); }
};

}  // namespace

// The unnamed pointer is never read; its type alone selects the overload. The service copies its
// part of the configuration, so later changes to `config` do not reach it, and each call creates
// an object with its own state.
std::shared_ptr<SocialLogin> MakeDesktop(const DesktopServicesConfig& config, SocialLogin*) {
    return std::make_shared<DesktopSocialLogin>(config.social);
}
std::shared_ptr<SignIn> MakeDesktop(const DesktopServicesConfig& config, SignIn*) {
    return std::make_shared<DesktopSignIn>(config.signIn);
}
std::shared_ptr<Messaging> MakeDesktop(const DesktopServicesConfig& config, Messaging*) {
    return std::make_shared<DesktopMessaging>(config.messaging);
}
// The configuration is unnamed here because the scheduler takes no settings; the parameter keeps
// the signature uniform across the overloads.
std::shared_ptr<NotificationScheduler> MakeDesktop(const DesktopServicesConfig&, NotificationScheduler*) {
    return std::make_shared<DesktopNotificationScheduler>();
}
std::shared_ptr<AdMediation> MakeDesktop(const DesktopServicesConfig& config, AdMediation*) {
    return std::make_shared<DesktopAdMediation>(config.ads);
}
std::shared_ptr<Attribution> MakeDesktop(const DesktopServicesConfig& config, Attribution*) {
    return std::make_shared<DesktopAttribution>(config.attribution);
}
std::shared_ptr<Analytics> MakeDesktop(const DesktopServicesConfig&, Analytics*) {
    return std::make_shared<DesktopAnalytics>();
}
std::shared_ptr<CrashReports> MakeDesktop(const DesktopServicesConfig&, CrashReports*) {
    return std::make_shared<DesktopCrashReports>();
}
std::shared_ptr<Support> MakeDesktop(const DesktopServicesConfig&, Support*) {
    return std::make_shared<DesktopSupport>();
}

}  // namespace platform::services::detail

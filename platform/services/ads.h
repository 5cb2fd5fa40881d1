#pragma once
// The advertisement mediation service: rewarded videos and interstitials, loaded and shown on request,
// with their progress reported as events.
//
// Events may arrive on any thread; the handler's owner brings them to its own.

#include <functional>
#include <string>
#include <variant>

#include "platform/services/scripted.h"

namespace platform::services {

// What the service tells about the ad involved.
struct AdInfo {
    std::string adNetwork;
};
// "adNetwork: " + the network's name.
std::string ToString(const AdInfo& info);

namespace ad_events {
struct RewardedVideoOpened {
    AdInfo info;
};
struct RewardedVideoClosed {
    AdInfo info;
};
struct RewardedVideoAvailable {
    AdInfo info;
};
struct RewardedVideoUnavailable {};
struct RewardedVideoRewarded {
    std::string placement;
    AdInfo info;
};
struct RewardedVideoShowFailed {
    std::string error;
    AdInfo info;
};
struct RewardedVideoLoadFailed {
    std::string error;
};
struct RewardedVideoClicked {
    std::string placement;
    AdInfo info;
};
struct InterstitialReady {
    AdInfo info;
};
struct InterstitialLoadFailed {
    std::string error;
};
struct InterstitialOpened {
    AdInfo info;
};
struct InterstitialClosed {
    AdInfo info;
};
struct InterstitialShowSucceeded {
    AdInfo info;
};
struct InterstitialShowFailed {
    std::string error;
    AdInfo info;
};
struct InterstitialClicked {
    AdInfo info;
};
}  // namespace ad_events

using AdEvent = std::variant<
    ad_events::RewardedVideoOpened, ad_events::RewardedVideoClosed, ad_events::RewardedVideoAvailable,
    ad_events::RewardedVideoUnavailable, ad_events::RewardedVideoRewarded, ad_events::RewardedVideoShowFailed,
    ad_events::RewardedVideoLoadFailed, ad_events::RewardedVideoClicked, ad_events::InterstitialReady,
    ad_events::InterstitialLoadFailed, ad_events::InterstitialOpened, ad_events::InterstitialClosed,
    ad_events::InterstitialShowSucceeded, ad_events::InterstitialShowFailed, ad_events::InterstitialClicked>;

class AdMediation {
public:
    virtual ~AdMediation() = default;
    // Every event of both ad kinds goes to `handler`; setting one again replaces it.
    virtual void SetEventHandler(std::function<void(const AdEvent&)> handler) = 0;
    virtual void SetAdaptersDebug(bool enabled) = 0;
    // Starts the service with the application key.
    virtual void Init(std::string appKey) = 0;
    virtual void LoadRewardedVideo() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;
    virtual void LoadInterstitial() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void OnApplicationPause(bool paused) = 0;
};

// The scripted stand-in. Recorded: "SetEventHandler", "SetAdaptersDebug" (flag), "Init" (key),
// "LoadRewardedVideo", "ShowRewardedVideo", "LoadInterstitial", "ShowInterstitial", "OnApplicationPause"
// (flag). Tests raise the service's events through `events`.
class ScriptedAdMediation final : public AdMediation {
public:
    CallLog calls;
    EventSource<AdEvent> events;

    void SetRewardedVideoAvailable(bool available);

    void SetEventHandler(std::function<void(const AdEvent&)> handler) override;
    void SetAdaptersDebug(bool enabled) override;
    void Init(std::string appKey) override;
    void LoadRewardedVideo() override;
    bool IsRewardedVideoAvailable() const override;
    void ShowRewardedVideo() override;
    void LoadInterstitial() override;
    void ShowInterstitial() override;
    void OnApplicationPause(bool paused) override;

private:
    mutable std::mutex mutex_;
    bool rewardedVideoAvailable_ = false;
};

}  // namespace platform::services

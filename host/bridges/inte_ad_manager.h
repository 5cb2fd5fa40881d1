#pragma once
// InteAdManager: rewarded videos and interstitials through the ad mediation service. Lua configures the
// application key, initialises, asks whether an ad is ready and asks to show one, passing functions that
// hear the ad's state words and that switch the background music off and on around a video.
//
// State words to the rewarded-video listener: "show", "hide", "rewarded", "failed", "click" (to a show
// request's callback also "unavailable" and "prev_unfinished"); to the interstitial listener: "show",
// "shown", "hide", "failed", "show_failed", "click" (to a show request's callback also "unavailable").
// Service events may arrive on any thread and reach Lua on the main thread. Failures reach Lua as state
// words; nothing is raised.

#include <memory>
#include <string>

#include "platform/core/object.h"
#include "platform/lua/reference.h"
#include "platform/reflect/registry.h"
#include "platform/services/ads.h"

class InteAdManager : public platform::Object {
public:
    // The single bridge, made on first use (the game manager makes it at start-up).
    static InteAdManager* getInstance();
    // Drops the bridge and its listeners (tests and shutdown).
    static void ReleaseInstance();

    // Subscribes to the service's events, switches adapter debugging on and, with a key, starts the
    // service and loads a rewarded video. Interstitials load on demand.
    void Init();
    // Whether a key is set.
    bool VideoInitialized() const { return !IronSourceAd.empty(); }
    int InitializedState() const { return -1; }
    void ConsentInitialize(bool allowed = true) { (void)allowed; }
    void PrepareAds();
    void PrepareIntes();
    // The service has a rewarded video and last reported it available.
    bool isAvailable();
    bool isInteAvailable() const { return InterstitialAvailablity; }
    // Shows a rewarded video when one is available ("show", music off, `successCallback()`, and
    // `state_callback` hears the video from then on); else "unavailable", and every maxTryTimes-th failure
    // in a row loads a new video. A video still on screen answers "prev_unfinished".
    void showRewardedVideo(platform::lua::Function state_callback, platform::lua::Function control_bgm,
                           platform::lua::Function successCallback = {});
    // The same for interstitials, without the music.
    void showInterstitial(platform::lua::Function state_callback,
                          platform::lua::Function successCallback = {});
    void OnApplicationPause(bool isPaused);

    bool isRewardedVideoShowing = false;
    bool RewardedVideoAvailablity = false;
    bool InterstitialAvailablity = false;  // never cleared: the service's show failure reloads instead
    // Configuration slots for scripts; the bridge does not read them.
    std::string MaxSdkKey;
    std::string MaxRewardUnit;
    std::string MaxInterstitialUnit;
    // The service's application key (set by Lua from the deployment's configuration).
    std::string IronSourceAd;

    static void Describe(platform::reflect::ClassBuilder<InteAdManager>& c);

private:
    InteAdManager() = default;
    void OnAdEvent(const platform::services::AdEvent& event);
    void VideoState(std::string_view word) const;
    void InteState(std::string_view word) const;
    void ControlMusic(bool on) const;
    // A show request that found no ad: the kind's listener is forgotten, the callback hears "unavailable",
    // and the failure that makes `tries` reach maxTryTimes loads a new ad.
    void Unavailable(platform::lua::Function& listener, const platform::lua::Function& state_callback,
                     int& tries, void (platform::services::AdMediation::*reload)());

    int tryTimes = 0;      // failed video show requests since the last reload
    int maxTryTimes = 0;   // failures that reload (written by scripts as MaxTryTimes); 0 and 1: every one
    int tryInteTimes = 0;  // failed interstitial show requests since the last reload
    platform::lua::Function m_videoStateListener;
    platform::lua::Function m_InteStateListener;
    platform::lua::Function m_control_bgm;
};

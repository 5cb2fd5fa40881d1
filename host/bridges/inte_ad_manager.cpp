/*
 * Shows rewarded videos and interstitials through the ad mediation service and reports their
 * progress to Lua as short state words. Init installs one handler that queues each service event
 * to the main thread, where OnAdEvent updates the availability and showing flags and passes a word
 * to the stored listener. The show methods read those flags: they either start the ad and keep the
 * caller's callback for later events, or hand over to Unavailable, which counts refusals and
 * reloads. Init therefore has to run before the flags can follow the service.
 */
#include "host/bridges/inte_ad_manager.h"

#include "host/bridges/bridge_support.h"
#include "host/diag/log_writer.h"
#include "platform/services/services.h"

namespace {

namespace services = platform::services;
namespace ev = platform::services::ad_events;
using Corvix::LogWriter;
using platform::reflect::Value;

// Null before getInstance() and after ReleaseInstance(). The service's handler stays installed
// after a release, so it tests this pointer for every event.
std::unique_ptr<InteAdManager> g_instance;

services::AdMediation& Ads() {
    return services::Service<services::AdMediation>();
}

// Joins the lambdas into one object with all their call operators, so std::visit picks one by
// event type. An event type that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base types from the lambdas passed in, since lambda types cannot be written by name.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void Say(const platform::lua::Function& callback, std::string_view word) {
    bridge_support::CallLua(callback, "InteAdManager state callback", Value(word));
}

}  // namespace

InteAdManager* InteAdManager::getInstance() {
    if (!g_instance) g_instance.reset(new InteAdManager());
    return g_instance.get();
}

void InteAdManager::ReleaseInstance() {
    g_instance.reset();
}

// IronSourceAd must be set before this call: when it is empty, the handler is installed but the
// service is neither initialised nor asked for a video. The handler goes in ahead of Ads().Init so
// that events raised during initialisation are received.
void InteAdManager::Init() {
    bridge_support::EnsureMainThreadQueue();
    Ads().SetEventHandler([](const services::AdEvent& event) {
        // Captured by value, because the lambda runs later, when the handler's reference may no
        // longer be valid.
        bridge_support::OnMainThread([event] {
            if (g_instance) g_instance->OnAdEvent(event);
        });
    });
    Ads().SetAdaptersDebug(true);
    if (IronSourceAd.empty()) return;
    Ads().Init(IronSourceAd);
    Ads().LoadRewardedVideo();
}

void InteAdManager::PrepareAds() {
    Ads().LoadRewardedVideo();
}

void InteAdManager::PrepareIntes() {
    Ads().LoadInterstitial();
}

// Both the service and the last availability event must agree. After a RewardedVideoUnavailable
// event this answers false even if the service says yes.
bool InteAdManager::isAvailable() {
    return Ads().IsRewardedVideoAvailable() && RewardedVideoAvailablity;
}

void InteAdManager::OnApplicationPause(bool isPaused) {
    Ads().OnApplicationPause(isPaused);
}

void InteAdManager::VideoState(std::string_view word) const {
    Say(m_videoStateListener, word);
}

void InteAdManager::InteState(std::string_view word) const {
    Say(m_InteStateListener, word);
}

void InteAdManager::ControlMusic(bool on) const {
    bridge_support::CallLua(m_control_bgm, "InteAdManager control_bgm", Value(on));
}

// Answers a show request that cannot be met, for either kind of ad; the caller passes its own
// listener, counter and load method. With maxTryTimes at 3, the first two refusals only count, and
// the third starts a reload and sets the counter back to 0. The counter moves even when there is
// no callback to inform.
void InteAdManager::Unavailable(platform::lua::Function& listener,
                                const platform::lua::Function& state_callback, int& tries,
                                void (services::AdMediation::*reload)()) {
    // The listener of the previous ad hears nothing more, and the refused callback is not stored:
    // it gets the one word "unavailable".
    listener.Release();
    if (state_callback) {
        LogWriter::LuaPrint("unavailable");
        Say(state_callback, "unavailable");
    }
    if (++tries >= maxTryTimes) {
        (Ads().*reload)();
        tries = 0;
    }
}

// successCallback runs as soon as the show has been requested; the reward itself is reported later
// as the word "rewarded". The state callback hears "show" here and again when the service reports
// the video opened, so scripts must accept the word twice.
void InteAdManager::showRewardedVideo(platform::lua::Function state_callback,
                                      platform::lua::Function control_bgm,
                                      platform::lua::Function successCallback) {
    LogWriter::LuaPrint(std::string("video start show ") + (isRewardedVideoShowing ? "True" : "False"));
    // Leaves the running video's listener, its music callback and the try counter untouched.
    if (isRewardedVideoShowing) return Say(state_callback, "prev_unfinished");
    if (isAvailable()) {
        Ads().ShowRewardedVideo();
        m_control_bgm.Release();
        // Must be stored before ControlMusic(false) below, which calls the stored function.
        m_control_bgm = std::move(control_bgm);
        LogWriter::LuaPrint("video show");
        Say(state_callback, "show");
        ControlMusic(false);
        bridge_support::CallLua(successCallback, "InteAdManager success callback");
        m_videoStateListener.Release();
        // Moved last, because Say above still needs state_callback.
        m_videoStateListener = std::move(state_callback);
        isRewardedVideoShowing = true;
        return;
    }
    Unavailable(m_videoStateListener, state_callback, tryTimes, &services::AdMediation::LoadRewardedVideo);
}

// Differs from the rewarded path: it depends on InterstitialAvailablity alone, has no check for an
// ad already showing and does not touch the music.
void InteAdManager::showInterstitial(platform::lua::Function state_callback,
                                     platform::lua::Function successCallback) {
    LogWriter::LuaPrint("interstitial start show ");
    if (InterstitialAvailablity) {
        Ads().ShowInterstitial();
        LogWriter::LuaPrint("inte show");
        Say(state_callback, "show");
        bridge_support::CallLua(successCallback, "InteAdManager success callback");
        m_InteStateListener.Release();
        m_InteStateListener = std::move(state_callback);
        return;
    }
    Unavailable(m_InteStateListener, state_callback, tryInteTimes, &services::AdMediation::LoadInterstitial);
}

// Runs on the main thread through the handler set in Init. A video that opens, rewards and closes
// in that order sends "show", "rewarded", "hide" and calls the music callback with false, true,
// true, so that callback must tolerate repeated values.
void InteAdManager::OnAdEvent(const services::AdEvent& event) {
    const auto print = [](const std::string& line) { LogWriter::LuaPrint(line); };
    std::visit(Overloaded{
                   [&](const ev::RewardedVideoOpened&) {
                       print("video show");
                       VideoState("show");
                       ControlMusic(false);
                   },
                   [&](const ev::RewardedVideoClosed&) {
                       print("video hide");
                       VideoState("hide");
                       ControlMusic(true);
                       isRewardedVideoShowing = false;
                   },
                   [&](const ev::RewardedVideoAvailable& e) {
                       print("video available change " + services::ToString(e.info));
                       // Changes the flag without telling the listener; scripts learn of it
                       // through isAvailable or the readable field.
                       RewardedVideoAvailablity = true;
                   },
                   [&](const ev::RewardedVideoUnavailable&) {
                       print("Rewarded Video Unavailable");
                       RewardedVideoAvailablity = false;
                   },
                   [&](const ev::RewardedVideoRewarded&) {
                       print("video rewarded");
                       VideoState("rewarded");
                       ControlMusic(true);
                       // Reward and close both clear the flag, so whichever comes first lets the
                       // next showRewardedVideo through.
                       isRewardedVideoShowing = false;
                   },
                   [&](const ev::RewardedVideoShowFailed& e) {
                       print("video show failed " + e.error + " at:" + e.info.adNetwork);
                       VideoState("failed");
                       isRewardedVideoShowing = false;
                   },
                   [&](const ev::RewardedVideoLoadFailed& e) {
                       print("video load failed " + e.error);
                       // The same word as for a failed show, so a script cannot tell the two
                       // apart; for interstitials they are "failed" and "show_failed".
                       VideoState("failed");
                       isRewardedVideoShowing = false;
                   },
                   [&](const ev::RewardedVideoClicked& e) {
                       print("video clicked " + e.info.adNetwork);
                       VideoState("click");
                   },
                   [&](const ev::InterstitialReady& e) {
                       print("onInteAdReadyEvent " + e.info.adNetwork);
                       InterstitialAvailablity = true;
                   },
                   [&](const ev::InterstitialLoadFailed& e) {
                       print("onInteAdLoadFailedEvent " + e.error);
                       InteState("failed");
                   },
                   [&](const ev::InterstitialOpened& e) {
                       print("onInteAdOpenedEvent " + e.info.adNetwork);
                       InteState("show");
                   },
                   [&](const ev::InterstitialClosed& e) {
                       print("onInteAdClosedEvent " + e.info.adNetwork);
                       InteState("hide");
                       // Requests the next interstitial as soon as this one is gone, as a failed
                       // show does too. A failed load starts no new load here.
                       Ads().LoadInterstitial();
                   },
                   [&](const ev::InterstitialShowSucceeded& e) {
                       print("onInteAdShowSucceededEvent " + e.info.adNetwork);
                       // Separate from the "show" sent on opening, so one interstitial can report
                       // both words.
                       InteState("shown");
                   },
                   [&](const ev::InterstitialShowFailed& e) {
                       print("onInteAdShowFailedEvent " + e.info.adNetwork + " error " + e.error);
                       InteState("show_failed");
                       Ads().LoadInterstitial();
                   },
                   [&](const ev::InterstitialClicked&) { InteState("click"); },
               },
               event);
}

void InteAdManager::Describe(platform::reflect::ClassBuilder<InteAdManager>& c) {
    using platform::reflect::Access;
    using platform::reflect::Defaults;
    // MaxTryTimes has a setter but no getter, so scripts can write it and not read it, while the
    // three state flags are read-only to them. The empty default function lets scripts leave out
    // successCallback in both show calls.
    c.Name("InteAdManager")
        .StaticMethod("getInstance", &InteAdManager::getInstance)
        .Method("Init", &InteAdManager::Init)
        .Method("VideoInitialized", &InteAdManager::VideoInitialized)
        .Method("InitializedState", &InteAdManager::InitializedState)
        .Method("ConsentInitialize", &InteAdManager::ConsentInitialize, Defaults(true))
        .Method("PrepareAds", &InteAdManager::PrepareAds)
        .Method("PrepareIntes", &InteAdManager::PrepareIntes)
        .Method("isAvailable", &InteAdManager::isAvailable)
        .Method("isInteAvailable", &InteAdManager::isInteAvailable)
        .Method("showRewardedVideo", &InteAdManager::showRewardedVideo, Defaults(platform::lua::Function()))
        .Method("showInterstitial", &InteAdManager::showInterstitial, Defaults(platform::lua::Function()))
        .Method("OnApplicationPause", &InteAdManager::OnApplicationPause)
        .Field("isRewardedVideoShowing", &InteAdManager::isRewardedVideoShowing, Access::Read)
        .Field("RewardedVideoAvailablity", &InteAdManager::RewardedVideoAvailablity, Access::Read)
        .Field("InterstitialAvailablity", &InteAdManager::InterstitialAvailablity, Access::Read)
        .Property("MaxTryTimes", nullptr, [](InteAdManager& m, int value) { m.maxTryTimes = value; })
        .Field("MaxSdkKey", &InteAdManager::MaxSdkKey)
        .Field("MaxRewardUnit", &InteAdManager::MaxRewardUnit)
        .Field("MaxInterstitialUnit", &InteAdManager::MaxInterstitialUnit)
        .Field("IronSourceAd", &InteAdManager::IronSourceAd);
}

/*
 * Stands in for an ad service by noting requests in `calls` instead of performing them. Loading or
 * showing an ad raises no event by itself: a test sends events through `events`, which takes the
 * handler given here. The availability answer is separate state, set by the test and unaffected by
 * loads and shows.
 */
#include "platform/services/ads.h"

namespace platform::services {

using reflect::Value;

std::string ToString(const AdInfo& info) {
    return "adNetwork: " + info.adNetwork;
}

void ScriptedAdMediation::SetRewardedVideoAvailable(bool available) {
    // The setter and the query take the same lock, so a test may flip the flag while another
    // thread asks for it.
    std::lock_guard lock(mutex_);
    rewardedVideoAvailable_ = available;
}

void ScriptedAdMediation::SetEventHandler(std::function<void(const AdEvent&)> handler) {
    calls.Record("SetEventHandler");
    events.SetHandler(std::move(handler));
}

void ScriptedAdMediation::SetAdaptersDebug(bool enabled) {
    calls.Record("SetAdaptersDebug", {Value(enabled)});
}

void ScriptedAdMediation::Init(std::string appKey) {
    calls.Record("Init", {Value(std::move(appKey))});
}

void ScriptedAdMediation::LoadRewardedVideo() {
    calls.Record("LoadRewardedVideo");
}

bool ScriptedAdMediation::IsRewardedVideoAvailable() const {
    std::lock_guard lock(mutex_);
    return rewardedVideoAvailable_;
}

void ScriptedAdMediation::ShowRewardedVideo() {
    calls.Record("ShowRewardedVideo");
}

void ScriptedAdMediation::LoadInterstitial() {
    calls.Record("LoadInterstitial");
}

void ScriptedAdMediation::ShowInterstitial() {
    calls.Record("ShowInterstitial");
}

void ScriptedAdMediation::OnApplicationPause(bool paused) {
    calls.Record("OnApplicationPause", {Value(paused)});
}

}  // namespace platform::services

/*
 * Drives InteAdManager from Lua against a recording ad service and compares two things: the calls
 * that reach the service and the words that the Lua callbacks hear. Requests go in as Lua chunks
 * through Run, service events go in through Raise, and the recorded words come back through Drain.
 * Drain also empties the record, so each comparison covers what happened since the one before, in
 * order. Call counts, by contrast, add up over a test unless the calls are cleared.
 */
#include <gtest/gtest.h>

#include "host/bridges/inte_ad_manager.h"
#include "tests/host/bridges/bridges_fixture.h"

namespace bridgestest {
namespace {

namespace services = platform::services;
namespace ev = platform::services::ad_events;
using platform::reflect::Value;
using services::Delivery;

// Shared by the events; its network name is what the log checks look for.
const services::AdInfo kInfo{"net-a"};

// `ads` records every state word and music switch; show requests pass its functions.
constexpr const char* kHelpers = R"lua(
ads = InteAdManager.getInstance()
function state(word) Rec('state ' .. word) end
function music(on) Rec('music ' .. tostring(on)) end
function success() Rec('success') end
)lua";

class AdsTest : public BridgesTest {
protected:
    void SetUp() override {
        // StartLua comes first because it defines Rec, which the functions in kHelpers call.
        StartLua();
        Run(kHelpers);
    }
    // Raises a service event and lets it reach Lua.
    void Raise(services::AdEvent event, Delivery delivery = Delivery::Now) {
        // Emit may deliver on another thread. Join waits until the handler has been called, and
        // the frame then runs whatever it queued for the main thread; without both steps a check
        // could come too early.
        ads->events.Emit(std::move(event), delivery);
        ads->events.Join();
        engine.Frames(1);
    }
    // A video counts as available only if the service claims one and the last availability event
    // agrees, so both are set up here.
    void InitWithKey() {
        Run("ads.IronSourceAd = 'app-key' ads:Init()");
        ads->SetRewardedVideoAvailable(true);
        Raise(ev::RewardedVideoAvailable{kInfo});
    }
    std::size_t Count(std::string_view operation) const { return ads->calls.CallsTo(operation).size(); }
};

TEST_F(AdsTest, InitSubscribesAndStartsOnlyWithAKey) {
    // With no key, Init still subscribes and sets the debug flag but makes no Init or load call.
    // Rec joins its arguments with a space, which is why two values come back as the single string
    // "false -1".
    Run("Rec(ads:VideoInitialized(), ads:InitializedState()) ads:ConsentInitialize() ads:Init()");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"false -1"}));
    EXPECT_EQ(Count("SetEventHandler"), 1u);
    EXPECT_EQ(ads->calls.CallsTo("SetAdaptersDebug")[0].args, (std::vector<Value>{Value(true)}));
    EXPECT_EQ(Count("Init"), 0u);
    EXPECT_EQ(Count("LoadRewardedVideo"), 0u);

    Run("ads.IronSourceAd = 'app-key' ads:Init() Rec(ads:VideoInitialized())");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"true"}));
    EXPECT_EQ(ads->calls.CallsTo("Init")[0].args, (std::vector<Value>{Value("app-key")}));
    EXPECT_EQ(Count("LoadRewardedVideo"), 1u);
    EXPECT_EQ(Count("LoadInterstitial"), 0u) << "interstitials load on demand";
    // The counts include earlier calls: one rewarded load came from Init and PrepareAds adds the
    // second, while the interstitial load is the first.
    Run("ads:PrepareIntes() ads:PrepareAds()");
    EXPECT_EQ(Count("LoadInterstitial"), 1u);
    EXPECT_EQ(Count("LoadRewardedVideo"), 2u);
}

TEST_F(AdsTest, ARewardedVideoPausesTheMusicAndResumesIt) {
    InitWithKey();
    Run("Rec(ads:isAvailable()) ads:showRewardedVideo(state, music, success)");
    EXPECT_EQ(Count("ShowRewardedVideo"), 1u);
    Raise(ev::RewardedVideoOpened{kInfo}, Delivery::OtherThread);
    Raise(ev::RewardedVideoClicked{"placement", kInfo});
    Raise(ev::RewardedVideoRewarded{"placement", kInfo});
    Raise(ev::RewardedVideoClosed{kInfo});
    // "state show" and "music false" each arrive twice before the click, so callbacks have to
    // tolerate repeats. The reward already turns the music on again, and closing does so once
    // more, which also covers a video closed without a reward.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"true", "state show", "music false", "success", "state show",
                                                 "music false", "state click", "state rewarded", "music true",
                                                 "state hide", "music true"}));
    Run("Rec(ads.isRewardedVideoShowing)");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"false"}));
}

TEST_F(AdsTest, ARequestWhileAVideoShowsIsRefused) {
    InitWithKey();
    Run("ads:showRewardedVideo(state, music)");
    // Drops the words of the accepted request, so that the next check sees the refusal alone.
    Drain();
    // The refused request hears one word through its own state function. Its music function stays
    // silent, and neither function replaces those of the running video.
    Run("ads:showRewardedVideo(function(w) Rec('second ' .. w) end, function() Rec('second music') end)");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"second prev_unfinished"}));
    EXPECT_EQ(Count("ShowRewardedVideo"), 1u);
    // The first request's functions still hear the video.
    Raise(ev::RewardedVideoClosed{kInfo});
    EXPECT_EQ(Drain(), (std::vector<std::string>{"state hide", "music true"}));
}

TEST_F(AdsTest, VideoFailuresAndAvailability) {
    InitWithKey();
    const struct {
        const char* name;
        services::AdEvent failure;
    } cases[] = {
        {"show failed", ev::RewardedVideoShowFailed{"expired", kInfo}},
        {"load failed", ev::RewardedVideoLoadFailed{"no fill"}},
    };
    // Both failures must clear the showing flag. If the first did not, the second round's request
    // would be refused with "prev_unfinished" and its failure would prove nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run("ads:showRewardedVideo(state, music)");
        Drain();
        Raise(c.failure);
        Run("Rec(ads.isRewardedVideoShowing)");
        EXPECT_EQ(Drain(), (std::vector<std::string>{"state failed", "false"}));
    }
    EXPECT_NE(LogFileText().find("video show failed expired at:net-a"), std::string::npos);

    // Unavailable once the service says so, even while it still claims a video; available again after.
    Raise(ev::RewardedVideoUnavailable{});
    Run("Rec(ads:isAvailable())");
    Raise(ev::RewardedVideoAvailable{kInfo});
    // The reverse situation: the last event says available, but the service itself denies having a
    // video. That also has to give false.
    ads->SetRewardedVideoAvailable(false);
    Run("Rec(ads:isAvailable())");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"false", "false"}));
    EXPECT_NE(LogFileText().find("video available change adNetwork: net-a"), std::string::npos);
}

TEST_F(AdsTest, FailedRequestsReloadAfterMaxTryTimes) {
    const struct {
        int maxTryTimes;
        // Running totals, not reloads per step. With a limit of 3, failures 1 and 2 load nothing,
        // the third loads once and starts the count over, and the sixth loads again, giving 0, 0,
        // 1, 1, 1, 2. Limits 0 and 1 both reload on every failure.
        std::vector<std::size_t> reloadsAfterEachFailure;
    } cases[] = {
        {0, {1, 2, 3}},
        {1, {1, 2, 3}},
        {3, {0, 0, 1, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxTryTimes);
        // Releasing the instance drops its failure counts. The Lua global `ads` still refers to
        // the old one, so kHelpers has to run again to fetch the new instance.
        InteAdManager::ReleaseInstance();
        ads->calls.Clear();
        Run(kHelpers);
        Run("ads.MaxTryTimes = " + std::to_string(c.maxTryTimes));
        for (std::size_t i = 0; i < c.reloadsAfterEachFailure.size(); ++i) {
            // Video and interstitial failures are counted apart. With one shared count, a limit of
            // 3 would be reached in the second round, not the third.
            Run("ads:showRewardedVideo(state, music)");
            Run("ads:showInterstitial(state)");
            EXPECT_EQ(Count("LoadRewardedVideo"), c.reloadsAfterEachFailure[i]) << "video failure " << i + 1;
            EXPECT_EQ(Count("LoadInterstitial"), c.reloadsAfterEachFailure[i])
                << "interstitial failure " << i + 1;
        }
        const auto words = Drain();
        // Each round fails one video and one interstitial, and each failure reports one word.
        ASSERT_EQ(words.size(), 2 * c.reloadsAfterEachFailure.size());
        EXPECT_EQ(words[0], "state unavailable");
    }
    // Without a callback nothing is called, and the failure still counts.
    Run("ads:showRewardedVideo(nil, nil)");
    EXPECT_TRUE(Drain().empty());
}

TEST_F(AdsTest, InterstitialEventPaths) {
    // No key is set here; Init still subscribes, which is enough for the events below to arrive.
    Run("ads:Init() ads:showInterstitial(state)");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"state unavailable"}));
    Raise(ev::InterstitialReady{kInfo});
    Run("Rec(ads:isInteAvailable()) ads:showInterstitial(state, success)");
    EXPECT_EQ(Count("ShowInterstitial"), 1u);
    // Taken after the earlier requests, so that only loads caused by the events below are
    // measured: one by the time the ad has closed, and one more after the failed show.
    const auto loadsBefore = Count("LoadInterstitial");
    Raise(ev::InterstitialOpened{kInfo});
    Raise(ev::InterstitialShowSucceeded{kInfo});
    Raise(ev::InterstitialClicked{kInfo});
    Raise(ev::InterstitialClosed{kInfo});
    EXPECT_EQ(Count("LoadInterstitial"), loadsBefore + 1) << "the next one loads by itself";
    Raise(ev::InterstitialShowFailed{"expired", kInfo});
    EXPECT_EQ(Count("LoadInterstitial"), loadsBefore + 2);
    Raise(ev::InterstitialLoadFailed{"no fill"});
    // An interstitial tells a failed show ("show_failed") from a failed load ("failed"), whereas a
    // rewarded video reports "failed" for both.
    EXPECT_EQ(Drain(),
              (std::vector<std::string>{"true", "state show", "success", "state show", "state shown",
                                        "state click", "state hide", "state show_failed", "state failed"}));
    // Never cleared: the next request goes to the service again.
    Run("ads:showInterstitial(state)");
    EXPECT_EQ(Count("ShowInterstitial"), 2u);
    EXPECT_NE(LogFileText().find("onInteAdShowFailedEvent net-a error expired"), std::string::npos);
}

TEST_F(AdsTest, PauseIsForwarded) {
    Run("ads:OnApplicationPause(true) ads:OnApplicationPause(false)");
    const auto calls = ads->calls.CallsTo("OnApplicationPause");
    // Stops the test before the indexing below if a call is missing.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<Value>{Value(true)}));
    EXPECT_EQ(calls[1].args, (std::vector<Value>{Value(false)}));
}

}  // namespace
}  // namespace bridgestest

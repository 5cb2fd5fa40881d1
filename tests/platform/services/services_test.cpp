#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/temp_dir.h"

namespace platform::services {
namespace {

using reflect::Value;

TEST(ScriptedAnswers, NowLaterAndFromAnotherThread) {
    Replies<int> replies;
    std::vector<std::pair<int, std::thread::id>> got;
    std::mutex mutex;
    // One of the answers runs on another thread, so the push is locked and the thread id is stored
    // with the value. The checks further down read the vector without the lock, which is sound
    // only because Join has already run.
    const auto callback = [&](int value) {
        std::lock_guard lock(mutex);
        got.emplace_back(value, std::this_thread::get_id());
    };
    // Scripted answers are used up in the order they were queued: 1 goes to the first Take and 2
    // to the second.
    replies.Next(1);
    replies.Next(2, Delivery::OtherThread);
    replies.Take(callback);  // answered inside the call
    ASSERT_EQ(got.size(), 1u);
    replies.Take(callback);  // answered from a new thread
    // Waits for the delivering thread. Without it the third answer could land before the second,
    // and the reads of the vector below would race with the push.
    replies.Join();
    replies.Take(callback);  // nothing scripted: held
    EXPECT_EQ(replies.Held(), 1u);
    // Complete hands its value to the held callback and returns whether there was one. The
    // callback runs on the completing thread, so the third entry carries this thread's id.
    EXPECT_TRUE(replies.Complete(3));
    EXPECT_FALSE(replies.Complete(4)) << "nothing held any more";
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::pair(1, std::this_thread::get_id()));
    EXPECT_EQ(got[1].first, 2);
    EXPECT_NE(got[1].second, std::this_thread::get_id());
    EXPECT_EQ(got[2], std::pair(3, std::this_thread::get_id()));

    EventSource<std::string> events;
    // An event emitted with no handler is reported as undelivered and is not kept for later: the
    // list at the end holds just "a" and "b".
    EXPECT_FALSE(events.Emit("dropped"));
    std::vector<std::string> heard;
    events.SetHandler([&](const std::string& e) { heard.push_back(e); });
    EXPECT_TRUE(events.Emit("a"));
    EXPECT_TRUE(events.Emit("b", Delivery::OtherThread));
    // The handler appends without a lock, so the thread delivering "b" has to finish before the
    // list is read.
    events.Join();
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
}

TEST(ScriptedStandIns, RecordEveryCallWithItsArguments) {
    ScriptedSocialLogin social;
    // An absent optional is recorded as an empty Value, so later arguments keep their positions.
    // The callback is not among the recorded arguments.
    social.AppRequest("msg", std::nullopt, "title", nullptr);
    social.LogAppEvent("e", std::nullopt, Dictionary{{"k", Value(1)}});
    EXPECT_EQ(
        social.calls.Calls(),
        (std::vector<Call>{{"AppRequest", {Value("msg"), Value(), Value("title")}},
                           {"LogAppEvent", {Value("e"), Value(), Value(Dictionary{{"k", Value(1)}})}}}));
    // No answer was scripted, so the request is held, even though its callback is null.
    EXPECT_EQ(social.appRequests.Held(), 1u);

    ScriptedAnalytics analytics;
    EXPECT_EQ(
        analytics.LogEvent("win", {{"score", 2.5}, {"level", std::int64_t(3)}, {"name", std::string("a")}}),
        std::nullopt);
    // Event parameters are recorded as a list of name and value pairs, not as a dictionary, so the
    // comparison also covers their order.
    EXPECT_EQ(analytics.calls.Calls()[0].args[1],
              Value(Value::List{Value(Value::List{Value("score"), Value(2.5)}),
                                Value(Value::List{Value("level"), Value(3)}),
                                Value(Value::List{Value("name"), Value("a")})}));
    // A failure is set by method name, and its text becomes the call's return value. Setting
    // nullopt brings back the successful answer, which is nullopt too.
    analytics.SetFailure("LogEvent", "quota");
    EXPECT_EQ(analytics.LogEvent("win"), "quota");
    analytics.SetFailure("LogEvent", std::nullopt);
    EXPECT_EQ(analytics.LogEvent("win"), std::nullopt);

    // Text that is not JSON leaves the dictionary unset instead of giving an empty one.
    EXPECT_EQ(GraphAnswer("<html>").dictionary, std::nullopt);
    EXPECT_EQ(GraphAnswer(R"({"a":[1,"x"]})").dictionary,
              (Dictionary{{"a", Value(Value::List{Value(1), Value("x")})}}));
}

class DesktopServices : public ::testing::Test {
protected:
    // Loaded settings and installed services outlive a test body, so without this reset they would
    // leak into the next test.
    void TearDown() override { ResetServices(); }
    Corvix::test::TempDir dir;
};

TEST_F(DesktopServices, AnOfflinePlayerWithPagedFriends) {
    // The loader returns an error message, so nullopt means success.
    ASSERT_EQ(LoadDesktopServices(dir.Write("services.json", R"({
        "social": {"userId": "p1", "name": "Ann", "friends": [{"id": "1", "name": "Bo"}, {"id": "2", "name": "Cy"},
                                                             {"id": "3", "name": "Di"}]}})")),
              std::nullopt);
    SocialLogin& social = Service<SocialLogin>();
    // The file describes the player but does not log them in; that takes the login call below.
    EXPECT_FALSE(social.IsLoggedIn());
    std::optional<LoginResult> login;
    social.LogInWithReadPermissions({"public_profile"}, [&](std::optional<LoginResult> r) { login = r; });
    // The callback has already run when the login call returns, so no frame or wait is needed.
    ASSERT_TRUE(login);
    EXPECT_EQ(social.CurrentAccessToken()->userId, "p1");

    std::vector<std::optional<GraphResult>> answers;
    const auto keep = [&](std::optional<GraphResult> r) { answers.push_back(std::move(r)); };
    social.GraphGet("/me?fields=id,name", keep);
    // Three friends with a limit of 2 give a first page of two entries plus a "paging" key. The
    // request with after=2 returns the remaining one without that key, which is how a caller knows
    // to stop.
    social.GraphGet("/me/friends?fields=installed,id,name&limit=2", keep);
    social.GraphGet("/me/friends?fields=installed,id,name&limit=2&after=2", keep);
    social.GraphGet("/elsewhere", keep);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0]->dictionary, (Dictionary{{"id", Value("p1")}, {"name", Value("Ann")}}));
    const Dictionary& first = *answers[1]->dictionary;
    EXPECT_EQ(first.Find("data")->As<Value::List>()->size(), 2u);
    ASSERT_NE(first.Find("paging"), nullptr);
    const Dictionary& last = *answers[2]->dictionary;
    EXPECT_EQ(last.Find("data")->As<Value::List>()->size(), 1u);
    EXPECT_EQ(last.Find("paging"), nullptr);
    // An unsupported path still answers with a result; the failure is in its error text.
    EXPECT_FALSE(answers[3]->error.empty());
}

TEST_F(DesktopServices, BadFilesChangeNothingAndInstalledServicesStay) {
    // The error column is a fragment that the message must contain. 1e999 overflows a double and
    // is refused as "not JSON" rather than read as infinity.
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"not JSON", "{", "not JSON"},
        {"number beyond a double", R"({"ads": {"rewardedVideo": 1e999}})", "not JSON"},
        {"unknown section", R"({"socials": {}})", "unknown key socials"},
        {"unknown key", R"({"ads": {"banner": true}})", "unknown key ads.banner"},
        {"wrong type", R"({"ads": {"rewardedVideo": "yes"}})", "ads.rewardedVideo has the wrong type"},
        {"bad friend", R"({"social": {"friends": [{"id": 1}]}})", "social.friends"},
        {"unknown status", R"({"messaging": {"dependencies": "Maybe"}})", "Maybe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = LoadDesktopServices(dir.Write("bad.json", c.text));
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        // The message also names the file.
        EXPECT_NE(error->find("bad.json"), std::string::npos);
    }
    EXPECT_TRUE(LoadDesktopServices(dir.Path() / "missing.json"));

    auto scripted = std::make_shared<ScriptedAdMediation>();
    // Installed before the load, to show that loading updates the desktop service behind it
    // without displacing it. Installing null then uncovers the desktop service, which already has
    // rewardedVideo set to false.
    Install<AdMediation>(scripted);
    ASSERT_EQ(LoadDesktopServices(dir.Write("ads.json", R"({"ads": {"rewardedVideo": false}})")),
              std::nullopt);
    EXPECT_EQ(&Service<AdMediation>(), scripted.get()) << "an installed service stays";
    Install<AdMediation>(nullptr);
    EXPECT_FALSE(Service<AdMediation>().IsRewardedVideoAvailable()) << "the desktop one has the new settings";
}

TEST_F(DesktopServices, AdsAndMessagingAnswerAtOnce) {
    std::vector<std::size_t> kinds;
    AdMediation& ads = Service<AdMediation>();
    // Only the variant index is kept, so the order of event kinds can be compared without
    // comparing their contents.
    ads.SetEventHandler([&](const AdEvent& e) { kinds.push_back(e.index()); });
    ads.ShowRewardedVideo();
    ads.LoadInterstitial();
    const std::vector<std::size_t> expected{AdEvent(ad_events::RewardedVideoOpened{}).index(),
                                            AdEvent(ad_events::RewardedVideoRewarded{}).index(),
                                            AdEvent(ad_events::RewardedVideoClosed{}).index(),
                                            AdEvent(ad_events::InterstitialReady{}).index()};
    EXPECT_EQ(kinds, expected);

    auto request = Service<Messaging>().GetToken();
    // The token request is already complete when returned, so Result can be read without stepping
    // frames.
    EXPECT_TRUE(request->IsCompleted());
    EXPECT_FALSE(request->Result().empty());
}

TEST(NativeArguments, FollowTheSchedulersOrder) {
    LocalNotificationRequest r;
    r.id = 3;
    r.delayMs = 10;
    r.intervalMs = 20;
    r.title = "t";
    r.message = "m";
    r.ticker = "m";
    r.actions = {{"ok", "OK", "icon", true, "Obj", "Op"}};
    const auto once = NativeArguments(r, false);
    const auto repeating = NativeArguments(r, true);
    // The repeating form has one extra argument, the interval, at index 2. Arguments after it move
    // up by one.
    EXPECT_EQ(once.size() + 1, repeating.size());
    EXPECT_EQ(repeating[2], Value(std::int64_t(20)));
    // The actions come last, as a list of lists, with the six fields of an action in declaration
    // order.
    EXPECT_EQ(once.back(), Value(Value::List{Value(Value::List{Value("ok"), Value("OK"), Value("icon"),
                                                               Value(true), Value("Obj"), Value("Op")})}));
}

}  // namespace
}  // namespace platform::services

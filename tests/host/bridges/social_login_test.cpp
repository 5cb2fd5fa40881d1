/*
 * Exercises the Facebook bridge from Lua against scripted social and analytics services: login,
 * profile, paged friends, sharing, app requests and events. A test queues the service's answer,
 * runs a Lua snippet, advances frames and compares the text recorded by the Lua listener or
 * callback, then often inspects the arguments the service received. Answers reach Lua on the main
 * thread during a frame, so draining before a frame should give nothing unless the bridge answers
 * at once. Tests replace the default listener when they need less, or something computed, from the
 * result table.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/bridges/facebook_util.h"
#include "host/bridges/remote_notifications.h"
#include "tests/host/bridges/bridges_fixture.h"

namespace bridgestest {
namespace {

namespace services = platform::services;
using platform::LogType;
using platform::reflect::Value;
using services::Delivery;

// Rec writes a table as {key=value,...}, and the expected texts below list the keys in
// alphabetical order. The global `fb` stays available to later snippets of the same test.
constexpr const char* kListen = R"lua(
fb = FacebookUtil.Instance()
fb:RegisterRcvListener(function(event, t) Rec(event, t) end)
)lua";

class SocialLoginTest : public BridgesTest {
protected:
    void SetUp() override {
        StartLua();
        Run(kListen);
    }
    // Puts the service in the state after a login by user 42, without queueing any answer. The
    // user_friends permission is left out, and the token text is distinctive so that it can be
    // searched for in the log.
    void Initialised() {
        social->SetInitialized(true);
        social->SetAccessToken(services::AccessToken{"secret-token", "42", {"public_profile"}});
    }
    // The friends page `from`..`from+count` of `total` friends, with a cursor to the next one.
    static std::string FriendsPage(int from, int count, int total) {
        std::string data;
        for (int i = from; i < from + count; ++i)
            data += (data.empty() ? "" : ",") + std::string(R"({"installed":true,"id":")") +
                    std::to_string(i) + R"(","name":"F)" + std::to_string(i) + R"("})";
        std::string page = R"({"data":[)" + data + "]";
        // Only a page with friends left after it gets a cursor. For 120 friends, page (0, 50) ends
        // with cursor "c50", while page (100, 20) reaches 120 and has no paging object, which ends
        // the request.
        if (from + count < total)
            page += R"(,"paging":{"cursors":{"after":"c)" + std::to_string(from + count) +
                    R"("},"next":"https://graph.example/next"})";
        return page + "}";
    }
};

// Calling Login too early starts the initialisation and reports "inited"; the login itself is not
// carried out afterwards, so the script has to call Login again.
TEST_F(SocialLoginTest, LoginBeforeInitialisationOnlyInitialises) {
    social->inits.Next(true);
    Run("fb:Login()");
    engine.Frames(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"inited {status=Success}"}));
    EXPECT_TRUE(social->calls.CallsTo("LogInWithReadPermissions").empty());
    EXPECT_EQ(social->calls.CallsTo("SetAdvertiserTrackingEnabled").size(), 1u);

    // Initialised now: InitSDK answers at once, a failed initialisation answers "Failed".
    Run("fb:InitSDK()");
    // No frame runs before this Drain, which is what proves the immediate answer.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"inited {status=Success}"}));
    // Without going back to uninitialised, InitSDK would again answer at once and never use the
    // queued failure.
    social->SetInitialized(false);
    social->inits.Next(false);
    Run("fb:InitSDK()");
    engine.Frames(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"inited {status=Failed}"}));
}

TEST_F(SocialLoginTest, LoginOutcomesReachTheListenerAndTheLogNeverShowsTheToken) {
    Initialised();
    const std::string raw = R"({"access_token":"secret-token","user_id":"42"})";
    const struct {
        const char* name;
        std::optional<services::LoginResult> result;
        // Null marks the rows where the raw result is handed over instead of a status table. A
        // cancelled login is one of them: it gets no status of its own, so the script has to read
        // the cancellation from the raw text.
        const char* expected;
    } cases[] = {
        {"no result", std::nullopt, "login {result=,status=Null}"},
        {"error", services::LoginResult{"network down", false, raw},
         "login {result=network down,status=Error}"},
        {"cancelled", services::LoginResult{"", true, raw}, nullptr},
        {"empty", services::LoginResult{"", false, ""}, "login {result=,status=Empty}"},
        {"success", services::LoginResult{"", false, raw}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        social->logins.Next(c.result);
        Run("fb:Login()");
        engine.Frames(1);
        const auto records = Drain();
        // Exactly one record is required for each login, and the index below needs it to exist.
        ASSERT_EQ(records.size(), 1u);
        if (c.expected) {
            EXPECT_EQ(records[0], c.expected);
        } else {
            // Lua gets the raw result, token and all.
            EXPECT_NE(records[0].find("secret-token"), std::string::npos) << records[0];
        }
    }
    EXPECT_EQ(social->calls.CallsTo("LogInWithReadPermissions")[0].args,
              (std::vector<Value>{Value(Value::List{Value("public_profile")})}));
    const std::string logged = AllLogText();
    // A success is logged with its raw text replaced by a redaction mark, whereas an error message
    // is logged in full.
    EXPECT_NE(logged.find("FB HandleResultSuccess||<redacted, "), std::string::npos) << logged;
    EXPECT_NE(logged.find("FB HandleResultError||network down"), std::string::npos);
    EXPECT_EQ(logged.find("secret-token"), std::string::npos) << logged;
}

TEST_F(SocialLoginTest, AnswersFromAnotherThreadReachLuaOnlyOnTheMainThread) {
    Initialised();
    social->logins.Next(std::nullopt, Delivery::OtherThread);
    // Records just the event name, since this test is about when the answer arrives and not about
    // its content.
    Run("fb:RegisterRcvListener(function(event, t) Rec(event) end)");
    Run("fb:Login()");
    social->logins.Join();  // the service has answered on its own thread
    EXPECT_TRUE(Drain().empty()) << "nothing reaches Lua before the main thread's next frame";
    engine.Frames(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"login"}));

    // A held answer completed later from a worker while frames run.
    Run("fb:GetProfile('name')");
    // No answer was queued for this query, so the service holds it until Complete is called.
    ASSERT_EQ(social->graph.Held(), 1u);
    std::thread worker([&] { social->graph.Complete(services::GraphAnswer(R"({"name":"Ann"})")); });
    std::vector<std::string> seen;
    // Drain empties the record list, so whatever a poll finds has to be saved in `seen` or it
    // would be lost to the check below.
    const bool arrived = RunUntil([&] {
        for (auto& r : Drain()) seen.push_back(r);
        return !seen.empty();
    });
    // Joined before the assertion that may return early: destroying a std::thread that is still
    // joinable terminates the process.
    worker.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(seen, (std::vector<std::string>{"getname"}));
}

TEST_F(SocialLoginTest, TokenAndPermissionGetters) {
    // Without a token the text getters answer an empty string and log a line, and the two
    // yes-or-no getters answer false.
    Run("Rec(fb:GetAceessToken() == '', fb:GetUserId() == '', fb:IsLogined(), fb:hasUserFriendPermission())");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"true true false false"}));
    EXPECT_EQ(log.Count(LogType::Log, "GetAceessToken Null"), 1);
    EXPECT_EQ(log.Count(LogType::Log, "GetUserId Null"), 1);

    social->SetAccessToken(services::AccessToken{"t", "42", {"public_profile", "user_friends"}});
    Run("Rec(fb:GetAceessToken(), fb:GetUserId(), fb:IsLogined(), fb:hasUserFriendPermission())");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"t 42 true true"}));
    // The first call ends the login, so the second finds nobody logged in and does not reach the
    // service.
    Run("fb:Logout() fb:Logout()");
    EXPECT_EQ(social->calls.CallsTo("LogOut").size(), 1u) << "only a logged-in player is logged out";
}

TEST_F(SocialLoginTest, ProfileAnswers) {
    const struct {
        const char* name;
        // Profile fields are turned into text, so the number 42 becomes "42" and true becomes
        // "True". If no result comes at all, the listener still gets the event, with an empty
        // table and no status.
        std::optional<services::GraphResult> answer;
        const char* expected;
    } cases[] = {
        {"fields as text", services::GraphAnswer(R"({"id":42,"name":"Ann","verified":true})"),
         "getname {id=42,name=Ann,status=Success,verified=True}"},
        {"error", services::GraphResult{"bad token", "", std::nullopt},
         "getname {reason=bad token,status=Error}"},
        {"no answer", std::nullopt, "getname {}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        social->graph.Next(c.answer);
        Run("fb:GetProfile('id,name')");
        engine.Frames(1);
        EXPECT_EQ(Drain(), (std::vector<std::string>{c.expected}));
    }
    EXPECT_EQ(Text(social->calls.CallsTo("GraphGet")[0].args[0]), "/me?fields=id,name");
}

TEST_F(SocialLoginTest, FriendsArriveInPagesAndAreDeliveredOnce) {
    // Queues pages of 50, 50 and 20 friends, used in this order by the successive queries.
    for (int from : {0, 50, 100})
        social->graph.Next(services::GraphAnswer(FriendsPage(from, from == 100 ? 20 : 50, 120)));
    // `data` is keyed by friend id as text, so the entries are counted with pairs. Looking up
    // '119', the very last friend, shows that the final page was merged in.
    Run("fb:RegisterRcvListener(function(event, t) local n = 0 for _ in pairs(t.data) do n = n + 1 end "
        "Rec(event, t.status, n, t.data['119']) end)");
    Run("fb:GetInstalledFriend('')");
    // Each following page is requested after the previous answer has been handled, so three pages
    // need more than one frame.
    engine.Frames(5);
    // A single record: the first two pages do not call the listener by themselves.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"getInstalledFriends Success 120 F119"}));
    const auto queries = social->calls.CallsTo("GraphGet");
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(Text(queries[0].args[0]), "/me/friends?fields=installed,id,name&limit=50");
    // The cursor "c50" from the first page is appended to the otherwise unchanged query.
    EXPECT_EQ(Text(queries[1].args[0]), "/me/friends?fields=installed,id,name&limit=50&after=c50");
    EXPECT_EQ(FacebookUtil::Instance()->installedFacebookFriends.size(), 120u);

    // A fresh request starts over; an empty first page is a success without friends.
    social->graph.Next(services::GraphAnswer(R"({"data":[]})"));
    Run("fb:RegisterRcvListener(function(event, t) Rec(event, t) end)");
    Run("fb:GetInstalledFriend('')");
    engine.Frames(1);
    // The empty `data` shows that the 120 friends of the earlier request are not carried over.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"getInstalledFriends {data={},status=Success}"}));
}

TEST_F(SocialLoginTest, FriendsAnswersThatEndTheRequest) {
    const struct {
        const char* name;
        std::optional<services::GraphResult> answer;
        // The status tells the script what went wrong: "Error" when the service failed or sent
        // nothing, the answer's own error text when it has one, "emptyData" when there is no
        // usable list, and "Eception", spelled like this, when the content cannot be parsed. In
        // the "error text" row the error wins although a valid list came with it.
        const char* status;
    } cases[] = {
        {"no answer", std::nullopt, "Error"},
        {"error text", services::GraphResult{"timeout", R"({"data":[]})", std::nullopt}, "Error"},
        {"empty raw result", services::GraphResult{"", "", std::nullopt}, "Error"},
        {"error in the answer", services::GraphAnswer(R"({"error":"rate limited"})"), "rate limited"},
        {"missing data", services::GraphAnswer(R"({"summary":{}})"), "emptyData"},
        {"data that is no list", services::GraphAnswer(R"({"data":"none"})"), "emptyData"},
        {"not JSON", services::GraphAnswer("<html>oops</html>"), "Eception"},
        {"entry without a name", services::GraphAnswer(R"({"data":[{"id":"1"}]})"), "Eception"},
        {"entry that is no object", services::GraphAnswer(R"({"data":[7]})"), "Eception"},
        {"next page without a cursor",
         services::GraphAnswer(R"({"data":[{"id":"1","name":"A"}],"paging":{"next":"x"}})"), "Eception"},
        {"paging that is no object", services::GraphAnswer(R"({"data":[{"id":"1","name":"A"}],"paging":3})"),
         "Eception"},
    };
    // The last value tells whether `data` is present. It has to be false even in the paging rows,
    // where one valid friend was read before the fault: a failed request delivers no partial list.
    Run("fb:RegisterRcvListener(function(event, t) Rec(event, t.status, t.data ~= nil) end)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        social->graph.Next(c.answer);
        Run("fb:GetInstalledFriend('')");
        engine.Frames(1);
        EXPECT_EQ(Drain(),
                  (std::vector<std::string>{std::string("getInstalledFriends ") + c.status + " false"}));
    }
}

TEST_F(SocialLoginTest, TheCursorIsEscapedAndPagingIsBounded) {
    // The cursor contains characters with a meaning in a URL. Inserted as it stands, "&limit=5000"
    // would become a second limit parameter and "#" would cut the query off.
    const std::string hostile =
        R"({"data":[{"id":"1","name":"A"}],"paging":{"next":"x","cursors":{"after":"a&limit=5000 #"}}})";
    social->graph.Next(services::GraphAnswer(hostile));
    // Every queued page points to a next one, and more pages are queued than the limit allows, so
    // the request can end only because of the limit and not for lack of answers. Ids start at 2
    // because the first page already uses 1; a repeated id would upset the friend count below.
    for (int i = 0; i < FacebookUtil::kMaxFriendPages + 5; ++i) {
        const std::string page = R"({"data":[{"id":")" + std::to_string(i + 2) +
                                 R"(","name":"B"}],"paging":{"next":"x","cursors":{"after":"more"}}})";
        social->graph.Next(services::GraphAnswer(page));
    }
    Run("fb:RegisterRcvListener(function(event, t) local n = 0 for _ in pairs(t.data) do n = n + 1 end "
        "Rec(event, t.status, n) end)");
    Run("fb:GetInstalledFriend('')");
    // The number of frames depends on the page limit, so frames run until the listener has been
    // called. Reaching the limit still delivers the friends collected so far.
    ASSERT_TRUE(RunUntil([&] { return !Drain().empty(); }));
    const auto queries = social->calls.CallsTo("GraphGet");
    ASSERT_EQ(queries.size(), std::size_t(FacebookUtil::kMaxFriendPages));
    // Escaped, "&" becomes %26, "=" becomes %3D, the space %20 and "#" %23, so the whole cursor
    // remains one parameter value.
    EXPECT_EQ(Text(queries[1].args[0]),
              "/me/friends?fields=installed,id,name&limit=50&after=a%26limit%3D5000%20%23");
    // One friend per page with distinct ids, so the number of friends equals the number of pages
    // fetched.
    EXPECT_EQ(FacebookUtil::Instance()->installedFacebookFriends.size(),
              std::size_t(FacebookUtil::kMaxFriendPages));
    EXPECT_EQ(log.Count(LogType::Warning, "stopped after"), 1);
}

TEST_F(SocialLoginTest, SharingCallsBackUnlessCancelled) {
    const struct {
        bool cancelled;
        // Share stays silent on cancellation, while Share_callback_contain_cancel calls back
        // either way; hence just "contain" in the cancelled row.
        const char* expected;
    } cases[] = {{false, "plain contain"}, {true, "contain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelled);
        // Two answers are queued, one for each of the two share calls in the snippet.
        social->shares.Next({"", c.cancelled});
        social->shares.Next({"", c.cancelled});
        // The callbacks run in a later frame, after this snippet has ended. The table is therefore
        // also stored in the global `Later`, through which the next snippet can read it.
        Run("local done = {} "
            "fb:Share('https://game.example/s', function() done[#done + 1] = 'plain' end) "
            "fb:Share_callback_contain_cancel('https://game.example/s', function() done[#done + 1] = "
            "'contain' end) "
            "Later = done");
        engine.Frames(1);
        Run("Rec(table.concat(Later, ' '))");
        EXPECT_EQ(Drain(), (std::vector<std::string>{c.expected}));
    }
    social->shares.Next({});
    Run("fb:Share('https://game.example/s')");  // no callback: nothing to call
    engine.Frames(1);
    EXPECT_EQ(Text(social->calls.CallsTo("ShareLink")[0].args[0]), "https://game.example/s");
}

TEST_F(SocialLoginTest, AppRequestResults) {
    const struct {
        const char* name;
        const char* call;
        services::AppRequestResult result;
        // `data` joins the request id and the recipients, as in "r1#7,8". The two calls differ
        // when there is no request id: inviteDlg treats that as a failure, while appRequest
        // reports ok=true and leaves `data` out. An error makes an invite fail even if an id is
        // present.
        const char* expected;
    } cases[] = {
        {"invite closed without sending", "inviteDlg", {"", true, "", {}}, "{ok=false}"},
        {"invite error", "inviteDlg", {"no network", false, "r1", {"7"}}, "{ok=false}"},
        {"invite without request id", "inviteDlg", {"", false, "", {"7"}}, "{ok=false}"},
        {"invite sent", "inviteDlg", {"", false, "r1", {"7", "8"}}, "{data=r1#7,8,ok=true}"},
        {"request cancelled", "appRequest", {"", true, "r2", {"1"}}, "{ok=false}"},
        {"request without id", "appRequest", {"", false, "", {"1"}}, "{ok=true}"},
        {"request sent", "appRequest", {"", false, "r2", {"1", "2"}}, "{data=r2#1,2,ok=true}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        social->appRequests.Next(c.result);
        if (std::string(c.call) == "inviteDlg")
            Run("fb:inviteDlg('Join', 'Play with me', function(t) Rec(t) end)");
        else
            Run("fb:appRequest('1,2', 'Join', 'Play with me', function(t) Rec(t) end)");
        engine.Frames(1);
        EXPECT_EQ(Drain(), (std::vector<std::string>{c.expected}));
    }
    const auto calls = social->calls.CallsTo("AppRequest");
    // Scripts pass 'Join' before 'Play with me', but the service receives them the other way round
    // with the recipients between. An invite names no recipients, so that argument is null.
    EXPECT_EQ(calls[0].args, (std::vector<Value>{Value("Play with me"), Value(), Value("Join")}));
    // Index 4 is the first appRequest row, after four invites, so reordering the table breaks this
    // check. The text '1,2' is split into a list of two ids.
    EXPECT_EQ(calls[4].args[1], Value(Value::List{Value("1"), Value("2")}));
}

TEST_F(SocialLoginTest, AppEventsOnlyOnceInitialised) {
    // Before initialisation events are dropped, not kept for later: the checks further down read
    // index 0 and find the events sent after it.
    Run("FacebookUtil.LogEvent('level_up', {level = 3})");
    Run("FacebookUtil.LogPurchase('USD', 4.99)");
    EXPECT_TRUE(social->calls.CallsTo("LogAppEvent").empty());
    EXPECT_TRUE(social->calls.CallsTo("LogPurchase").empty());
    // The purchase warning is written even when the event is dropped, and its state text tells the
    // two situations apart.
    EXPECT_EQ(log.Count(LogType::Warning, "LogPurchase USD, 4.99, state : none"), 1);

    social->SetInitialized(true);
    Run("FacebookUtil.LogEvent('level_up', {level = 3}, 2.5)");
    Run("FacebookUtil.LogPurchase('USD', 4.99, {item = 'coins'})");
    // The optional third script argument becomes the second service argument, ahead of the
    // parameters.
    EXPECT_EQ(social->calls.CallsTo("LogAppEvent")[0].args,
              (std::vector<Value>{Value("level_up"), Value(2.5f), Value(Value::Map{{"level", Value(3)}})}));
    // The amount reaches the service as a 32-bit float. 4.99 has no exact binary form, so
    // comparing with a double would not match. Amount and currency also change places compared
    // with the script call.
    EXPECT_EQ(social->calls.CallsTo("LogPurchase")[0].args,
              (std::vector<Value>{Value(4.99f), Value("USD"), Value(Value::Map{{"item", Value("coins")}})}));
    EXPECT_EQ(log.Count(LogType::Warning, "LogPurchase USD, 4.99, state : inited"), 1);
}

TEST_F(SocialLoginTest, AnalyticsEvents) {
    // Silently skipped while the analytics service is not set up.
    Run("FacebookUtil.LogGAEvent('open') FacebookUtil.LogGAEvent('win', {score = 5}) "
        "FacebookUtil.LogGAPurchaseEvent('coins', 'USD', 1.5)");
    EXPECT_TRUE(analytics->calls.Calls().empty());
    // An event skipped on purpose leaves no "catched" line, which separates it from a call that
    // failed and was logged.
    EXPECT_EQ(AllLogText().find("catched"), std::string::npos);

    // This static flag is what the analytics calls check, and it is independent of the social
    // service's initialised state used by the test above.
    RemoteNotifications::FirebaseUtilityEnabled = true;
    Run("FacebookUtil.LogGAEvent('open')");
    Run("FacebookUtil.LogGAEvent('win', {score = 5, name = 'ann'})");
    Run("FacebookUtil.LogGAPurchaseEvent('coins', 'USD', 1.5)");
    const auto events = analytics->calls.CallsTo("LogEvent");
    ASSERT_EQ(events.size(), 3u);
    // An event without parameters passes an empty list rather than null.
    EXPECT_EQ(events[0].args, (std::vector<Value>{Value("open"), Value(Value::List{})}));
    // A Lua number is a 64-bit float even when whole: one floating-point and one text parameter.
    EXPECT_EQ(events[1].args[1], Value(Value::List{Value(Value::List{Value("name"), Value("ann")}),
                                                   Value(Value::List{Value("score"), Value(5.0)})}));
    // A purchase is sent as an ordinary event with the fixed name "purchase" and three named
    // parameters built from the arguments.
    EXPECT_EQ(events[2].args,
              (std::vector<Value>{Value("purchase"),
                                  Value(Value::List{Value(Value::List{Value("item_id"), Value("coins")}),
                                                    Value(Value::List{Value("currency"), Value("USD")}),
                                                    Value(Value::List{Value("value"), Value(1.5)})})}));

    // A failing analytics service must not break the calling script: the error is caught and its
    // text goes to the log file.
    analytics->SetFailure("LogEvent", "quota exceeded");
    Run("FacebookUtil.LogGAEvent('open')");
    EXPECT_NE(LogFileText().find("catched quota exceeded"), std::string::npos);
}

}  // namespace
}  // namespace bridgestest

/*
 * Follows notifications and tokens from their source to the game's PGame.OnEvent in Lua, where
 * they are recorded. RemoteNotifications receives them from the messaging service, possibly on
 * another thread, and PushNotificator gets them as native messages sent to a named scene object.
 * Both hold events back until the Lua side can take them, so tests run frames between sending and
 * draining. The time since S_PauseStamp decides whether a message counts as a tapped notification,
 * and tokens must stay out of the log.
 */
#include <gtest/gtest.h>

#include "host/bridges/push_notificator.h"
#include "host/bridges/remote_notifications.h"
#include "host/diag/log_writer.h"
#include "host/startup/noti_const.h"
#include "platform/android/messages.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/scaler.h"
#include "tests/host/bridges/bridges_fixture.h"

namespace bridgestest {
namespace {

namespace services = platform::services;
using platform::LogType;
using platform::SceneObject;
using platform::reflect::Value;
using services::Delivery;
using services::DependencyStatus;

// Every event call reaches the records as its arguments joined by "|".
constexpr const char* kRecordEvents = "PGame = { OnEvent = function(...) Rec(table.concat({...}, '|')) end }";

class NotificationsTest : public BridgesTest {
protected:
    // The component is reached through the scene object named ManagerName::Game, which has to
    // exist by then.
    RemoteNotifications* Notifications() {
        return RemoteNotifications::On(SceneObject::Find(std::string(Corvix::ManagerName::Game)));
    }
    // Runs frames of 1/60 s for `seconds` of the manual clock.
    void Wait(double seconds) { engine.Frames(int(seconds * 60 + 0.5)); }
    // Makes this moment the time of the last resume. Messages that follow closely count as tapped:
    // 1.5 s later still does, 2.5 s later does not.
    void StampNow() { RemoteNotifications::S_PauseStamp = platform::Time::RealTimeSinceStartup(); }
    // Title and sender are fixed because tests look for them in the log. The data is a list of
    // pairs, so their order is kept and can be checked.
    static services::RemoteMessage Message(std::vector<std::pair<std::string, std::string>> data) {
        services::RemoteMessage m;
        m.notification = services::RemoteMessage::Notification{"Daily gift", "Come back for coins"};
        m.from = "sender-1";
        m.data = std::move(data);
        return m;
    }
};

// The first answer is "unavailable", which still subscribes the handlers but leaves the setup
// open, so the second call checks again. That one succeeds, although enabling analytics fails and
// is merely logged. A third call finds the setup done, which makes two dependency checks in all.
TEST_F(NotificationsTest, SetUpChecksTheDependenciesOnceAndSubscribesEitherWay) {
    const struct {
        const char* name;
        DependencyStatus status;
        std::optional<std::string> analyticsFailure;
        bool enabled;
    } cases[] = {
        {"unavailable", DependencyStatus::UnavailableMissing, std::nullopt, false},
        {"available, analytics failing", DependencyStatus::Available, "analytics off", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messaging->dependencyChecks.Next(c.status, Delivery::OtherThread);
        analytics->SetFailure("SetAnalyticsCollectionEnabled", c.analyticsFailure);
        Notifications()->InitRemoteNotification();
        // Waits until the other thread has given its answer. Otherwise the flag could be false
        // below simply because no answer had come yet.
        messaging->dependencyChecks.Join();
        EXPECT_FALSE(RemoteNotifications::FirebaseUtilityEnabled) << "the answer waits for the main thread";
        engine.Frames(1);
        EXPECT_EQ(RemoteNotifications::FirebaseUtilityEnabled, c.enabled);
        EXPECT_TRUE(messaging->messages.HasHandler());
        EXPECT_TRUE(messaging->newTokens.HasHandler());
        EXPECT_NE(LogFileText().find("init state " + std::string(services::ToString(c.status))),
                  std::string::npos);
    }
    // Analytics is switched on just in the available case, so two rounds give one call.
    EXPECT_EQ(analytics->calls.CallsTo("SetAnalyticsCollectionEnabled").size(), 1u);
    EXPECT_NE(LogFileText().find("catched analytics off"), std::string::npos);
    // Set up now: a further call does nothing.
    Notifications()->InitRemoteNotification();
    EXPECT_EQ(messaging->calls.CallsTo("CheckAndFixDependencies").size(), 2u);
}

TEST_F(NotificationsTest, MessagePairsAreDeliveredInOrderAndTheTapWindowDecidesTheirKind) {
    StartLua();
    Run(kRecordEvents);
    messaging->dependencyChecks.Next(DependencyStatus::Available);
    Notifications()->InitRemoteNotification();
    engine.Frames(1);

    // The window is measured from here: the first message comes after 1.5 s and the second after
    // about 2.5 s.
    StampNow();
    Wait(1.5);
    messaging->messages.Emit(Message({{"awardID", "7"}, {"gift", "2"}}), Delivery::OtherThread);
    messaging->messages.Join();
    engine.Frames(1);
    // Each data pair becomes an event of its own, in the order of the message. Inside the window
    // it is reported as a local notification with "LocalContext:" put before the key.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnNotification|OnLocalNotification|LocalContext:awardID:7",
                                                 "OnNotification|OnLocalNotification|LocalContext:gift:2"}));
    Wait(1.0);  // 2.5 s after the resume: a message of its own
    messaging->messages.Emit(Message({{"awardID", "7"}}));
    engine.Frames(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnNotification|OnFireBaseMsg|awardID:7"}));
    // Three events came from two messages, so these lines are written once for a message and not
    // once for a pair.
    EXPECT_EQ(log.Count(LogType::Log, "Received a new message"), 2);
    EXPECT_EQ(log.Count(LogType::Log, "title: Daily gift"), 2);
    EXPECT_EQ(log.Count(LogType::Log, "from: sender-1"), 2);
}

// An event waits through three stages: no Lua manager, a Lua state without PGame, and PGame with
// OnEvent. It must survive the first two and be handed over once in the third.
TEST_F(NotificationsTest, ANotificationTappedBeforeLuaIsReadyArrivesOnceAfterPGameExists) {
    messaging->dependencyChecks.Next(DependencyStatus::Available);
    Notifications()->InitRemoteNotification();
    engine.Frames(1);
    StampNow();
    messaging->messages.Emit(Message({{"awardID", "1"}}));
    engine.Frames(3);  // no Lua manager yet
    StartLua();
    engine.Frames(3);  // a Lua state, no PGame
    EXPECT_TRUE(Drain().empty());
    Run(kRecordEvents);
    engine.Frames(1);
    EXPECT_EQ(Drain(),
              (std::vector<std::string>{"OnNotification|OnLocalNotification|LocalContext:awardID:1"}));
    engine.Frames(3);
    EXPECT_TRUE(Drain().empty()) << "delivered once";

    // PGame without OnEvent: looked at once more a frame later.
    const struct {
        const char* name;
        bool definedInTime;
    } cases[] = {{"OnEvent a frame late", true}, {"OnEvent never", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run("PGame = {}");
        messaging->messages.Emit(Message({{"gift", "3"}}));
        engine.Frames(1);  // queued, then PGame found without OnEvent
        if (c.definedInTime) Run(kRecordEvents);
        engine.Frames(1);
        // Here OnEvent stays away for the second look as well. Defining it afterwards must bring
        // nothing, since the event has been given up by then.
        if (!c.definedInTime) {
            engine.Frames(1);
            Run(kRecordEvents);
            engine.Frames(3);
        }
        EXPECT_EQ(Drain().size(), c.definedInTime ? 1u : 0u);
    }
}

// Follows a token pushed by the service from another thread: Lua gets it in an event and
// FCM_TOKEN() answers it from then on.
TEST_F(NotificationsTest, TokensReachLuaButNeverTheLog) {
    StartLua();
    Run(kRecordEvents);
    messaging->dependencyChecks.Next(DependencyStatus::Available);
    Notifications()->InitRemoteNotification();
    engine.Frames(1);
    messaging->newTokens.Emit({"secret-fcm-token", false}, Delivery::OtherThread);
    messaging->newTokens.Join();
    engine.Frames(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"FCM_TOKEN|secret-fcm-token"}));
    EXPECT_EQ(Notifications()->FCM_TOKEN(), "secret-fcm-token");
    EXPECT_EQ(log.Count(LogType::Log, "manual register"), 1);
    // Looks through the engine's log stream and the log file, as a token could leak through
    // either.
    EXPECT_EQ(AllLogText().find("secret-fcm-token"), std::string::npos);
    EXPECT_TRUE(messaging->calls.CallsTo("GetToken").empty()) << "a known token is not fetched";
}

// While no token is known, FCM_TOKEN() returns an empty string at once and starts a fetch. A
// second request during that time starts its own fetch, and both must end in an event.
TEST_F(NotificationsTest, TwoTokenRequestsBeforeTheTokenArrivesBothEndInAnEvent) {
    StartLua();
    Run(kRecordEvents);
    auto* notifications = Notifications();
    EXPECT_EQ(notifications->FCM_TOKEN(), "");
    EXPECT_EQ(notifications->FCM_TOKEN(), "");
    ASSERT_EQ(messaging->calls.CallsTo("GetToken").size(), 2u);
    // Long enough for the check made once a second to run without a result; it must go on waiting
    // and send nothing.
    Wait(2);
    EXPECT_TRUE(Drain().empty());
    // Answers the two pending fetches one by one, the first from another thread, so both ways of
    // arrival are covered.
    EXPECT_TRUE(messaging->tokens.Complete("fetched", Delivery::OtherThread));
    EXPECT_TRUE(messaging->tokens.Complete("fetched"));
    messaging->tokens.Join();
    Wait(1.1);  // checked once a second
    EXPECT_EQ(Drain(), (std::vector<std::string>{"FCM_TOKEN|fetched", "FCM_TOKEN|fetched"}));
    EXPECT_EQ(notifications->FCM_TOKEN(), "fetched");
}

// Adds what the native layer needs to find: an object under PushNotificator's own name, since
// messages are addressed by name, and a tagged UI root whose scaler takes the resolution. PGame is
// defined but Game is not, so events stay queued until a test defines it. The stamp puts the start
// of each test inside the tap window.
class PushNotificatorTest : public NotificationsTest {
protected:
    void SetUp() override {
        SceneObject::Create(std::string(PushNotificator::kObjectName))->AddComponent<PushNotificator>();
        SceneObject* root = SceneObject::Create("UIRoot");
        root->SetTag(std::string(PushNotificator::kUiRootTag));
        root->AddComponent<platform::ui::Canvas>();
        scaler = root->AddComponent<platform::ui::ReferenceScaler>();
        StartLua();
        Run(kRecordEvents);
        StampNow();
    }
    // The result tells whether the operation is known. It is true even when the argument is
    // refused, and false for an unknown operation.
    static bool Send(std::string_view operation, const std::string& argument = {}) {
        return platform::android::SendNativeMessage(PushNotificator::kObjectName, operation, argument);
    }

    platform::ui::ReferenceScaler* scaler = nullptr;
};

// The order of sending must survive the wait, across different operations.
TEST_F(PushNotificatorTest, ReportsOfTheNativeLayerWaitForTheGameAndArriveInOrder) {
    EXPECT_TRUE(Send("OnPushNotificationsReceived", "push-1"));
    EXPECT_TRUE(Send("OnLocalNotificationsReceived", "LocalContext:gift"));
    EXPECT_TRUE(Send("OnLocalNotificationsReceived", "gift"));  // no prefix: ignored
    EXPECT_TRUE(Send("OnFireBaseMsg", "awardID:9"));            // right after the resume: tapped
    EXPECT_TRUE(Send("OnFireBaseMsg", "bonus:1"));              // no prefix: ignored
    EXPECT_TRUE(Send("OnOpenURL", "https://game.example/open?x=1"));
    EXPECT_TRUE(Send("OnResize", "750|1334"));
    EXPECT_TRUE(Send("OnFileAccess", "content://media/external/images/5"));
    // The scaler is changed at once, without waiting for the game; it is the event for Lua that
    // stays in the queue.
    EXPECT_EQ(scaler->referenceResolution, platform::Vector2(750, 1334));
    engine.Frames(3);
    EXPECT_TRUE(Drain().empty()) << "PGame exists, but the game proper (Game) does not yet";
    Run("Game = {}");
    engine.Frames(1);
    // A record that ends in "|" had an empty string as its last argument. The two reports without
    // a known prefix are missing, and the tapped "awardID:9" has turned into a local notification.
    EXPECT_EQ(Drain(), (std::vector<std::string>{
                           "OnNotification|push-1|",
                           "OnLocalNotification|LocalContext:gift|",
                           "OnLocalNotification|LocalContext:awardID:9|",
                           "OnOpenURL|https://game.example/open?x=1|",
                           "OnResize|750|1334",
                           "OnFileAccess|content://media/external/images/5",
                       }));
    EXPECT_EQ(log.Count(LogType::Log, "OnLocalNotificationsReceived gift"), 1) << "ignored, but logged";

    // Now the tap window is over, so the same report arrives as OnFireBaseMsg and without the
    // "LocalContext:" prefix.
    Wait(2.5);
    EXPECT_TRUE(Send("OnFireBaseMsg", "awardID:9"));
    engine.Frames(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"OnFireBaseMsg|awardID:9|"}));
}

// A size needs exactly two positive, finite numbers with one bar between them. A file needs a full
// path or address: empty and relative texts, one with a line break and the "javascript:" scheme
// are refused, while the "content:" address of the test above passes.
TEST_F(PushNotificatorTest, ArgumentsThatDoNotReadAreLoggedAndIgnored) {
    // With Game defined nothing is held back, so an empty Drain means that the report was ignored
    // and not that it is still waiting.
    Run("Game = {}");
    const struct {
        const char* operation;
        const char* argument;
    } cases[] = {
        {"OnResize", "750x1334"},
        {"OnResize", "750|"},
        {"OnResize", "|1334"},
        {"OnResize", "a|b"},
        {"OnResize", "0|1334"},
        {"OnResize", "-750|1334"},
        {"OnResize", "750|1334|2"},
        {"OnResize", "inf|1334"},
        {"OnResize", ""},
        {"OnFileAccess", ""},
        {"OnFileAccess", "relative/a.png"},
        {"OnFileAccess", "/a\nb.png"},
        {"OnFileAccess", "javascript:alert(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.argument);
        // Several cases share an operation and hence the same warning text, so the count has to
        // start from zero each time.
        log.Clear();
        EXPECT_TRUE(Send(c.operation, c.argument));
        engine.Frames(1);
        EXPECT_TRUE(Drain().empty());
        EXPECT_EQ(log.Count(LogType::Warning, std::string(c.operation) + " ignored"), 1);
    }
    EXPECT_EQ(scaler->referenceResolution, platform::Vector2(800, 600)) << "the scaler kept its resolution";
}

// The line about the received token is still logged, but with the token itself left out. The
// reason for a failed registration is logged in full.
TEST_F(PushNotificatorTest, TokensLogsAndUnknownOperations) {
    EXPECT_TRUE(Send("OnRegisteredForPushNotifications", "secret-push-token"));
    EXPECT_TRUE(Send("OnFailedToRegisteredForPushNotifications", "no services"));
    EXPECT_EQ(log.Count(LogType::Log, "Received token: \n"), 1);
    EXPECT_EQ(log.Count(LogType::Log, "Error ocurred while registering to push notifications: \nno services"),
              1);
    EXPECT_EQ(AllLogText().find("secret-push-token"), std::string::npos);

    EXPECT_FALSE(Send("OnSomethingElse", "x"));
    EXPECT_EQ(log.Count(LogType::Warning, "OnSomethingElse"), 1);

    // Checked before the message is sent, so that the change below is known to come from
    // OnMobileAgent.
    EXPECT_FALSE(Corvix::LogWriter::SkipWrite);
    EXPECT_TRUE(Send("OnMobileAgent"));
    EXPECT_TRUE(Corvix::LogWriter::SkipWrite);
}

}  // namespace
}  // namespace bridgestest

// The game manager's part in the outside services: what its creation starts, and the pause it forwards.

#include <gtest/gtest.h>

#include "host/bridges/inte_ad_manager.h"
#include "host/bridges/remote_notifications.h"
#include "host/bridges/zendesk_manager.h"
#include "host/startup/app_const.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/services/services.h"
#include "tests/host/update/pipeline_fixture.h"

namespace Corvix::test {
namespace {

namespace services = platform::services;
using platform::reflect::Value;

// Puts scripted services behind the host, which record the calls they get and leave the end of an
// asynchronous check to the test.
class GameManagerServices : public PipelineTest {
protected:
    void SetUp() override {
        // The services are installed here, ahead of StartHost in the test body, because creating
        // the game manager already calls them.
        PipelineTest::SetUp();
        RemoteNotifications::FirebaseUtilityEnabled = false;  // an earlier start-up in this process set it
        services::Install<services::CrashReports>(crashReports);
        services::Install<services::Attribution>(attribution);
        services::Install<services::Support>(support);
        services::Install<services::AdMediation>(ads);
        services::Install<services::Messaging>(messaging);
    }
    void TearDown() override {
        // The host goes first, while the services it may still call are installed; the services
        // themselves are reset last.
        PipelineTest::TearDown();
        InteAdManager::ReleaseInstance();
        RemoteNotifications::FirebaseUtilityEnabled = false;
        services::ResetServices();
    }

    // The fixture shares ownership of each service, so a test can read the recorded calls after
    // handing the service over.
    std::shared_ptr<services::ScriptedCrashReports> crashReports =
        std::make_shared<services::ScriptedCrashReports>();
    std::shared_ptr<services::ScriptedAttribution> attribution =
        std::make_shared<services::ScriptedAttribution>();
    std::shared_ptr<services::ScriptedSupport> support = std::make_shared<services::ScriptedSupport>();
    std::shared_ptr<services::ScriptedAdMediation> ads = std::make_shared<services::ScriptedAdMediation>();
    std::shared_ptr<services::ScriptedMessaging> messaging = std::make_shared<services::ScriptedMessaging>();
};

TEST_F(GameManagerServices, CreationStartsTheServicesAndThePauseReachesTheAdService) {
    AppConst::SetBuglyAndroid("0123abcd");
    // Moves the clock off its start, so that a pause stamp left at zero would not pass the
    // comparison below.
    engine->AdvanceClock(3);
    StartHost();
    EXPECT_EQ(crashReports->calls.CallsTo("Init")[0].args, (std::vector<Value>{Value("0123abcd")}));
    EXPECT_EQ(attribution->calls.CallsTo("Start").size(), 1u);
    EXPECT_NE(ZendeskManager::Instance(), nullptr);
    EXPECT_EQ(messaging->calls.CallsTo("CheckAndFixDependencies").size(), 1u);
    EXPECT_DOUBLE_EQ(RemoteNotifications::S_PauseStamp, platform::Time::RealTimeSinceStartup());

    // The dependency check stays open until the test completes it, and the frame after it lets the
    // answer reach the host. Only then is the flag set; one token request has gone out, but the
    // token still reads as empty.
    messaging->dependencyChecks.Complete(services::DependencyStatus::Available);
    engine.Frames(1);
    EXPECT_TRUE(RemoteNotifications::FirebaseUtilityEnabled);
    EXPECT_EQ(game->FCM_TOKEN(), "");
    EXPECT_EQ(messaging->calls.CallsTo("GetToken").size(), 1u);

    // Two more seconds separate the stamp taken on pausing from the one taken at creation, so an
    // old stamp would be noticed.
    engine->AdvanceClock(2);
    engine->SetApplicationPaused(true);
    EXPECT_DOUBLE_EQ(RemoteNotifications::S_PauseStamp, platform::Time::RealTimeSinceStartup());
    engine->SetApplicationPaused(false);
    const auto pauses = ads->calls.CallsTo("OnApplicationPause");
    // Pausing and resuming are both forwarded, in that order, each with its own flag.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].args, (std::vector<Value>{Value(true)}));
    EXPECT_EQ(pauses[1].args, (std::vector<Value>{Value(false)}));
    ASSERT_TRUE(Raised("OnApplicationPause"));
}

}  // namespace
}  // namespace Corvix::test

/*
 * Runs StartupTrace::Post against a local HTTP server and checks the exact body it sends, then
 * checks the ASCII conversion on its own. The post is a routine, so it needs a component to run
 * on, and PostTo drives both the web requests and the engine frames until it ends. What the body
 * says about the device comes from the profile applied before the post.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "host/diag/ascii.h"
#include "host/diag/startup_trace.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/web/web_request.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace {

using Corvix::StartupTrace;
using platform::LogType;

class TraceTest : public Corvix::test::EngineTest {
protected:
    // The engine goes first; afterwards the device profile is reset, because it is shared by the
    // whole process and would reach the next test.
    void TearDown() override {
        EngineTest::TearDown();
        platform::Application::Reset();
    }
    // Posts the trace to `server` from a routine and runs frames until the routine ends.
    void PostTo(const std::string& server) {
        auto* owner = platform::SceneObject::Create("Main")->AddComponent<platform::Component>();
        platform::RoutineHandle post = owner->StartRoutine(StartupTrace::Post(server));
        // Poll advances the request and the frame lets the routine notice it. The bound of 3000
        // rounds turns a post that never ends into a failed check instead of a hang.
        for (int i = 0; i < 3000 && post.IsRunning(); ++i) {
            platform::web::RequestSystem::Shared().Poll(10);
            engine.Frames(1);
        }
        EXPECT_FALSE(post.IsRunning());
    }

    // Declared before the server, which is built from its path; it is therefore also destroyed
    // after it.
    Corvix::test::TempDir root;
    Corvix::test::HttpServer server{root.Path()};
};

TEST_F(TraceTest, PostsTheEightFieldsToTheTraceEndpoint) {
    // The first id holds twelve zeros in a row and expects custom 1; the other two hold eleven and
    // expect 2. The arg is 2 without a network and 1 on wifi or carrier.
    const struct {
        const char* name;
        const char* deviceId;
        platform::Reachability reachability;
        const char* custom;
        const char* arg;
    } cases[] = {
        {"blank id, offline", "a1b2000000000000", platform::Reachability::None, "1", "2"},
        {"real id, wifi", "a1b2000000000001", platform::Reachability::Wifi, "2", "1"},
        {"eleven zeros, carrier", "a100000000000", platform::Reachability::Carrier, "2", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeviceProfile profile;
        profile.platform = "Android";
        profile.appVersion = "1.4.2";
        profile.deviceUniqueIdentifier = c.deviceId;
        profile.deviceModel = "Pixel 7";
        profile.osDescription = "Android OS 13 / API-33";
        profile.reachability = c.reachability;
        platform::Application::ApplyProfile(profile);

        const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        PostTo(server.Url("/"));
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        // The server keeps the requests of earlier rows, so the last one belongs to this row.
        const auto& post = requests.back();
        EXPECT_EQ(post.method, "POST");
        // The address was given with a trailing slash, which must not end up doubled in the
        // target.
        EXPECT_EQ(post.target, StartupTrace::kPath);

        const std::string prefix = "message=event_time:";
        ASSERT_TRUE(post.body.starts_with(prefix)) << post.body;
        const std::size_t comma = post.body.find(',');
        // The stamp is the text between the prefix and the first comma, in whole seconds, so it
        // compares directly with `before`.
        const long long stamp = std::stoll(post.body.substr(prefix.size(), comma - prefix.size()));
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, before + 60);
        // Compared byte for byte, including the blank before "arg" and the unescaped spaces and
        // slash in the values.
        EXPECT_EQ(post.body.substr(comma), std::string(",app_ver:1.4.2,os:Android,device_id:") + c.deviceId +
                                               ",custom:" + c.custom +
                                               ",model:Pixel 7,sysRelease:Android OS 13 / API-33"
                                               ",event:open_splash_screen, arg:" +
                                               c.arg);
    }
    EXPECT_EQ(log.Count(LogType::Error), 0);
}

TEST_F(TraceTest, FailureIsLoggedAndNoServerPostsNothing) {
    server.SetFault(std::string(StartupTrace::kPath), Corvix::test::HttpFault::Status(503));
    PostTo(server.Url(""));
    EXPECT_EQ(log.Count(LogType::Error, "post splash HTTP/1.1 503"), 1);

    // An empty server address ends the routine quietly: no further request, and the error count
    // stays at the one from the 503.
    const auto sent = server.Requests().size();
    PostTo("");
    EXPECT_EQ(server.Requests().size(), sent);
    EXPECT_EQ(log.Count(LogType::Error), 1);
}

TEST(AsciiBytes, EachNonAsciiCharacterBecomesOneQuestionMark) {
    // A whole sequence counts once: C3 A9 gives one "?", and so does E2 82 AC. A continuation byte
    // without a lead byte counts by itself. The literal before "b" is split because "b" is a hex
    // digit and would be read as part of the escape.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf? ?"},  // two- and three-byte characters
        {"\xF0\x9F\x98\x80!", "?!"},             // four bytes
        {"a\x80\x80"
         "b",
         "a??b"},           // stray continuation bytes
        {"\xE2\x82", "?"},  // cut short at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto bytes = Corvix::AsciiBytes(c.text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    }
}

}  // namespace

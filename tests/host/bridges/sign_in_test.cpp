/*
 * Runs Google sign-in from Lua against a scripted service and checks what the Lua listener, the
 * log and the service each receive. A test queues an outcome, calls LoginGoogle, advances a frame
 * so the answer reaches the main thread, and drains the recorded listener calls. The fixture loads
 * the web client id from a settings file and leaves the bridge in the Lua global `google`, which
 * later snippets of the same test reuse. Tokens and configuration persist between logins within a
 * test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "host/bridges/google_sign_in_util.h"
#include "host/startup/app_const.h"
#include "tests/host/bridges/bridges_fixture.h"

namespace bridgestest {
namespace {

namespace services = platform::services;
using platform::reflect::Value;
using services::Delivery;
using services::SignInOutcome;

class SignInTest : public BridgesTest {
protected:
    void SetUp() override {
        // This client id is what the tests later expect in the first SetConfiguration argument.
        const auto settings = root.Write("settings.json", R"({"_googleWebClientId": "web-client.example"})");
        // The first path names a file that is not created here; loading must still report no
        // error. A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(Corvix::AppConst::LoadConfiguration(root.Path() / "no-template.json", settings),
                  std::nullopt);
        StartLua();
        // The listener records both arguments as one text, so an event "login" with outcome
        // "error" is drained as "login error".
        Run("google = GoogleSignInUtil.Instance() "
            "GoogleSignInUtil.RegisterRcvListener(function(event, outcome) Rec(event, outcome) end)");
    }
    // `state` is left at its default, and the faulted cases depend on that default meaning a
    // fault.
    static SignInOutcome Faulted(std::vector<services::SignInError> inner, std::string error) {
        SignInOutcome o;
        o.innerErrors = std::move(inner);
        o.error = std::move(error);
        return o;
    }
    static SignInOutcome Succeeded() {
        SignInOutcome o;
        o.state = SignInOutcome::State::Succeeded;
        // The three values are told apart by the assertions: GetAceessToken gives the second and
        // GetUserId the third, while the first appears in the welcome line.
        o.user = {"Ann", "secret-id-token", "u-7"};
        return o;
    }
};

TEST_F(SignInTest, OutcomesReachTheListener) {
    SignInOutcome cancelled;
    cancelled.state = SignInOutcome::State::Cancelled;
    const struct {
        const char* name;
        SignInOutcome outcome;
        const char* delivered;
        // Null means that no log text is checked for the row. With two inner errors the expected
        // text is built from the first, its status name followed by its message; without any, the
        // outcome's own error text is used.
        const char* logged;
    } cases[] = {
        {"faulted with an inner error",
         Faulted(
             {{services::SignInStatus::NetworkError, "offline"}, {services::SignInStatus::Timeout, "late"}},
             "task failed"),
         "login error", "Got Error: NetworkError offline"},
        {"faulted without one", Faulted({}, "broken task"), "login error",
         "Got Unexpected Exception?!?broken task"},
        {"cancelled", cancelled, "login Canceled", nullptr},
        {"succeeded", Succeeded(), "login Success", "Welcome: u-7!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn->signIns.Next(c.outcome, Delivery::OtherThread);
        Run("google:LoginGoogle()");
        // Waiting for the service thread makes the next check meaningful: the answer has been
        // given, yet nothing may reach Lua before a frame runs.
        signIn->signIns.Join();
        EXPECT_TRUE(Drain().empty());
        engine.Frames(1);
        EXPECT_EQ(Drain(), (std::vector<std::string>{c.delivered}));
        if (c.logged) {
            EXPECT_NE(LogFileText().find(c.logged), std::string::npos) << LogFileText();
        }
    }
    EXPECT_NE(LogFileText().find("Welcome: Ann!"), std::string::npos);
    EXPECT_NE(LogFileText().find("Calling SignIn"), std::string::npos);
    // The succeeded row comes last, so the token and user id of that login are still held here.
    Run("Rec(google:GetAceessToken(), google:GetUserId())");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"secret-id-token u-7"}));
    EXPECT_EQ(AllLogText().find("secret-id-token"), std::string::npos)
        << "the ID token never reaches the log";
    // Every sign-in installs the configuration: the deployment's web client, ID token on, games off.
    const auto configurations = signIn->calls.CallsTo("SetConfiguration");
    // One configuration for each of the four rows above; adding a row changes this count.
    ASSERT_EQ(configurations.size(), 4u);
    EXPECT_EQ(configurations[0].args,
              (std::vector<Value>{Value("web-client.example"), Value(true), Value(false)}));
}

TEST_F(SignInTest, SignOutOnlyWhenSignedInAndTheConfigurationIsMadeAgain) {
    // Before any login both getters answer an empty string, not nil, and signing out must not
    // reach the service.
    Run("Rec(google:GetAceessToken() == '', google:GetUserId() == '') google:OnSignOut()");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"true true"}));
    EXPECT_TRUE(signIn->calls.CallsTo("SignOut").empty());

    signIn->signIns.Next(Succeeded());
    Run("google:LoginGoogle()");
    engine.Frames(1);
    // Discards the record of the successful login so that the later Drain shows just what follows.
    Drain();
    // Made once: a script changing webClientId now does not change the configuration...
    Run("google.webClientId = 'other-client' google:LoginGoogle()");
    // Index 1 is the second login, which still carries the id from the settings file.
    EXPECT_EQ(signIn->calls.CallsTo("SetConfiguration")[1].args[0], Value("web-client.example"));
    // ...until a sign-out, after which the next sign-in makes it again.
    Run("google:OnSignOut() Rec(google:GetAceessToken() == '') google:LoginGoogle()");
    // The single "true" shows that signing out has cleared the token. The last two logins have no
    // queued outcome and add no record.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"true"}));
    // Still one in total, because the sign-out attempted before the first login was not passed on.
    EXPECT_EQ(signIn->calls.CallsTo("SignOut").size(), 1u);
    EXPECT_EQ(signIn->calls.CallsTo("SetConfiguration")[2].args[0], Value("other-client"));
}

TEST_F(SignInTest, ConversionDataGoesToTheListener) {
    // The JSON text is handed on unparsed, with "conversion" as the event name.
    Run("google:RcvConversionData('{\"af_status\":\"Organic\"}')");
    EXPECT_EQ(Drain(), (std::vector<std::string>{R"(conversion {"af_status":"Organic"})"}));
    // Registering nil removes the listener, and data arriving afterwards is dropped without an
    // error.
    Run("GoogleSignInUtil.RegisterRcvListener(nil) google:RcvConversionData('x')");
    EXPECT_TRUE(Drain().empty());
}

}  // namespace
}  // namespace bridgestest

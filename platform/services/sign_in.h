#pragma once
// The sign-in service that hands out an ID token (the player's account with the store's identity service).
//
// Sign-in ends as a task that may complete on any thread; the caller brings the outcome to its own.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/scripted.h"

namespace platform::services {

struct SignInConfiguration {
    std::string webClientId;
    bool requestIdToken = false;
    bool useGameSignIn = false;
    friend bool operator==(const SignInConfiguration&, const SignInConfiguration&) = default;
};

// Why a sign-in failed.
enum class SignInStatus {
    Canceled,
    DeveloperError,
    Error,
    InternalError,
    Interrupted,
    InvalidAccount,
    NetworkError,
    SignInRequired,
    Timeout,
};
// The status's name ("NetworkError").
std::string_view ToString(SignInStatus status);

struct SignInError {
    SignInStatus status = SignInStatus::Error;
    std::string message;
};

struct SignedInUser {
    std::string displayName;
    std::string idToken;
    std::string userId;
};

// How a sign-in task ended.
struct SignInOutcome {
    enum class State { Faulted, Cancelled, Succeeded };
    State state = State::Faulted;
    // Faulted: the errors inside the task's failure (possibly none), and the failure's own text.
    std::vector<SignInError> innerErrors;
    std::string error;
    // Succeeded: the signed-in user.
    SignedInUser user;
};

class SignIn {
public:
    virtual ~SignIn() = default;
    // Applies to the sign-ins that follow.
    virtual void SetConfiguration(SignInConfiguration configuration) = 0;
    virtual void SignInAsync(std::function<void(SignInOutcome)> done) = 0;
    virtual void SignOut() = 0;
};

// The scripted stand-in. Recorded: "SetConfiguration" (web client id, ID token flag, games flag),
// "SignIn", "SignOut".
class ScriptedSignIn final : public SignIn {
public:
    CallLog calls;
    Replies<SignInOutcome> signIns;

    void SetConfiguration(SignInConfiguration configuration) override;
    void SignInAsync(std::function<void(SignInOutcome)> done) override;
    void SignOut() override;
};

}  // namespace platform::services

/*
 * Names the sign-in statuses and implements the scripted sign-in, which logs each call and leaves
 * the outcome to its reply queue. Configuration and sign-out are only logged: neither affects a
 * scripted outcome or a held sign-in.
 */
#include "platform/services/sign_in.h"

namespace platform::services {

using reflect::Value;

std::string_view ToString(SignInStatus status) {
    // Without a default label, compilers can warn about an enumerator that has no case. The return
    // after the switch covers values outside the enum.
    switch (status) {
        case SignInStatus::Canceled:
            return "Canceled";
        case SignInStatus::DeveloperError:
            return "DeveloperError";
        case SignInStatus::Error:
            return "Error";
        case SignInStatus::InternalError:
            return "InternalError";
        case SignInStatus::Interrupted:
            return "Interrupted";
        case SignInStatus::InvalidAccount:
            return "InvalidAccount";
        case SignInStatus::NetworkError:
            return "NetworkError";
        case SignInStatus::SignInRequired:
            return "SignInRequired";
        case SignInStatus::Timeout:
            return "Timeout";
    }
    return "Error";
}

void ScriptedSignIn::SetConfiguration(SignInConfiguration configuration) {
    calls.Record("SetConfiguration",
                 {Value(std::move(configuration.webClientId)), Value(configuration.requestIdToken),
                  Value(configuration.useGameSignIn)});
}

void ScriptedSignIn::SignInAsync(std::function<void(SignInOutcome)> done) {
    calls.Record("SignIn");
    // Comes after the record, because a scripted answer may run `done` inside this call, and the
    // callback then already finds "SignIn" in the log.
    signIns.Take(std::move(done));
}

void ScriptedSignIn::SignOut() {
    calls.Record("SignOut");
}

}  // namespace platform::services

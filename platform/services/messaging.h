#pragma once
// The cloud messaging service: its dependency check, incoming remote messages, registration tokens.
//
// Callbacks and events may arrive on any thread; the caller brings them to its own.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/scripted.h"

namespace platform::services {

// The outcome of the dependency check; only Available (0) lets the service run.
enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdateRequired,
    UnavailableOther,
};
// The status's name ("Available").
std::string_view ToString(DependencyStatus status);
// The status with that name; nothing for other texts.
std::optional<DependencyStatus> ParseDependencyStatus(std::string_view name);

struct RemoteMessage {
    struct Notification {
        std::string title;
        std::string body;
    };
    std::optional<Notification> notification;
    std::string from;                                       // the sender; may be empty
    std::string link;                                       // may be empty
    std::vector<std::pair<std::string, std::string>> data;  // in the order the message carries them
};

struct TokenEvent {
    std::string token;
    bool registersOnStart = true;  // whether the service registers tokens by itself at start
};

// A token fetch in flight, polled by the caller. Any thread.
class TokenRequest {
public:
    bool IsCompleted() const;
    // The token once completed; empty before, or when the fetch failed.
    std::string Result() const;
    // For the service: ends the fetch (a second completion is ignored).
    void Complete(std::string token);

private:
    mutable std::mutex mutex_;
    bool completed_ = false;
    std::string token_;
};

class Messaging {
public:
    virtual ~Messaging() = default;
    // Checks (and where it can, fixes) what the service needs on the device.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
    // The handlers of incoming messages and new tokens; setting one again replaces it.
    virtual void SetMessageHandler(std::function<void(const RemoteMessage&)> handler) = 0;
    virtual void SetTokenHandler(std::function<void(const TokenEvent&)> handler) = 0;
    // Starts fetching the current registration token.
    virtual std::shared_ptr<const TokenRequest> GetToken() = 0;
};

// The scripted stand-in. Recorded: "CheckAndFixDependencies", "SetMessageHandler", "SetTokenHandler",
// "GetToken". Tests send messages and tokens through the event sources and finish token fetches through
// `tokens`.
class ScriptedMessaging final : public Messaging {
public:
    CallLog calls;
    Replies<DependencyStatus> dependencyChecks;
    Replies<std::string> tokens;
    EventSource<RemoteMessage> messages;
    EventSource<TokenEvent> newTokens;

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    void SetMessageHandler(std::function<void(const RemoteMessage&)> handler) override;
    void SetTokenHandler(std::function<void(const TokenEvent&)> handler) override;
    std::shared_ptr<const TokenRequest> GetToken() override;
};

}  // namespace platform::services

#pragma once
// The customer-support service (help centre and support requests). Main thread.

#include <string>

#include "platform/services/scripted.h"

namespace platform::services {

class Support {
public:
    virtual ~Support() = default;
    // Connects to the support site with the application's identifiers.
    virtual void Initialize(std::string url, std::string appId, std::string clientId) = 0;
};

// The scripted stand-in. Recorded: "Initialize" (url, app id, client id).
class ScriptedSupport final : public Support {
public:
    CallLog calls;

    void Initialize(std::string url, std::string appId, std::string clientId) override {
        using reflect::Value;
        calls.Record("Initialize",
                     {Value(std::move(url)), Value(std::move(appId)), Value(std::move(clientId))});
    }
};

}  // namespace platform::services

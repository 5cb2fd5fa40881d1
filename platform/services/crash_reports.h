#pragma once
// The crash-report service. Main thread.

#include <string>

#include "platform/services/scripted.h"

namespace platform::services {

class CrashReports {
public:
    virtual ~CrashReports() = default;
    // Starts reporting under the application's identifier with the service.
    virtual void Init(std::string appId) = 0;
    virtual void SetUserId(std::string userId) = 0;
};

// The scripted stand-in. Recorded: "Init" (app id), "SetUserId" (id).
class ScriptedCrashReports final : public CrashReports {
public:
    CallLog calls;

    void Init(std::string appId) override { calls.Record("Init", {reflect::Value(std::move(appId))}); }
    void SetUserId(std::string userId) override {
        calls.Record("SetUserId", {reflect::Value(std::move(userId))});
    }
};

}  // namespace platform::services

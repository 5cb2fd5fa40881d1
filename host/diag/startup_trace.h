#pragma once
// The start-up trace: one POST telling the trace server that the application opened its splash screen.
// It runs as a routine across frames, so start-up never waits for it; no answer is read and a failure is
// only logged.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/routine.h"

namespace Corvix {

class StartupTrace {
public:
    StartupTrace() = delete;

    static constexpr std::string_view kPath = "/maven-logwriter/trace/log/Moxa2/ver1";
    // The error line of a failed post is this + the request's error text.
    static constexpr std::string_view kFailurePrefix = "post splash ";

    // The message body for the UTC second `eventTime`, from the application and device facts.
    static std::string Body(std::int32_t eventTime);
    // The trace endpoint below the server's base address (a trailing "/" of the base is dropped).
    static std::string Endpoint(std::string_view server);
    // Posts the body stamped with the current UTC second to the endpoint and waits for the request to
    // end; logs an error line when it failed. With no server address it posts nothing (one log line).
    static platform::Routine Post(std::string server);
};

}  // namespace Corvix

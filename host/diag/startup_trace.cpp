#include "host/diag/startup_trace.h"

#include <chrono>

#include "host/diag/ascii.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/web/web_request.h"

namespace Corvix {
namespace {

// The trace server reads the twelve-zero tail as a device that gave no real identifier.
constexpr std::string_view kBlankIdTail = "000000000000";
constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

}  // namespace

std::string StartupTrace::Body(std::int32_t eventTime) {
    using platform::Application;
    const std::string& id = Application::DeviceUniqueIdentifier();
    const bool reachable = Application::InternetReachability() != platform::Reachability::None;
    // The blank after the comma before "arg" is what the trace server expects.
    return "message=event_time:" + std::to_string(eventTime) + ",app_ver:" + Application::Version() +
           ",os:" + Application::Platform() + ",device_id:" + id +
           ",custom:" + (id.ends_with(kBlankIdTail) ? "1" : "2") + ",model:" + Application::DeviceModel() +
           ",sysRelease:" + Application::OsDescription() +
           ",event:open_splash_screen, arg:" + (reachable ? "1" : "2");
}

std::string StartupTrace::Endpoint(std::string_view server) {
    if (server.ends_with('/')) server.remove_suffix(1);
    return std::string(server) + std::string(kPath);
}

platform::Routine StartupTrace::Post(std::string server) {
    if (server.empty()) {
        platform::Log("start-up trace not sent: no trace server is set");
        co_return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto eventTime = std::int32_t(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    auto request = platform::web::WebRequest::Post(Endpoint(server), AsciiBytes(Body(eventTime)),
                                                   std::string(kFormContentType));
    if (!request->Send()) co_return;  // refused at once, with its own error line
    co_await *request;
    if (!request->Error().empty())
        platform::LogError(std::string(kFailurePrefix) + std::string(request->Error()));
}

}  // namespace Corvix

#pragma once
// One HTTP API call in flight: a routine on a host component that attempts the call, retrying network
// failures up to the setting's attempts and reporting an HTTP error status at once, then hands itself to
// NetManager::Instance's FinishRequest. The routine owns the request: it lives until the routine ends
// (or the component running it is destroyed, which cancels the web request).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/net/api_request_setting.h"
#include "platform/core/component.h"
#include "platform/web/web_request.h"

class APIRequest final : public platform::Object {
public:
    // Starts the call's routine on `behaviour` at once; it runs up to its first wait (or, without any
    // attempt to make, to its end). The component's StartRoutine logs when it cannot run routines.
    static void Start(std::shared_ptr<const APIRequestSetting> setting, platform::Component& behaviour);

    // The attempt's own error when one was recorded (empty after a success), else the web request's
    // error, else "unknown" when no web request exists.
    std::string Error() const;
    bool IsRequesting() const { return isRequesting; }
    int UID() const { return uid; }
    const std::string& Url() const { return url; }
    const std::shared_ptr<const APIRequestSetting>& Setting() const { return setting; }
    // The response text once the web request finished with a response (an HTTP error's body too); empty
    // otherwise, also when a network error cut the body short.
    std::string text() const;
    // The HTTP status of the response; 0 without one.
    long responseCode() const;
    // Releases the web request (cancelling it when running).
    void Dispose() { _www.reset(); }

    static constexpr std::string_view kUnknown = "unknown";
    // The longest response body accepted; a longer one, or one announced as longer, fails the attempt at
    // once as a network error, so a hostile server cannot fill the memory.
    static constexpr std::uint64_t kMaxResponseBytes = 64u << 20;

private:
    explicit APIRequest(std::shared_ptr<const APIRequestSetting> setting);
    static platform::Routine Run(std::unique_ptr<APIRequest> self);
    std::unique_ptr<platform::web::WebRequest> NewWebRequest() const;

    std::shared_ptr<const APIRequestSetting> setting;
    std::string url;
    std::unique_ptr<platform::web::WebRequest> _www;
    int uid;
    std::optional<std::string> _error;
    bool isRequesting = false;
};

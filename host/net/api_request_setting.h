#pragma once
// One HTTP API call as scripts describe it to NetManager.RequestAPI: the full address, the key that names
// it in the queue and in its result, the body, headers, priority, attempts, time-out and form sections.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"
#include "platform/web/web_request.h"

// Name-value pairs kept in the order the caller gave them (query parameters, headers).
using StringPairs = std::vector<std::pair<std::string, std::string>>;
// File sections of a multipart body under the caller's names, in the caller's order.
using FileSections = std::vector<std::pair<std::string, platform::web::FormSection>>;

class APIRequestSetting final : public platform::Object {
public:
    // An empty call with the defaults below.
    APIRequestSetting() = default;
    // _reqURL = url + key, then the params as "k=v" pairs joined by "&" (keys and values URL-escaped),
    // after "&" when the address already holds a "?", else after "?". The form sections are the file
    // sections followed by the data section, and only when both are given.
    APIRequestSetting(std::string url, std::string key, std::string data, const StringPairs& params,
                      StringPairs headers, int id, int priority, int retries, int timeOut,
                      const std::optional<FileSections>& fileSections,
                      const std::optional<platform::web::FormSection>& dataSection);

    static void Describe(platform::reflect::ClassBuilder<APIRequestSetting>& c);

    // --- fields, in their declared order
    std::string _reqURL;
    std::string _reqKey;
    std::string _postData;
    StringPairs _reqHeaders;  // sent with POST calls only
    int _priority = 1;        // lower first; below 0 may use the extra slots
    int _retryTimes = 3;      // attempts in all
    int _outTime = 5;         // seconds per attempt
    int _uid = 0;
    std::vector<platform::web::FormSection> _formSections;

    const std::string& SVRUrl() const { return _reqURL; }
    const std::string& APIKey() const { return _reqKey; }
    const std::string& PostData() const { return _postData; }
    // Only a non-empty body makes a POST (form sections alone do not).
    bool IsPost() const { return !_postData.empty(); }
    const StringPairs& Headers() const { return _reqHeaders; }
    int UID() const { return _uid; }
    const std::vector<platform::web::FormSection>& FormSections() const { return _formSections; }
};

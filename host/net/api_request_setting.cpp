/*
 * Turns the parts of a call into the final address and the list of form sections, once, in the
 * constructor. The address grows in a fixed order, key first and query last, because the query's
 * separator depends on what is already there. Describe then exposes the result to scripts as named
 * properties.
 */
#include "host/net/api_request_setting.h"

#include <algorithm>

#include "host/startup/util.h"
#include "platform/reflect/registry.h"

namespace reflect = platform::reflect;
using Corvix::Util;

APIRequestSetting::APIRequestSetting(std::string url, std::string key, std::string data,
                                     const StringPairs& params, StringPairs headers, int id, int priority,
                                     int retries, int timeOut,
                                     const std::optional<FileSections>& fileSections,
                                     const std::optional<platform::web::FormSection>& dataSection)
    : _reqURL(std::move(url)),
      _reqKey(std::move(key)),
      _postData(std::move(data)),
      _reqHeaders(std::move(headers)),
      _priority(priority),
      _retryTimes(retries),
      _outTime(timeOut),
      _uid(id) {
    _reqURL += _reqKey;
    if (!params.empty()) {
        // Keys are escaped like values, so a script's key cannot add parameters or cut the address.
        std::string query;
        // Pairs keep the caller's order, and a repeated name is sent repeatedly.
        for (const auto& [name, value] : params) {
            if (!query.empty()) query += '&';
            query += platform::web::EscapeUrl(name) + "=" + platform::web::EscapeUrl(value);
        }
        // The search covers url and key together, before the query is appended. With params a=1
        // and b=2, "host/list" becomes "host/list?a=1&b=2", and "host/list?x=1" becomes
        // "host/list?x=1&a=1&b=2".
        _reqURL += (_reqURL.find('?') != std::string::npos ? "&" : "?") + query;
    }
    // If either argument is missing, _formSections stays empty and a POST sends _postData as its
    // body instead.
    if (fileSections && dataSection) {
        Util::Log("sessioncount " + std::to_string(fileSections->size()));
        for (const auto& [name, section] : *fileSections) {
            Util::Log("fileName:" + section.fileName);
            _formSections.push_back(section);
        }
        _formSections.push_back(*dataSection);
    }
}

// Only Priority, RetryTimes and OutTime are given setters; the address, key, body and UID are
// registered with getters alone.
void APIRequestSetting::Describe(reflect::ClassBuilder<APIRequestSetting>& c) {
    c.Name("APIRequestSetting")
        .Property("SVRUrl", &APIRequestSetting::SVRUrl)
        .Property("APIKey", &APIRequestSetting::APIKey)
        .Property("PostData", &APIRequestSetting::PostData)
        .Property("IsPost", &APIRequestSetting::IsPost)
        .Property("UID", &APIRequestSetting::UID)
        .Property(
            "Priority", [](const APIRequestSetting& s) { return s._priority; },
            [](APIRequestSetting& s, int v) { s._priority = v; })
        .Property(
            "RetryTimes", [](const APIRequestSetting& s) { return s._retryTimes; },
            [](APIRequestSetting& s, int v) { s._retryTimes = v; })
        .Property(
            "OutTime", [](const APIRequestSetting& s) { return s._outTime; },
            [](APIRequestSetting& s, int v) { s._outTime = v; });
}

/*
 * Carries one HTTP call from start to finish inside a coroutine. Start moves a new request into
 * Run's routine, and Run builds a fresh web request through NewWebRequest for each attempt, waits
 * for it, records the outcome and passes the request to the manager. The accessors read what the
 * last attempt left in _www and _error, so they still answer while FinishRequest runs.
 */
#include "host/net/api_request.h"

#include "host/net/net_manager.h"
#include "host/startup/util.h"
#include "platform/core/log.h"
#include "platform/web/loggable_address.h"

namespace web = platform::web;
using Corvix::Util;

// The parameter hides the member of the same name and is moved from first, so the other
// initialisers read through this->setting; that relies on setting being declared before url and
// uid.
APIRequest::APIRequest(std::shared_ptr<const APIRequestSetting> setting)
    : setting(std::move(setting)), url(this->setting->_reqURL), uid(this->setting->_uid) {}

void APIRequest::Start(std::shared_ptr<const APIRequestSetting> setting, platform::Component& behaviour) {
    // The constructor is private, so std::make_unique could not reach it.
    behaviour.StartRoutine(Run(std::unique_ptr<APIRequest>(new APIRequest(std::move(setting)))));
}

// _error is set from the first attempt on, so the later branches matter only before that, or when
// _retryTimes is 0 or less and no attempt is made.
std::string APIRequest::Error() const {
    if (_error) return *_error;
    if (!_www) return std::string(kUnknown);
    return std::string(_www->Error());
}

std::string APIRequest::text() const {
    // What arrived before a network failure is a fragment, not the response.
    return _www && _www->IsDone() && !_www->IsNetworkError() ? std::string(_www->Text()) : std::string();
}

long APIRequest::responseCode() const {
    return _www ? _www->Status() : 0;
}

// With form sections the multipart body replaces _postData, which then only decides that the call
// is a POST.
std::unique_ptr<web::WebRequest> APIRequest::NewWebRequest() const {
    if (!setting->IsPost()) return web::WebRequest::Get(url);  // a GET carries none of the headers
    std::unique_ptr<web::WebRequest> request =
        setting->_formSections.empty()
            ? web::WebRequest::Post(url,
                                    web::ByteBuffer(setting->_postData.begin(), setting->_postData.end()), "")
            : web::WebRequest::Post(url, web::EncodeMultipart(setting->_formSections));
    for (const auto& [name, value] : setting->_reqHeaders) request->SetHeader(name, value);
    return request;
}

// The by-value parameter lives in the coroutine frame, which keeps r valid across the co_await.
platform::Routine APIRequest::Run(std::unique_ptr<APIRequest> self) {
    APIRequest& r = *self;
    const std::string uidText = std::to_string(r.uid);
    r.isRequesting = true;
    // Only a network error raises the count: with _retryTimes 3, three such errors end the loop,
    // while any response leaves it through the break.
    for (int attempts = 0; attempts < r.setting->_retryTimes;) {
        r._error = std::string();
        r._www.reset();
        // Query values may carry tokens; the log keeps their names only.
        Util::Log("request url " + platform::web::LoggableAddress(r.url) + " uid:" + uidText);
        r._www = r.NewWebRequest();
        r._www->SetTimeout(r.setting->_outTime);
        r._www->SetMaxBodyBytes(kMaxResponseBytes);
        r._www->Send();
        co_await platform::Handle<web::WebRequest>(r._www.get());
        if (r._www->IsNetworkError()) {
            r._error = std::string(r._www->Error());
            Util::Log("req error " + uidText + " error:" + *r._error +
                      " werror:" + std::string(r._www->Error()));
            ++attempts;
            continue;
        }
        if (r._www->IsHttpError()) r._error = std::string(r._www->Error());
        break;
    }
    r.isRequesting = false;
    Util::Log("req finish " + uidText);
    // The manager receives a plain pointer to a request this routine still owns, so it must not
    // keep it beyond the routine's end.
    if (NetManager* manager = NetManager::Instance.Get())
        manager->FinishRequest(r.setting->_reqKey, &r, false);
    else
        platform::LogError("APIRequest " + r.setting->_reqKey + ": no NetManager to finish on");
}

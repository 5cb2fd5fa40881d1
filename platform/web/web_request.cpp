/*
 * Gives one web request its public face: it builds the request, checks its settings, hands it to a
 * request system and answers questions about the outcome. The request's state, from headers to
 * received body, lives in one detail::Transfer, which the setters fill, Start passes to the system
 * and the getters read. Settings take effect only while the phase is Configuring; Start moves it
 * to Running, so the order is create, configure, send, then read. Dispose ends a request at any
 * point but leaves the Transfer in place, so the getters still work. Describe binds the class for
 * scripts and puts a folder check before local addresses.
 */
#include "platform/web/web_request.h"

#include <strings.h>
#include <algorithm>

#include "platform/core/application.h"
#include "platform/core/folders.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"
#include "platform/web/loggable_address.h"
#include "platform/web/transfer.h"

namespace platform::web {
namespace {

// The length test comes first because a string_view need not end in a NUL: without it strncasecmp
// could read past a text shorter than the prefix.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool HasForbiddenChar(std::string_view text, bool colonToo) {
    return std::any_of(text.begin(), text.end(), [colonToo](char c) {
        return c == '\r' || c == '\n' || c == '\0' || (colonToo && c == ':');
    });
}

}  // namespace

std::optional<std::string> LocalPathOf(std::string_view url) {
    if (url.starts_with('/')) return std::string(url);
    if (!StartsWithNoCase(url, "file:")) return std::nullopt;
    std::string_view rest = url.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t first = rest.find_first_not_of('/');
    return "/" + std::string(first == std::string_view::npos ? std::string_view{} : rest.substr(first));
}

WebRequest::WebRequest(std::string url, Method method, ByteBuffer body, std::string contentType)
    : Object(url), method_(method), transfer_(std::make_unique<detail::Transfer>()) {
    // The local path must be taken before the next line moves url away. The address must in turn
    // be stored before SetHeader, whose error lines read it through Url().
    transfer_->localPath = LocalPathOf(url);
    transfer_->url = std::move(url);
    transfer_->requestBody = std::move(body);
    if (!contentType.empty()) SetHeader("Content-Type", std::move(contentType));
}

// Defined here because destroying the unique_ptr needs the complete Transfer type, which the
// header only declares.
WebRequest::~WebRequest() = default;

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WebRequest>(new WebRequest(std::move(url), Method::Get, {}, {}));
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, ByteBuffer body, std::string contentType) {
    return std::unique_ptr<WebRequest>(
        new WebRequest(std::move(url), Method::Post, std::move(body), std::move(contentType)));
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, MultipartBody body) {
    return Post(std::move(url), std::move(body.body), std::move(body.contentType));
}

const std::string& WebRequest::Url() const {
    return transfer_->url;
}

bool WebRequest::SetHeader(std::string name, std::string value) {
    // Dispose sets no phase of its own for an unsent request, so the disposed flag is tested as
    // well.
    if (transfer_->phase != detail::Phase::Configuring || transfer_->disposed) {
        LogError("web: header \"" + name + "\" set after the request was sent: " + LoggableAddress(Url()));
        return false;
    }
    if (name.empty() || HasForbiddenChar(name, true) || HasForbiddenChar(value, false)) {
        LogError("web: refused header \"" + name + "\" for " + LoggableAddress(Url()));
        return false;
    }
    auto& headers = transfer_->headers;
    // Header names ignore case in HTTP. A replacement keeps the first spelling and place: "accept"
    // set to "a", then "Accept" set to "b", leaves one entry, "accept" with "b".
    const auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
        return strcasecmp(header.first.c_str(), name.c_str()) == 0;
    });
    if (same != headers.end())
        same->second = std::move(value);
    else
        headers.emplace_back(std::move(name), std::move(value));
    return true;
}

void WebRequest::SetTimeout(int seconds) {
    // A negative value becomes 0, which means no time-out, so -5 switches the limit off.
    if (transfer_->phase == detail::Phase::Configuring) transfer_->timeoutSeconds = std::max(0, seconds);
}

void WebRequest::SetMaxBodyBytes(std::uint64_t bytes) {
    if (transfer_->phase == detail::Phase::Configuring) transfer_->maxBodyBytes = bytes;
}

void WebRequest::DigestBody() {
    if (transfer_->phase == detail::Phase::Configuring) transfer_->digestBody = true;
}

void WebRequest::SetBodyFile(std::string path) {
    if (transfer_->phase == detail::Phase::Configuring) transfer_->bodyFile = std::move(path);
}

bool WebRequest::Send(RequestSystem& system) {
    return Start(system, nullptr);
}

bool WebRequest::Send(RequestLane& lane, RequestSystem& system) {
    return Start(system, lane.state_);
}

// True means only that the request was accepted; a bad address or a missing file shows up later
// through FailureKind().
bool WebRequest::Start(RequestSystem& system, std::shared_ptr<detail::LaneState> lane) {
    if (transfer_->phase != detail::Phase::Configuring || transfer_->disposed) {
        LogError("web: request sent twice or after disposal: " + LoggableAddress(Url()));
        return false;
    }
    // The phase changes before the system sees the transfer, so from here on a second Send is
    // refused and the setters have no effect.
    transfer_->phase = detail::Phase::Running;
    transfer_->system = system.state_;
    system.state_->Start(*transfer_, method_, std::move(lane));
    system.state_->HookIntoEngine(system.state_);
    return true;
}

bool WebRequest::IsDone() const {
    return transfer_->phase == detail::Phase::Done;
}
bool WebRequest::IsNetworkError() const {
    return transfer_->networkError;
}
bool WebRequest::IsHttpError() const {
    return transfer_->httpError;
}
std::string_view WebRequest::Error() const {
    return transfer_->error;
}
Failure WebRequest::FailureKind() const {
    return transfer_->failure;
}

// There is no default label, so a compiler can warn when a new kind lacks a case. Network leaves
// the switch for the last return, which also catches a value outside the enum.
std::string_view ToString(Failure failure) {
    switch (failure) {
        case Failure::None:
            return "none";
        case Failure::NotFound:
            return "not found";
        case Failure::HttpStatus:
            return "http status";
        case Failure::LocalFile:
            return "local file";
        case Failure::InvalidAddress:
            return "invalid address";
        case Failure::TimedOut:
            return "timed out";
        case Failure::TooLarge:
            return "too large";
        case Failure::Cancelled:
            return "cancelled";
        case Failure::ShutDown:
            return "shut down";
        case Failure::Network:
            break;
    }
    return "network";
}
long WebRequest::Status() const {
    return transfer_->status;
}
float WebRequest::Progress() const {
    return transfer_->progress;
}
const ByteBuffer& WebRequest::Bytes() const {
    return transfer_->body;
}

std::uint64_t WebRequest::ReceivedBytes() const {
    return transfer_->received;
}

std::string_view WebRequest::Text() const {
    // The view borrows the body, so it must not be used after Dispose. Only the view skips the
    // mark: a body of EF BB BF 68 69 reads "hi" here while Bytes() still has five bytes.
    std::string_view text(reinterpret_cast<const char*>(transfer_->body.data()), transfer_->body.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

const std::string& WebRequest::BodyMd5() const {
    return transfer_->bodyMd5;
}

void WebRequest::Dispose() {
    if (transfer_->disposed) return;
    // Only a running request is marked cancelled; one that already finished keeps its own result.
    if (transfer_->phase == detail::Phase::Running)
        transfer_->Fail(Failure::Cancelled, std::string(kErrorCancelled));
    transfer_->Detach();
    transfer_->disposed = true;
    // Swapping with a temporary releases the memory, where clear() would keep the capacity.
    ByteBuffer().swap(transfer_->body);
    MarkDead();
}

namespace {

// Scripts reach local files only inside the application's own folders: its persistent data and its
// built-in content. Another local address makes no request (nil, and a warning).
bool ScriptMayRequest(const std::string& url) {
    // This is the same conversion the constructor uses, so the path judged here is the one the
    // transfer receives. A network address has no local path and passes.
    const std::optional<std::string> local = LocalPathOf(url);
    if (!local || IsInsideFolder(*local, Application::PersistentDataPath()) ||
        IsInsideFolder(*local, Application::ContentPath()))
        return true;
    LogWarning("Web.WebRequest: " + url + " is outside the folders scripts may read");
    return false;
}

}  // namespace

// The lambdas adapt what cannot be bound directly: Send is overloaded, and Error and Text return
// views, which are copied into strings that scripts can keep.
void WebRequest::Describe(reflect::ClassBuilder<WebRequest>& c) {
    c.Name("Web.WebRequest")
        .StaticMethod("Get",
                      [](std::string url) { return ScriptMayRequest(url) ? Get(std::move(url)) : nullptr; })
        .StaticMethod(
            "Post",
            [](std::string url, ByteBuffer body, std::string contentType) -> std::unique_ptr<WebRequest> {
                // The check reads url, so it must come before the move below.
                if (!ScriptMayRequest(url)) return nullptr;
                return Post(std::move(url), std::move(body), std::move(contentType));
            },
            reflect::Defaults(std::string()))
        .StaticMethod("EscapeUrl", [](std::string text) { return EscapeUrl(text); })
        .Property("url", &WebRequest::Url)
        .Method("SetHeader", &WebRequest::SetHeader)
        .Method("SetTimeout", &WebRequest::SetTimeout)
        .Method("Send", [](WebRequest& r) { return r.Send(); })
        .Property("isDone", &WebRequest::IsDone)
        .Property("isNetworkError", &WebRequest::IsNetworkError)
        .Property("isHttpError", &WebRequest::IsHttpError)
        .Property("error", [](const WebRequest& r) { return std::string(r.Error()); })
        .Property("responseCode", [](const WebRequest& r) { return std::int64_t(r.Status()); })
        .Property("progress", &WebRequest::Progress)
        .Property("bytes", &WebRequest::Bytes)
        .Property("text", [](const WebRequest& r) { return std::string(r.Text()); })
        .Method("Dispose", &WebRequest::Dispose);
}

void RegisterClasses() {
    reflect::Register<WebRequest>();
}

}  // namespace platform::web

#pragma once
// Web requests: HTTP(S) and local files, driven by one process-wide request system that the frame loop
// polls in its I/O phase. Network transfers move on the system's own I/O threads (a few, each with its
// pool of reusable connections; requests sent one after another stay on one); local files are read by
// Poll. Nothing completes on another thread: every change a caller can read happens inside
// RequestSystem::Poll().
//
//   auto request = WebRequest::Get(url);
//   request->SetTimeout(10);
//   request->Send();
//   co_await *request;                       // inside a routine; or poll IsDone() each frame
//   if (request->Error().empty()) Use(request->Bytes());
//
// Addresses: "http://" and "https://" (TLS peer and host verification always on; redirects followed
// within http and https only); "file:" with two, three or four slashes and a plain absolute path read the
// same local file ("file://a/b", "file:///a/b", "file:////a/b" and "/a/b" are all "/a/b"; a query or
// fragment after a "file:" address is ignored). Local paths with a ".." segment are refused.
//
// Content codings: every network request offers gzip and zstd (zstd where libcurl decodes it) and a body
// sent in either arrives decoded. Bytes, the body limit and the body's digest are of the decoded body;
// Progress follows the bytes on the wire against the length the server announced.
//
// Failures: callers branch on FailureKind(); the error text is for logs and scripts.
//   kind            error text
//   NotFound        HTTP 404: "HTTP/1.1 404 Not Found"; a missing local file: "<path>: not found"
//   HttpStatus      another status >= 400: "HTTP/1.1 <code> <reason>"
//   LocalFile       another local failure: "<path>: <reason>"
//   InvalidAddress  "<address>: invalid address" (a NUL byte; a ".." segment in a local path)
//   TimedOut        contains "timed out"
//   TooLarge        "body too large: more than <n> bytes" (see SetMaxBodyBytes)
//   Cancelled       kErrorCancelled (Dispose)
//   ShutDown        kErrorShutDown (the request system was destroyed)
//   Network         any other network failure: libcurl's own text

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace platform::web {

inline constexpr std::string_view kErrorNotFound = "not found";
inline constexpr std::string_view kErrorTimedOut = "timed out";
inline constexpr std::string_view kErrorTooLarge = "body too large";
inline constexpr std::string_view kErrorInvalidAddress = "invalid address";
inline constexpr std::string_view kErrorCancelled = "request cancelled";
inline constexpr std::string_view kErrorShutDown = "request system shut down";

using ByteBuffer = std::vector<std::uint8_t>;

// What ended a request that failed (see the table above); None while running and on success.
enum class Failure : std::uint8_t {
    None,
    NotFound,
    HttpStatus,
    LocalFile,
    InvalidAddress,
    TimedOut,
    TooLarge,
    Cancelled,
    ShutDown,
    Network,
};
// The local path an address names, or nothing for a network address. Every form of "file:" (any number
// of slashes) and a plain absolute path name the same absolute path; a query or fragment is dropped.
std::optional<std::string> LocalPathOf(std::string_view url);

// The kind's name for log lines: "none", "not found", "http status", "local file", "invalid address",
// "timed out", "too large", "cancelled", "shut down", "network".
std::string_view ToString(Failure failure);

// One section of a multipart/form-data body. With a file name it is a file section (content type
// "application/octet-stream" when none is given); without, a form-data section.
struct FormSection {
    std::string name;
    ByteBuffer data;
    std::string fileName;
    std::string contentType;
};

struct MultipartBody {
    ByteBuffer body;          // every section, then the closing delimiter "\r\n--<boundary>--"
    std::string contentType;  // "multipart/form-data; boundary=<boundary>"
    std::string boundary;
};

// Encodes the sections under a freshly generated boundary that occurs in none of them. Quotes and line
// breaks in names and file names are escaped (%22, %0D, %0A) so a section cannot forge headers.
MultipartBody EncodeMultipart(const std::vector<FormSection>& sections);

// Escapes a query key or value: UTF-8 bytes other than A-Z a-z 0-9 - _ . ~ become %XX (space is %20).
std::string EscapeUrl(std::string_view text);

namespace detail {
struct SystemState;
struct Transfer;
struct LaneState;
}  // namespace detail

// Requests sent through one lane start in the order they were sent, at most `parallel` at a time; the
// rest wait on the I/O threads until a running one of the lane ends. Callers send requests ahead of need
// through a lane without flooding a server. A lane may be destroyed before or after its requests.
class RequestLane {
public:
    explicit RequestLane(int parallel);

private:
    friend class WebRequest;
    std::shared_ptr<detail::LaneState> state_;
};

// Owns the libcurl multi handle (and so the pool of reusable connections). Main thread only.
class RequestSystem {
public:
    // Tests and tools may make their own; the engine's requests use Shared().
    RequestSystem();
    // Running requests end at once with kErrorShutDown; they stay safe to read and destroy.
    ~RequestSystem();
    RequestSystem(const RequestSystem&) = delete;
    RequestSystem& operator=(const RequestSystem&) = delete;

    // The process-wide system, made on first use.
    static RequestSystem& Shared();

    // Moves every running request forward and records completions. Waits up to `waitMs` for network
    // activity first (0: never blocks; the engine's frame hook uses 0). Tools without an engine call it
    // in a loop; in a running engine it is hooked into the I/O phase when a request is sent.
    void Poll(int waitMs = 0);
    // Requests sent and not yet finished.
    int RunningCount() const;

private:
    friend class WebRequest;
    std::shared_ptr<detail::SystemState> state_;
};

// One request. Whoever creates it owns it (std::unique_ptr); a Handle<WebRequest> may refer to it, and a
// routine can co_await the request, a pointer or a Handle to it (a destroyed target counts as done).
class WebRequest final : public Object {
public:
    enum class Method { Get, Post };

    // A request not yet sent: set headers and a time-out, then Send().
    static std::unique_ptr<WebRequest> Get(std::string url);
    // POST with a raw body. A non-empty content type is sent as "Content-Type"; an empty one sends none.
    static std::unique_ptr<WebRequest> Post(std::string url, ByteBuffer body, std::string contentType);
    // POST of an encoded multipart body with its content type.
    static std::unique_ptr<WebRequest> Post(std::string url, MultipartBody body);

    // Cancels a running transfer.
    ~WebRequest() override;

    const std::string& Url() const;
    Method GetMethod() const { return method_; }

    // Adds or replaces (by case-insensitive name) a request header; headers are not used for local files.
    // Refused (false, with an error line) after Send, or when the name is empty or either part holds a
    // line break, a NUL or (in the name) a colon.
    bool SetHeader(std::string name, std::string value);
    // Whole-request time-out in seconds; 0 (the default) means none. Ignored after Send.
    void SetTimeout(int seconds);
    // The most body bytes accepted; 0 (the default) means no limit. A response that announces a longer
    // body, or sends more, fails at once with kErrorTooLarge, holding no more than the limit; so does a
    // longer local file, before it is read. An HTTP error keeps its own error text, with its body cut at
    // the limit. Ignored after Send.
    void SetMaxBodyBytes(std::uint64_t bytes);
    // Computes the MD5 of the body while it arrives, so that no caller reads a large body twice. Ignored
    // after Send.
    void DigestBody();
    // Streams the body into `path` instead of memory, so memory stays bounded whatever its size: the file
    // (and its folder) is made when the transfer starts, replacing any file there, and holds the whole
    // body once the request succeeded. Bytes() then stays empty, but for an error page, which is kept in
    // memory. A request that fails removes the file; after Dispose or a shutdown it is the caller's to
    // remove. Ignored after Send.
    void SetBodyFile(std::string path);

    // Starts the request on `system`; nothing happens until its next Poll. False (with an error line)
    // when the request was already sent or disposed.
    bool Send(RequestSystem& system = RequestSystem::Shared());
    // The same, started once `lane` has room.
    bool Send(RequestLane& lane, RequestSystem& system = RequestSystem::Shared());

    // True once the request finished: with a body, an HTTP error or a failure.
    bool IsDone() const;
    // Finished without a complete response (connection, time-out, local file, cancel).
    bool IsNetworkError() const;
    // Finished with a response whose status is 400 or more; the body is still available.
    bool IsHttpError() const;
    // Empty while running and on success; otherwise one of the texts listed at the top of this file.
    std::string_view Error() const;
    // The kind of failure; None while running and on success.
    Failure FailureKind() const;
    // The HTTP status of the last response; 0 before any response and for local files.
    long Status() const;
    // 0..1 and never decreasing: received / announced body length, 1 once a response or file is
    // complete; stays at its last value when the body length is unknown or the request fails.
    float Progress() const;
    // The body once IsDone (empty before, and for a body file); the body of an HTTP error too.
    const ByteBuffer& Bytes() const;
    // Body bytes received so far, in memory or in the body file; the whole body's size once IsDone.
    std::uint64_t ReceivedBytes() const;
    // The body as text, without a leading UTF-8 byte-order mark.
    std::string_view Text() const;
    // Lower-case hexadecimal MD5 of the whole body once a request asked to DigestBody succeeded (no error);
    // empty otherwise.
    const std::string& BodyMd5() const;

    // Cancels a running transfer (it finishes with kErrorCancelled), frees the body and marks the object
    // destroyed for every Handle. Calling it again does nothing.
    void Dispose();

    // "Web.WebRequest": scripts make requests with Get and Post (they own them), send them and poll isDone.
    static void Describe(reflect::ClassBuilder<WebRequest>& c);

private:
    friend struct detail::Transfer;
    friend struct detail::SystemState;
    WebRequest(std::string url, Method method, ByteBuffer body, std::string contentType);
    bool Start(RequestSystem& system, std::shared_ptr<detail::LaneState> lane);
    void DestroyNow() override { Dispose(); }

    Method method_;
    std::unique_ptr<detail::Transfer> transfer_;
};

// Registers WebRequest for scripts; later calls change nothing.
void RegisterClasses();

}  // namespace platform::web

#pragma once
// A loopback HTTP/1.1 server for tests: serves the files of a folder, echoes POST bodies, injects faults
// per path and records every request it received. It listens on a free port of 127.0.0.1 from
// construction and stops (closing every connection) at destruction.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Corvix::test {

// What the server does for one path instead of answering normally.
struct HttpFault {
    enum class Kind {
        Status,          // answers `status` with a short text body
        StallMidBody,    // sends the headers and half the body, then nothing until the client leaves
        SlowBody,        // sends the body in `pieces` pieces with `pauseMs` between them
        DropConnection,  // reads the request and closes without answering
        WrongLength,     // announces more bytes than it sends (`announced`, or 100 more when 0), then closes
        DelayHeaders,    // waits `pauseMs` before answering normally
        Endless,         // streams zero bytes, `pieces` bytes every `pauseMs`, until the client leaves; the
                         // headers announce `announced` bytes, or no length when it is 0
        Redirect,        // answers 302 with `location`
    };
    Kind kind = Kind::Status;
    int status = 200;
    int pieces = 1;
    int pauseMs = 0;
    std::uint64_t announced = 0;
    std::string location;
    int times = 0;  // 0: every request; otherwise only the first `times` requests, then normal answers

    static HttpFault Status(int code) { return Make(Kind::Status, code); }
    static HttpFault Stall() { return Make(Kind::StallMidBody); }
    static HttpFault Slow(int pieces, int pauseMs) { return Make(Kind::SlowBody, 200, pieces, pauseMs); }
    static HttpFault Drop() { return Make(Kind::DropConnection); }
    static HttpFault WrongLength(std::uint64_t announced = 0) {
        return Make(Kind::WrongLength, 200, 1, 0, announced);
    }
    static HttpFault DelayHeaders(int pauseMs) { return Make(Kind::DelayHeaders, 200, 1, pauseMs); }
    static HttpFault Endless(std::uint64_t announced, int sliceBytes, int pauseMs) {
        return Make(Kind::Endless, 200, sliceBytes, pauseMs, announced);
    }
    static HttpFault Redirect(std::string location) {
        HttpFault f = Make(Kind::Redirect, 302);
        f.location = std::move(location);
        return f;
    }
    // This fault for the next `count` requests only.
    HttpFault Times(int count) const {
        HttpFault f = *this;
        f.times = count;
        return f;
    }

private:
    static HttpFault Make(Kind kind, int status = 200, int pieces = 1, int pauseMs = 0,
                          std::uint64_t announced = 0) {
        HttpFault f;
        f.kind = kind;
        f.status = status;
        f.pieces = pieces;
        f.pauseMs = pauseMs;
        f.announced = announced;
        return f;
    }
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int connection = 0;  // the server's number for the TCP connection that carried it
    // The answer's Content-Encoding ("" for none) and the body bytes handed to the socket so far, each
    // recorded before it goes out.
    std::string contentEncoding;
    std::uint64_t bodyBytesSent = 0;

    // First header of that name (case-insensitive), or nothing.
    std::optional<std::string> Header(std::string_view name) const;
};

// One part of a multipart/form-data body.
struct MultipartPart {
    std::string name;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;
    std::string data;
};

// Splits a multipart body by the boundary named in `contentType`; nothing when the body is malformed
// (missing boundary, a part without its blank line, no closing delimiter).
std::optional<std::vector<MultipartPart>> ParseMultipart(std::string_view contentType, std::string_view body);

class HttpServer {
public:
    // Serves the files below `root`; GET of anything else answers 404, POST echoes its body with 200.
    explicit HttpServer(std::filesystem::path root);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    std::string Url(std::string_view path) const;
    // Applies to requests whose path (query ignored) equals `path`.
    void SetFault(std::string path, HttpFault fault);
    // Every request received so far, in order of arrival.
    std::vector<RecordedRequest> Requests() const;
    // With copies on, a file with a compressed copy beside it ("<file>.zst", "<file>.gz") is answered with
    // the copy and its Content-Encoding when the request's Accept-Encoding allows, as static servers that
    // serve precompressed files do. Off by default: tests that rewrite a served file would otherwise have
    // its old copy sent in its place.
    void ServeCompressedCopies(bool serve) { compressedCopies_ = serve; }

private:
    void AcceptLoop();
    void Serve(int socket, int connection);
    bool Answer(int socket, const RecordedRequest& request, std::size_t index);
    // The fault for a request now (a counted one counts this request).
    std::optional<HttpFault> FaultFor(std::string_view target) const;
    bool Stopping() const { return stopping_.load(); }

    std::filesystem::path root_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> compressedCopies_{false};
    mutable std::mutex mutex_;
    mutable std::map<std::string, HttpFault, std::less<>> faults_;  // counted faults wear off
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace Corvix::test

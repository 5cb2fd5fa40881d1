/*
 * Serves files under a root directory over loopback HTTP, echoes POST bodies, and misbehaves on
 * request. One thread accepts connections and starts a thread for each, which reads requests in
 * turn, records them and answers them. Before answering, the request path is looked up among the
 * faults set by the test, and a match changes the status, the length, the timing or the fate of
 * the connection. The request record, the faults and the list of connection threads are shared
 * under one mutex. Blocking waits are cut into short polls so that the destructor can join every
 * thread.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "tools/content-coding/content_coding.h"

namespace Corvix::test {
namespace {

constexpr int kSliceMs = 20;  // how often blocked server threads look at the stop flag
// Upper bound for one body slice; files are read slice by slice, so a large one is not held in
// memory whole.
constexpr size_t kSendChunk = 1 << 20;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because strncasecmp looks at no more than `a.size()` characters and
    // would accept a mere prefix.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

bool SendAll(int socket, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        // send may take only part of the data, so the loop goes on with the rest.
        data.remove_prefix(size_t(sent));
    }
    return true;
}

// True when the peer closed its side (or the socket failed).
bool PeerGone(int socket) {
    pollfd p{socket, POLLIN, 0};
    // A zero timeout makes this a check without waiting; no event means the peer is still there.
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    // End of stream reads as 0. MSG_PEEK leaves a waiting byte in place, so the start of a
    // following request is not lost to `fill` in Serve.
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Waits `ms` unless the server stops or the client leaves first; false in those cases.
template <class Stopping>
bool Pause(int socket, int ms, Stopping stopping) {
    // Sleeps in steps of at most kSliceMs and checks before each: 50 ms becomes 20, 20 and 10.
    // With `ms` at 0 only the stop flag is looked at.
    for (int waited = 0; waited < ms; waited += kSliceMs) {
        if (stopping() || PeerGone(socket)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSliceMs, ms - waited)));
    }
    return !stopping();
}

// Finds `key` among the semicolon-separated items of a header value, ignoring case, and strips one
// pair of quotes. In `form-data; name="a"` the first item has no equals sign and is passed over,
// and `name` gives `a`.
std::optional<std::string> ParameterOf(std::string_view header, std::string_view key) {
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view item = Trim(header.substr(start, end - start));
        const size_t equals = item.find('=');
        if (equals != std::string_view::npos && EqualsNoCase(Trim(item.substr(0, equals)), key)) {
            std::string_view value = Trim(item.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The coding of the compressed copy of `file` that the client accepts, or Identity.
Corvix::coding::Coding CopyToSend(const std::filesystem::path& file,
                                  const std::optional<std::string>& accept) {
    // The callback tells Negotiate whether a compressed copy lies beside the file, under the same
    // name plus the coding's suffix. The error_code overload makes a failed lookup count as no
    // copy instead of throwing.
    return Corvix::coding::Negotiate(accept.value_or(""), [&file](Corvix::coding::Coding coding) {
        std::error_code ec;
        return std::filesystem::is_regular_file(file.string() + std::string(CopySuffix(coding)), ec);
    });
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    // The first match wins when a header is repeated.
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return std::nullopt;
}

// Walks the body from delimiter to delimiter and returns the parts in order. It is strict: a
// missing boundary, bytes before the first delimiter, a header line without a colon or anything
// after the closing delimiter gives nullopt, not a partial list.
std::optional<std::vector<MultipartPart>> ParseMultipart(std::string_view contentType,
                                                         std::string_view body) {
    const auto boundary = ParameterOf(contentType, "boundary");
    if (!boundary || boundary->empty()) return std::nullopt;
    const std::string delimiter = "--" + *boundary;
    if (!body.starts_with(delimiter)) return std::nullopt;
    std::vector<MultipartPart> parts;
    // At the top of each round `pos` is just behind a delimiter, where either the closing `--` or
    // a line break must follow.
    size_t pos = delimiter.size();
    while (true) {
        if (body.substr(pos) == "--") return parts;  // closing delimiter, nothing after it
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos) return std::nullopt;
        const size_t dataStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. For an
        // empty part `next` equals `dataStart`.
        const size_t next = body.find("\r\n" + delimiter, dataStart);
        if (next == std::string_view::npos) return std::nullopt;
        MultipartPart part;
        for (size_t line = pos; line < headersEnd;) {
            size_t end = body.find("\r\n", line);
            // The last header line ends exactly at `headersEnd`; the step of 2 after it then moves
            // `line` past the limit and ends the loop.
            if (end == std::string_view::npos || end > headersEnd) end = headersEnd;
            const std::string_view text = body.substr(line, end - line);
            const size_t colon = text.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            const std::string_view key = Trim(text.substr(0, colon));
            const std::string_view value = Trim(text.substr(colon + 1));
            if (EqualsNoCase(key, "Content-Disposition")) {
                part.name = ParameterOf(value, "name").value_or("");
                part.fileName = ParameterOf(value, "filename");
            } else if (EqualsNoCase(key, "Content-Type")) {
                part.contentType = std::string(value);
            }
            line = end + 2;
        }
        part.data = std::string(body.substr(dataStart, next - dataStart));
        parts.push_back(std::move(part));
        // Skips the line break and the delimiter, which restores the position rule for the next
        // round.
        pos = next + 2 + delimiter.size();
    }
}

HttpServer::HttpServer(std::filesystem::path root) : root_(std::move(root)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("http server: no socket");
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers can run side by side; getsockname below
    // reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("http server: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the loop uses `listener_` at once and an exception above must not
    // leave a thread running.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
    // The flag has to be set before the joins, since the accept loop and the connection threads
    // end only once they see it or their client leaves.
    stopping_ = true;
    acceptor_.join();
    // No new connection threads start once the acceptor ended.
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
}

std::string HttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpServer::SetFault(std::string path, HttpFault fault) {
    // Replaces an earlier fault for the same path. FaultFor cuts off the query before its lookup,
    // so `path` must be given without one.
    std::lock_guard lock(mutex_);
    faults_[std::move(path)] = fault;
}

std::vector<RecordedRequest> HttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can read it while connection threads go on
    // recording.
    return requests_;
}

std::optional<HttpFault> HttpServer::FaultFor(std::string_view target) const {
    const std::string_view path = target.substr(0, target.find('?'));
    std::lock_guard lock(mutex_);
    const auto found = faults_.find(path);
    if (found == faults_.end()) return std::nullopt;
    // Copied before the entry may be erased. With `times` at 2 the first request lowers it to 1,
    // the second to 0 and removes the entry, and the third is answered normally; a `times` of 0
    // keeps the fault in place.
    HttpFault fault = found->second;
    if (fault.times > 0 && --found->second.times == 0) faults_.erase(found);
    return fault;
}

void HttpServer::AcceptLoop() {
    int next = 0;
    while (!Stopping()) {
        pollfd p{listener_, POLLIN, 0};
        // The timeout brings the loop back to the stop flag even when nobody connects.
        if (::poll(&p, 1, kSliceMs) <= 0) continue;
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) continue;
        // Headers and body go out in separate sends; without this, delayed acknowledgements stall each.
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Connections count from 1; each request records its number, which shows whether a client
        // reused a connection.
        const int connection = ++next;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, socket, connection] { Serve(socket, connection); });
    }
}

void HttpServer::Serve(int socket, int connection) {
    // Outlives a single request: bytes read beyond one request stay here as the start of the next.
    std::string buffer;
    char chunk[64 * 1024];
    // Reads until `buffer` holds at least `size` bytes; false when the client left or the server stops.
    auto fill = [&](size_t size) {
        while (buffer.size() < size) {
            pollfd p{socket, POLLIN, 0};
            if (Stopping()) return false;
            if (::poll(&p, 1, kSliceMs) <= 0) continue;
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, size_t(got));
        }
        return true;
    };
    bool keepAlive = true;
    while (keepAlive) {
        size_t headersEnd;
        while ((headersEnd = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill(buffer.size() + 1)) {
                ::close(socket);
                return;
            }
        RecordedRequest request;
        request.connection = connection;
        const std::string_view head(buffer.data(), headersEnd);
        // With no header lines there is no line break in `head`, so the request line takes all of
        // it and the loop below does not run.
        const size_t firstEnd = std::min(head.find("\r\n"), head.size());
        const std::string_view first = head.substr(0, firstEnd);
        const size_t space1 = first.find(' ');
        const size_t space2 = first.find(' ', space1 + 1);
        request.method = std::string(first.substr(0, space1));
        // For `GET /a HTTP/1.1` the spaces are at 3 and 6, so the target is the 2 characters from
        // index 4.
        request.target = std::string(first.substr(space1 + 1, space2 - space1 - 1));
        for (size_t line = firstEnd + 2; line < head.size();) {
            size_t end = std::min(head.find("\r\n", line), head.size());
            const std::string_view text = head.substr(line, end - line);
            const size_t colon = text.find(':');
            if (colon != std::string_view::npos)
                request.headers.emplace_back(std::string(Trim(text.substr(0, colon))),
                                             std::string(Trim(text.substr(colon + 1))));
            line = end + 2;
        }
        // `head` and `first` point into `buffer` and are invalid from here on; what is needed was
        // copied into `request`.
        buffer.erase(0, headersEnd + 4);
        // A client that sends Expect may hold its body back until this interim reply, and waiting
        // for the body first would stall both sides.
        if (request.Header("Expect") && !SendAll(socket, "HTTP/1.1 100 Continue\r\n\r\n")) break;
        const size_t length = std::stoul(request.Header("Content-Length").value_or("0"));
        if (!fill(length)) break;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            // The index lets Answer fill in the reply's details on this entry later, while other
            // connections append theirs.
            index = requests_.size();
            requests_.push_back(request);
        }
        const auto connectionHeader = request.Header("Connection");
        // Answer runs first, so a client asking for `close` still gets its reply; a false result
        // from it closes the connection as well.
        keepAlive =
            Answer(socket, request, index) && !(connectionHeader && EqualsNoCase(*connectionHeader, "close"));
    }
    ::close(socket);
}

// Sends one reply and returns whether the connection may carry another request. False covers
// failed sends, a stopping server and faults that need the connection to end.
bool HttpServer::Answer(int socket, const RecordedRequest& request, std::size_t index) {
    const auto fault = FaultFor(request.target);
    const auto stopping = [this] { return Stopping(); };
    const std::string path = request.target.substr(0, request.target.find('?'));
    using Kind = HttpFault::Kind;
    if (fault && fault->kind == Kind::DropConnection) return false;
    if (fault && fault->kind == Kind::Redirect)
        return SendAll(
            socket, "HTTP/1.1 302 Found\r\nLocation: " + fault->location + "\r\nContent-Length: 0\r\n\r\n");
    // After the pause this fault falls through to the ordinary reply.
    if (fault && fault->kind == Kind::DelayHeaders && !Pause(socket, fault->pauseMs, stopping)) return false;
    if (fault && fault->kind == Kind::Endless) {
        const std::string length = fault->announced > 0
                                       ? "Content-Length: " + std::to_string(fault->announced)
                                       : std::string("Connection: close");
        if (!SendAll(socket, "HTTP/1.1 200 OK\r\n" + length + "\r\n\r\n")) return false;
        // For this fault `pieces` is the number of bytes per send, at least 1. Sending goes on
        // until the client leaves or the server stops, whatever length was announced.
        const std::string zeros(std::size_t(std::max(fault->pieces, 1)), '\0');
        while (SendAll(socket, zeros) && Pause(socket, fault->pauseMs, stopping)) {
        }
        return false;
    }

    int status = 200;
    std::string body;
    std::optional<std::filesystem::path> file;
    std::string contentEncoding;
    // A status fault takes precedence over the method and the file, and its body is a short text
    // such as `status 503`.
    if (fault && fault->kind == Kind::Status) {
        status = fault->status;
        body = "status " + std::to_string(status);
    } else if (request.method == "POST") {
        body = request.body;
    } else {
        // The leading slash must go: joining `root_` with an absolute path would discard `root_`.
        const std::filesystem::path relative = std::filesystem::path(path).relative_path();
        // A `..` component anywhere in the path leads to the 404 below.
        const bool safe =
            std::none_of(relative.begin(), relative.end(), [](const auto& p) { return p == ".."; });
        std::error_code ec;
        if (safe && std::filesystem::is_regular_file(root_ / relative, ec)) {
            file = root_ / relative;
            const auto coding = compressedCopies_ ? CopyToSend(*file, request.Header("Accept-Encoding"))
                                                  : Corvix::coding::Coding::Identity;
            if (coding != Corvix::coding::Coding::Identity) {
                // From here the compressed copy is the file, so the length and the bytes sent are
                // those of the copy.
                file = file->string() + std::string(CopySuffix(coding));
                contentEncoding = ToString(coding);
            }
        } else {
            status = 404;
            body = "no such file";
        }
    }
    std::ifstream in;
    size_t size = body.size();
    if (file) {
        in.open(*file, std::ios::binary);
        size = size_t(std::filesystem::file_size(*file));
    }
    std::uint64_t announced = size;
    // Without an explicit value the announced length is 100 too high: a 40-byte body is announced
    // as 140.
    if (fault && fault->kind == Kind::WrongLength)
        announced = fault->announced > 0 ? fault->announced : size + 100;
    // Recorded before anything goes out: a client that has the bytes finds them in the record.
    const auto record = [&](std::uint64_t bodyBytes) {
        std::lock_guard lock(mutex_);
        requests_[index].contentEncoding = contentEncoding;
        requests_[index].bodyBytesSent = bodyBytes;
    };
    record(0);
    const std::string coding = contentEncoding.empty() ? "" : "Content-Encoding: " + contentEncoding + "\r\n";
    const std::string headers = "HTTP/1.1 " + std::to_string(status) + " " + std::string(Reason(status)) +
                                "\r\nContent-Length: " + std::to_string(announced) +
                                "\r\nContent-Type: application/octet-stream\r\n" + coding + "\r\n";
    if (!SendAll(socket, headers)) return false;

    // The body goes out in slices so faults can cut or slow it at a slice boundary.
    size_t limit = size;
    size_t slice = kSendChunk;
    // The headers announce the full size but only half is sent: 50 of 100 bytes, then silence.
    if (fault && fault->kind == Kind::StallMidBody) limit = size / 2;
    if (fault && fault->kind == Kind::SlowBody)
        slice = std::max<size_t>(1, (size + fault->pieces - 1) / fault->pieces);
    std::string piece;
    for (size_t sent = 0; sent < limit;) {
        const size_t n = std::min(slice, limit - sent);
        if (file) {
            piece.resize(n);
            in.read(piece.data(), std::streamsize(n));
        } else {
            piece.assign(body, sent, n);
        }
        // The count includes the slice about to be sent, so after a failed send it can exceed what
        // the client received.
        record(sent + n);
        if (!SendAll(socket, piece)) return false;
        sent += n;
        if (fault && fault->kind == Kind::SlowBody && sent < limit &&
            !Pause(socket, fault->pauseMs, stopping))
            return false;
    }
    if (fault && fault->kind == Kind::StallMidBody) {
        // Holds the connection open without sending until the client leaves or the server stops;
        // Pause checks for both far more often than once a second.
        while (Pause(socket, 1000, stopping)) {
        }
        return false;
    }
    // After a wrong length the client cannot tell where the next reply would begin, and closing is
    // what shows it that the body fell short.
    return !(fault && fault->kind == Kind::WrongLength);
}

}  // namespace Corvix::test

// corvix-serve: serves one folder over HTTP on loopback, for the demo and manual testing.
// GET and HEAD, single byte ranges, one access log line per request on stdout. Paths that climb out of
// the folder (also through links), NUL bytes and backslashes are refused. A file with a compressed copy
// beside it ("<file>.zst", "<file>.gz", as corvix-pack publishes them) is answered with the copy and its
// Content-Encoding when the request's Accept-Encoding allows; a range request gets the file's own bytes.

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "corvix/version.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"
#include "tools/content-coding/content_coding.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

struct Request {
    std::string method, target, range, acceptEncoding;
};

std::optional<Request> ReadRequest(int fd) {
    std::string data;
    char buffer[2048];
    while (data.find("\r\n\r\n") == std::string::npos) {
        if (data.size() > kMaxHeaderBytes) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        data.append(buffer, std::size_t(n));
    }
    Request r;
    const auto lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    const auto a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || b == a) return std::nullopt;
    r.method = line.substr(0, a);
    r.target = line.substr(a + 1, b - a - 1);
    for (std::size_t at = lineEnd + 2; at < data.size();) {
        const auto end = data.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        std::string header = data.substr(at, end - at);
        const auto colon = header.find(':');
        if (colon != std::string::npos) {
            const std::string key = platform::ToLower(header.substr(0, colon));
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (key == "range") r.range = value;
            if (key == "accept-encoding") r.acceptEncoding = value;
        }
        at = end + 2;
    }
    return r;
}

// The decoded path of a request target (query dropped), or nothing when it is malformed or unsafe.
std::optional<std::string> SafePath(const std::string& target) {
    std::string raw = target.substr(0, target.find_first_of("?#"));
    if (raw.empty() || raw[0] != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            int value = 0;
            if (i + 2 >= raw.size() ||
                std::from_chars(raw.data() + i + 1, raw.data() + i + 3, value, 16).ptr != raw.data() + i + 3)
                return std::nullopt;
            path += char(value);
            i += 2;
        } else {
            path += raw[i];
        }
    }
    path.erase(0, path.find_first_not_of('/'));
    if (!path.empty() && !platform::IsSafeRelativePath(path)) return std::nullopt;
    return path;
}

// Parses "bytes=a-b", "bytes=a-" or "bytes=-n" against a size. False when the range cannot be served.
bool ParseRange(const std::string& range, std::uintmax_t size, std::uintmax_t& first, std::uintmax_t& last) {
    if (!range.starts_with("bytes=") || range.find(',') != std::string::npos) return false;
    const std::string span = range.substr(6);
    const auto dash = span.find('-');
    if (dash == std::string::npos) return false;
    auto number = [](const std::string& s, std::uintmax_t& out) {
        return !s.empty() && std::from_chars(s.data(), s.data() + s.size(), out).ptr == s.data() + s.size();
    };
    const std::string a = span.substr(0, dash), b = span.substr(dash + 1);
    std::uintmax_t x = 0, y = 0;
    if (a.empty()) {
        if (!number(b, y) || y == 0 || size == 0) return false;
        first = y >= size ? 0 : size - y;
        last = size - 1;
        return true;
    }
    if (!number(a, x) || x >= size) return false;
    if (b.empty()) {
        y = size - 1;
    } else if (!number(b, y) || y < x) {
        return false;
    }
    first = x;
    last = y < size ? y : size - 1;
    return true;
}

void SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

// HEAD gets the headers of the GET answer without its body.
void Respond(int fd, int status, const char* reason, const std::string& headers, const std::string& body,
             bool withBody) {
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                             "\r\nConnection: close\r\n" + headers +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    SendAll(fd, head.data(), head.size());
    if (withBody) SendAll(fd, body.data(), body.size());
}

void LogLine(const std::string& peer, const Request& r, int status, std::uintmax_t bytes,
             Corvix::coding::Coding coding) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::printf("%s %s \"%s %s\" %d %ju %s\n", stamp, peer.c_str(), r.method.c_str(), r.target.c_str(),
                status, bytes, std::string(ToString(coding)).c_str());
    std::fflush(stdout);
}

// Whether `path`, resolved through links, lies inside the (resolved) folder `root`.
bool Inside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return !ec &&
           std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end()).first == root.end();
}

void Serve(int fd, const fs::path& root, const std::string& peer) {
    const auto request = ReadRequest(fd);
    if (!request) {
        Respond(fd, 400, "Bad Request", "", "", false);
        ::close(fd);
        return;
    }
    const Request& r = *request;
    using Corvix::coding::Coding;
    Coding coding = Coding::Identity;
    auto finish = [&](int status, const char* reason, const std::string& headers, const std::string& body) {
        Respond(fd, status, reason, headers, body, r.method != "HEAD");
        LogLine(peer, r, status, body.size(), coding);
    };
    const auto path = SafePath(r.target);
    std::error_code ec;
    const fs::path file = path ? root / *path : fs::path();
    if (r.method != "GET" && r.method != "HEAD") {
        finish(405, "Method Not Allowed", "Allow: GET, HEAD\r\n", "");
    } else if (!path || !Inside(root, file)) {
        finish(403, "Forbidden", "", "forbidden\n");
    } else if (!fs::is_regular_file(file, ec)) {
        finish(404, "Not Found", "", "not found\n");
    } else {
        const bool ranged = !r.range.empty();
        // A copy, like the file, must not lead out of the folder through a link.
        if (!ranged)
            coding = Corvix::coding::Negotiate(r.acceptEncoding, [&](Coding c) {
                const fs::path copy = file.string() + std::string(CopySuffix(c));
                std::error_code missing;
                return fs::is_regular_file(copy, missing) && Inside(root, copy);
            });
        const fs::path sent = file.string() + std::string(CopySuffix(coding));
        const std::uintmax_t size = fs::file_size(sent, ec);
        std::uintmax_t first = 0, last = size ? size - 1 : 0;
        if (ranged && !ParseRange(r.range, size, first, last)) {
            finish(416, "Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(size) + "\r\n",
                   "");
        } else {
            std::ifstream in(sent, std::ios::binary);
            const std::uintmax_t count = size ? last - first + 1 : 0;
            std::string body(count, '\0');
            in.seekg(std::streamoff(first));
            in.read(body.data(), std::streamsize(count));
            // Caches must keep the encodings of one address apart.
            std::string headers =
                "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nVary: Accept-Encoding\r\n";
            if (coding != Coding::Identity)
                headers += "Content-Encoding: " + std::string(ToString(coding)) + "\r\n";
            if (ranged) {
                headers += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                           "/" + std::to_string(size) + "\r\n";
                finish(206, "Partial Content", headers, body);
            } else {
                finish(200, "OK", headers, body);
            }
        }
    }
    ::close(fd);
}

constexpr const char* kUsage = "usage: corvix-serve <folder> [--port N]";

void Usage(std::ostream& out) {
    out << kUsage << "\n"
        << "       corvix-serve --version\n"
           "Serves the folder on http://127.0.0.1:N/ (default 8080; 0 picks a free port, which is printed).\n"
           "GET and HEAD with single byte ranges; one access log line per request on stdout (time, peer,\n"
           "request, status, body bytes sent, content coding). A file's compressed copy beside it\n"
           "(<file>.zst, <file>.gz) is sent with its Content-Encoding when the client accepts it.\n";
}

// A usage error: one line and the way to the help.
int UsageError(const std::string& problem) {
    std::cerr << "corvix-serve: " << problem << " (" << kUsage << "; see --help)\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return 0;
        } else if (arg == "--version") {
            std::cout << "corvix-serve " << CORVIX_VERSION << "\n";
            return 0;
        } else if (arg == "--port") {
            const std::string value = i + 1 < argc ? argv[++i] : "";
            if (std::from_chars(value.data(), value.data() + value.size(), port).ptr !=
                    value.data() + value.size() ||
                value.empty() || port < 0 || port > 65535)
                return UsageError("--port needs a number from 0 to 65535, not \"" + value + "\"");
        } else if (folder.empty() && !arg.starts_with("-")) {
            folder = arg;
        } else {
            return UsageError("unknown argument \"" + arg + "\"");
        }
    }
    if (folder.empty()) return UsageError("the folder to serve is required");
    std::error_code ec;
    const fs::path given = fs::absolute(folder, ec).lexically_normal();
    const fs::path root = fs::canonical(folder, ec);
    if (ec) {
        std::cerr << "corvix-serve: " << given.string() << ": no such folder\n";
        return 2;
    }
    if (!fs::is_directory(root)) {
        std::cerr << "corvix-serve: " << given.string() << ": is a file, not a folder\n";
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never another interface
    address.sin_port = htons(std::uint16_t(port));
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        const int error = errno;
        std::cerr << "corvix-serve: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(error)
                  << "\n";
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("serving %s on http://127.0.0.1:%d/\n", root.c_str(), ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (fd < 0) continue;
        char text[INET_ADDRSTRLEN] = "?";
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        std::thread(Serve, fd, root, std::string(text)).detach();
    }
}

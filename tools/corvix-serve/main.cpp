// corvix-serve: serves one folder over HTTP on loopback, for the demo and manual testing.
// GET and HEAD, single byte ranges, one access log line per request on stdout. Paths that climb out of
// the folder (also through links), NUL bytes and backslashes are refused. A file with a compressed copy
// beside it ("<file>.zst", "<file>.gz", as corvix-pack publishes them) is answered with the copy and its
// Content-Encoding when the request's Accept-Encoding allows; a range request gets the file's own bytes.
//
// With --reward-key it is also the demo's reward API: "GET /api/reward?user=&room=&round=&coins=&sig="
// pays a win once when sig is the HMAC-SHA256 (hex) of "user|room|round|coins" under the key, the one the
// game server signs its reward tickets with.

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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "corvix/version.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"
#include "tools/content-coding/content_coding.h"
#include "tools/signing/signing.h"

namespace {
namespace fs = std::filesystem;

// Checked before each read, so a request head can reach 16384 + 2048 bytes, one more buffer,
// before it is turned down.
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

// A header the client did not send leaves its field empty; Serve takes an empty range as a request
// for the whole file.
struct Request {
    std::string method, target, range, acceptEncoding;
};

// Reads up to the blank line that ends the headers and ignores whatever follows it. Nothing when
// the peer closes early, a read fails, the headers grow too long or the request line lacks two
// separate spaces.
std::optional<Request> ReadRequest(int fd) {
    std::string data;
    char buffer[2048];
    // Searches the whole text gathered so far, so an end marker split over two reads is still
    // found.
    while (data.find("\r\n\r\n") == std::string::npos) {
        if (data.size() > kMaxHeaderBytes) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        data.append(buffer, std::size_t(n));
    }
    Request r;
    const auto lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    // The target runs from the first space to the last, so a target with spaces inside stays
    // whole. With one space both searches meet at the same place, which the next line refuses.
    const auto a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || b == a) return std::nullopt;
    r.method = line.substr(0, a);
    r.target = line.substr(a + 1, b - a - 1);
    // The loop above guarantees a line end, so lineEnd is valid here. The empty line that closes
    // the headers gives end == at and stops the walk.
    for (std::size_t at = lineEnd + 2; at < data.size();) {
        const auto end = data.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        std::string header = data.substr(at, end - at);
        const auto colon = header.find(':');
        if (colon != std::string::npos) {
            // Header names are case-insensitive, hence the lowering. When a header is repeated,
            // the later value replaces the earlier one.
            const std::string key = platform::ToLower(header.substr(0, colon));
            std::string value = header.substr(colon + 1);
            // Drops the spaces after the colon; a value of nothing but spaces becomes empty,
            // because npos erases it all.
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
    // The query is cut off before decoding, so an escaped "%3F" stays part of the path instead of
    // starting a query.
    std::string raw = target.substr(0, target.find_first_of("?#"));
    if (raw.empty() || raw[0] != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%') {
            int value = 0;
            // Two characters must follow the percent sign and both must be consumed as hex: "%41"
            // becomes 'A', "%4" is too short, and "%4g" stops one character early and is refused.
            if (i + 2 >= raw.size() ||
                std::from_chars(raw.data() + i + 1, raw.data() + i + 3, value, 16).ptr != raw.data() + i + 3)
                return std::nullopt;
            path += char(value);
            i += 2;
        } else {
            path += raw[i];
        }
    }
    // The leading slashes must go, since joining an absolute path to the root in Serve would
    // replace the root. A target of "/" becomes an empty path, which stands for the folder itself
    // and ends as 404.
    path.erase(0, path.find_first_not_of('/'));
    // The check sees the decoded text, so "%2e%2e" is judged as "..".
    if (!path.empty() && !platform::IsSafeRelativePath(path)) return std::nullopt;
    return path;
}

// Percent-decodes a query component ('+' is a space); nothing when an escape is malformed.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            int value = 0;
            if (i + 2 >= text.size() ||
                std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr !=
                    text.data() + i + 3)
                return std::nullopt;
            out += char(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The query's parameters (the last of a repeated name wins); nothing when one is malformed.
std::optional<std::map<std::string, std::string>> Query(const std::string& target) {
    std::map<std::string, std::string> out;
    const auto mark = target.find('?');
    // No query is not an error: the caller gets an empty map, while a malformed escape gives
    // nothing at all.
    if (mark == std::string::npos) return out;
    std::string_view rest(target);
    rest.remove_prefix(mark + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find('&'));
        // Removes the pair and its '&'. The minimum covers the last pair, which has none: for
        // "b=2" the length plus one is 4, but only 3 characters are left.
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an escaped '&' or '=' stays inside its key or value.
        // Only the first '=' divides: "a=b=c" gives the value "b=c", and a bare "a" gives an empty
        // value.
        auto key = Unescape(pair.substr(0, eq));
        auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!key || !value) return std::nullopt;
        out[*key] = std::move(*value);
    }
    return out;
}

// The reward API: every ticket is paid once, and only with a good signature.
class Rewards {
public:
    explicit Rewards(std::string key) : key_(std::move(key)) {}

    // The reason is only a pointer, so it must point at text that outlives the answer; Pay uses
    // literals.
    struct Answer {
        int status;
        const char* reason;
        std::string body;  // JSON
    };
    // Called from several connection threads at once. The parsing and the signature check touch no
    // shared state and run before the lock; only the bookkeeping of a good ticket runs under it.
    Answer Pay(const std::map<std::string, std::string>& query) {
        // A missing parameter reads as an empty string, so it takes the same path as one sent
        // empty.
        const auto field = [&](const char* name) {
            const auto it = query.find(name);
            return it == query.end() ? std::string() : it->second;
        };
        const std::string user = field("user"), room = field("room"), round = field("round"),
                          coins = field("coins"), sig = field("sig");
        int amount = 0;
        // The whole text must be a positive int: "12x" leaves characters over, "0" and "-5" fail
        // the last test, and a number too large for int leaves amount at 0 and fails there too.
        const bool counted = std::from_chars(coins.data(), coins.data() + coins.size(), amount).ptr ==
                                 coins.data() + coins.size() &&
                             !coins.empty() && amount > 0;
        // Uses the coins as they arrived, not the parsed number, because the signer hashed that
        // exact text. User "ann", room "Lobby", round "7" and 50 coins give "ann|Lobby|7|50".
        const std::string signedText = user + "|" + room + "|" + round + "|" + coins;
        if (user.empty() || !counted || !Corvix::signing::Verify(key_, signedText, sig))
            return {403, "Forbidden", R"({"ok":false,"reason":"bad ticket"})"};
        // Recording the ticket and adding to the balance form one step. Without the lock, two
        // threads could change the set and the map at the same time.
        std::lock_guard lock(mutex_);
        // The insert is both the test and the record: of two requests with the same ticket, just
        // one sees a new entry and goes on to pay.
        if (!paid_.insert(signedText).second)
            return {409, "Conflict", R"({"ok":false,"reason":"already paid"})"};
        balances_[user] += amount;
        return {200, "OK",
                R"({"ok":true,"coins":)" + coins + R"(,"balance":)" + std::to_string(balances_[user]) + "}"};
    }

private:
    // Const after construction, which is why Pay can read it without taking the mutex.
    const std::string key_;
    std::mutex mutex_;
    // The signed texts of the tickets already paid, guarded by mutex_ like the balances. It is
    // kept in memory and lasts as long as this object.
    std::set<std::string> paid_;
    std::map<std::string, long long> balances_;
};

// Without a leading slash, because it is compared with the result of SafePath, which strips it.
constexpr std::string_view kRewardPath = "api/reward";

// Parses "bytes=a-b", "bytes=a-" or "bytes=-n" against a size. False when the range cannot be served.
bool ParseRange(const std::string& range, std::uintmax_t size, std::uintmax_t& first, std::uintmax_t& last) {
    // A comma means several ranges, which are not served.
    if (!range.starts_with("bytes=") || range.find(',') != std::string::npos) return false;
    const std::string span = range.substr(6);
    const auto dash = span.find('-');
    if (dash == std::string::npos) return false;
    // Accepts a text only when it is not empty and is consumed to its end, so "5x" fails.
    auto number = [](const std::string& s, std::uintmax_t& out) {
        return !s.empty() && std::from_chars(s.data(), s.data() + s.size(), out).ptr == s.data() + s.size();
    };
    const std::string a = span.substr(0, dash), b = span.substr(dash + 1);
    std::uintmax_t x = 0, y = 0;
    // The form "-n" asks for the last n bytes: with a size of 1000, "-200" gives 800 to 999, and
    // "-5000" gives the whole file. An empty file is refused first, since size - 1 would wrap
    // around.
    if (a.empty()) {
        if (!number(b, y) || y == 0 || size == 0) return false;
        first = y >= size ? 0 : size - y;
        last = size - 1;
        return true;
    }
    // A start at or past the end cannot be served. This also refuses every start in an empty file,
    // so the size - 1 below cannot wrap.
    if (!number(a, x) || x >= size) return false;
    if (b.empty()) {
        y = size - 1;
    } else if (!number(b, y) || y < x) {
        return false;
    }
    first = x;
    // An end past the file is cut to its last byte: "900-5000" of 1000 bytes becomes 900 to 999.
    last = y < size ? y : size - 1;
    return true;
}

// One send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// keeps a peer that has closed from raising SIGPIPE, which would end the whole server. On an error
// the rest is dropped and the caller is not told.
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
    // Each line in `headers` must bring its own line break, as the length follows directly. The
    // length is that of the body even when the body is held back, as HEAD needs.
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                             "\r\nConnection: close\r\n" + headers +
                             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    SendAll(fd, head.data(), head.size());
    if (withBody) SendAll(fd, body.data(), body.size());
}

// Connection threads log side by side, so the time goes through gmtime_r into a local struct and
// the line is written by a single printf. The flush makes it appear at once when stdout is a pipe
// or a file.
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
    // The weak form also accepts a path whose last parts do not exist, so a missing file can still
    // get 404 rather than 403.
    const fs::path resolved = fs::weakly_canonical(path, ec);
    // Compares whole path components, not characters: with the root /srv/www, the path /srv/www2/a
    // differs at "www2" and is outside. The root must already be canonical for this to hold.
    return !ec &&
           std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end()).first == root.end();
}

// Runs on its own thread, answers one request and owns the socket, closing it on both ways out.
// `rewards` is null when no key was given, and the reward path is then looked up in the folder
// like any other.
void Serve(int fd, const fs::path& root, const std::string& peer, Rewards* rewards) {
    const auto request = ReadRequest(fd);
    if (!request) {
        // No parsed request exists here, so there is nothing to put into the access log.
        Respond(fd, 400, "Bad Request", "", "", false);
        ::close(fd);
        return;
    }
    const Request& r = *request;
    using Corvix::coding::Coding;
    Coding coding = Coding::Identity;
    // Captures `coding` by reference, so the log shows the coding negotiated later on, not the
    // initial one.
    auto finish = [&](int status, const char* reason, const std::string& headers, const std::string& body) {
        Respond(fd, status, reason, headers, body, r.method != "HEAD");
        LogLine(peer, r, status, body.size(), coding);
    };
    const auto path = SafePath(r.target);
    std::error_code ec;
    const fs::path file = path ? root / *path : fs::path();
    const std::string json = "Content-Type: application/json\r\nCache-Control: no-store\r\n";
    if (r.method != "GET" && r.method != "HEAD") {
        finish(405, "Method Not Allowed", "Allow: GET, HEAD\r\n", "");
    } else if (rewards && path && *path == kRewardPath) {
        // Goes back to the raw target, because SafePath has dropped the query. The reward branch
        // comes before the file checks, so a file of that name is hidden while the API is on.
        const auto query = Query(r.target);
        if (!query) {
            finish(400, "Bad Request", json, R"({"ok":false,"reason":"bad query"})");
        } else {
            const auto paid = rewards->Pay(*query);
            finish(paid.status, paid.reason, json, paid.body);
        }
    } else if (!path || !Inside(root, file)) {
        finish(403, "Forbidden", "", "forbidden\n");
    } else if (!fs::is_regular_file(file, ec)) {
        finish(404, "Not Found", "", "not found\n");
    } else {
        // Byte positions refer to the file itself, so a ranged request skips the negotiation and
        // keeps the Identity coding.
        const bool ranged = !r.range.empty();
        // A copy, like the file, must not lead out of the folder through a link.
        if (!ranged)
            coding = Corvix::coding::Negotiate(r.acceptEncoding, [&](Coding c) {
                const fs::path copy = file.string() + std::string(CopySuffix(c));
                // A separate error code keeps a missing copy from throwing; that coding is then
                // simply not available.
                std::error_code missing;
                return fs::is_regular_file(copy, missing) && Inside(root, copy);
            });
        // Size, range and body are all taken from this one path, so the length sent matches the
        // bytes of the chosen copy.
        const fs::path sent = file.string() + std::string(CopySuffix(coding));
        const std::uintmax_t size = fs::file_size(sent, ec);
        // For an empty file `last` stays 0 instead of wrapping, and the count below is set to 0
        // separately.
        std::uintmax_t first = 0, last = size ? size - 1 : 0;
        if (ranged && !ParseRange(r.range, size, first, last)) {
            // The refusal reports the real size, so the client can ask again with a range that
            // fits.
            finish(416, "Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(size) + "\r\n",
                   "");
        } else {
            std::ifstream in(sent, std::ios::binary);
            // Both ends are inclusive, so 0 to 99 makes 100 bytes.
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

constexpr const char* kUsage = "usage: corvix-serve <folder> [--port N] [--reward-key FILE]";

void Usage(std::ostream& out) {
    out << kUsage << "\n"
        << "       corvix-serve --version\n"
           "Serves the folder on http://127.0.0.1:N/ (default 8080; 0 picks a free port, which is printed).\n"
           "GET and HEAD with single byte ranges; one access log line per request on stdout (time, peer,\n"
           "request, status, body bytes sent, content coding). A file's compressed copy beside it\n"
           "(<file>.zst, <file>.gz) is sent with its Content-Encoding when the client accepts it.\n"
           "--reward-key FILE also answers the reward API, GET /api/reward?user=&room=&round=&coins=&sig=:\n"
           "it pays each ticket once when sig is the hex HMAC-SHA256 of \"user|room|round|coins\" under the\n"
           "secret on the file's first line (200 {\"ok\":true,\"coins\":N,\"balance\":B}; 403 bad ticket;\n"
           "409 already paid).\n";
}

// A usage error: one line and the way to the help.
int UsageError(const std::string& problem) {
    std::cerr << "corvix-serve: " << problem << " (" << kUsage << "; see --help)\n";
    return 2;
}
}  // namespace

// Arguments, folder and key are all checked before the socket is opened. Exit code 2 reports a
// fault in those, 1 a failure to listen; otherwise the accept loop runs until the process is
// ended.
int main(int argc, char** argv) {
    std::string folder, rewardKeyFile;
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
        } else if (arg == "--reward-key") {
            if (i + 1 >= argc) return UsageError("--reward-key needs a file");
            rewardKeyFile = argv[++i];
        } else if (folder.empty() && !arg.starts_with("-")) {
            // Only the first plain argument is the folder; a second one falls through to the error
            // below.
            folder = arg;
        } else {
            return UsageError("unknown argument \"" + arg + "\"");
        }
    }
    if (folder.empty()) return UsageError("the folder to serve is required");
    std::error_code ec;
    // Kept for the messages below, since the canonical path is empty when the folder cannot be
    // resolved.
    const fs::path given = fs::absolute(folder, ec).lexically_normal();
    // Links in the root are resolved once here, because Inside compares it with resolved paths.
    const fs::path root = fs::canonical(folder, ec);
    if (ec) {
        std::cerr << "corvix-serve: " << given.string() << ": no such folder\n";
        return 2;
    }
    if (!fs::is_directory(root)) {
        std::cerr << "corvix-serve: " << given.string() << ": is a file, not a folder\n";
        return 2;
    }
    std::unique_ptr<Rewards> rewards;
    if (!rewardKeyFile.empty()) {
        std::ifstream in(rewardKeyFile);
        std::string key;
        if (!in || !std::getline(in, key) || key.empty()) {
            std::cerr << "corvix-serve: " << rewardKeyFile << ": cannot read a reward key\n";
            return 2;
        }
        rewards = std::make_unique<Rewards>(std::move(key));
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets a restarted server bind its port again while old connections still linger in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never another interface
    address.sin_port = htons(std::uint16_t(port));
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        // Saved before printing, since the stream output may change errno.
        const int error = errno;
        std::cerr << "corvix-serve: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(error)
                  << "\n";
        return 1;
    }
    // With port 0 the system picks the port, so the real one is read back before it is printed.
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
        // The thread gets its own copies of the root and the peer text, and takes over the socket.
        // The plain rewards pointer stays valid because this loop never leaves main, which owns
        // the object.
        std::thread(Serve, fd, root, std::string(text), rewards.get()).detach();
    }
}

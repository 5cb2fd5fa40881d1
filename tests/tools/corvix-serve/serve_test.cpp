/*
 * Runs the server program as a child process and checks what it sends back over raw loopback
 * connections. Each test fills a temporary folder, starts a ServeProcess on it, takes the port
 * from the first printed line, then walks a table of cases, sending each request on its own
 * connection through Exchange. The first two tests also read one log line after each request, so
 * requests and ReadLine calls must stay paired and in order. The cases of a test share one running
 * server, so whatever state it keeps carries over from one case to the next.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "tests/support/temp_dir.h"
#include "tools/content-coding/content_coding.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that the child
// inherits the test's environment.
extern char** environ;

namespace {
using Corvix::test::TempDir;

// corvix-serve on a free loopback port, serving `folder`; its standard output is read line by line.
class ServeProcess {
public:
    // Returns after the child's first line has been read, so Port() is settled by then. When the
    // pipe or the spawn fails, or the line holds no address, port_ stays 0, which the tests catch
    // with ASSERT_GT.
    explicit ServeProcess(const std::filesystem::path& folder, const std::vector<std::string>& extra = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, whose read end the test
        // keeps.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // argv holds bare pointers into these strings, so they need names that live until
        // posix_spawn has returned.
        const std::string program = CORVIX_SERVE_PROGRAM, dir = folder.string();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(dir.c_str()),
                                   const_cast<char*>("--port"), const_cast<char*>("0")};
        for (const auto& arg : extra) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // A failed spawn may leave pid_ unspecified; -1 makes the destructor skip kill and
        // waitpid.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // The parent must also give up its own copy of the write end, or ReadLine would wait
        // forever instead of seeing the end of output once the child exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        const std::string banner = ReadLine();
        const auto at = banner.find("127.0.0.1:");
        // The searched text is 10 characters long, so the digits start at at + 10; stoi stops at
        // the first character that is not a digit.
        if (at != std::string::npos) port_ = std::stoi(banner.substr(at + 10));
    }
    // The child is stopped and reaped before the read end closes, so it does not write to a pipe
    // without a reader and leaves no zombie behind.
    ~ServeProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    // A copy would signal the same child and close the same stream a second time.
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int Port() const { return port_; }
    // The next line the server printed, without its line break; empty once it has closed its output.
    std::string ReadLine() {
        // A line longer than 4095 characters comes back in pieces, one per call, which would break
        // the pairing of requests and log lines.
        char line[4096];
        if (!out_ || !std::fgets(line, sizeof line, out_)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

private:
    // Stays at or below zero when there is no child to stop.
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
};

// Sends a raw request (so paths reach the server exactly as written) and reads the answer to its end.
std::string Exchange(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    std::string answer;
    // A failed connection or a partial send gives an empty answer. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test program.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        // Reads until the server closes the connection or an error occurs; a connection kept open
        // would block here.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return answer;
}

TEST(CorvixServe, ServesFilesAndRangesAndRefusesClimbingPaths) {
    TempDir dir;
    // Lies beside the served folder, so its text showing up in any answer means that a path got
    // out.
    dir.Write("secret.txt", "outside");
    dir.Write("www/hello.txt", "hello, world");
    dir.Write("www/sub/deep.bin", "deep");
    // The link points at the parent of www, so /link/secret.txt reaches the secret without any
    // ".." in the path.
    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "www" / "link");
    ServeProcess serve(dir.Path() / "www");
    ASSERT_GT(serve.Port(), 0) << "the server printed its port";

    const struct {
        const char* name;
        std::string method, target, headers;
        const char* status;  // the status line
        const char* body;    // nullptr: not checked
        const char* header;  // a header the answer must carry, or ""
    } cases[] = {
        {"whole file", "GET", "/hello.txt", "", "HTTP/1.1 200 OK", "hello, world", "Content-Length: 12"},
        {"query ignored", "GET", "/sub/deep.bin?v=3", "", "HTTP/1.1 200 OK", "deep", ""},
        {"range", "GET", "/hello.txt", "Range: bytes=7-11\r\n", "HTTP/1.1 206 Partial Content", "world",
         "Content-Range: bytes 7-11/12"},
        {"open range", "GET", "/hello.txt", "Range: bytes=7-\r\n", "HTTP/1.1 206 Partial Content", "world",
         ""},
        {"suffix range", "GET", "/hello.txt", "Range: bytes=-5\r\n", "HTTP/1.1 206 Partial Content", "world",
         ""},
        {"range past the end", "GET", "/hello.txt", "Range: bytes=50-\r\n",
         "HTTP/1.1 416 Range Not Satisfiable", nullptr, "Content-Range: bytes */12"},
        {"head", "HEAD", "/hello.txt", "", "HTTP/1.1 200 OK", "", "Content-Length: 12"},
        {"missing", "GET", "/none.txt", "", "HTTP/1.1 404 Not Found", nullptr, ""},
        {"other method", "POST", "/hello.txt", "", "HTTP/1.1 405 Method Not Allowed", nullptr, ""},
        {"climbing", "GET", "/../secret.txt", "", "HTTP/1.1 403 Forbidden", nullptr, ""},
        {"climbing, escaped", "GET", "/%2e%2e/secret.txt", "", "HTTP/1.1 403 Forbidden", nullptr, ""},
        {"climbing inside", "GET", "/sub/..%2f..%2fsecret.txt", "", "HTTP/1.1 403 Forbidden", nullptr, ""},
        {"climbing through a link", "GET", "/link/secret.txt", "", "HTTP/1.1 403 Forbidden", nullptr, ""},
        {"NUL", "GET", "/hello.txt%00.png", "", "HTTP/1.1 403 Forbidden", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = Exchange(
            serve.Port(), c.method + " " + c.target + " HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n");
        const auto split = answer.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos) << answer;
        // Keeping the first line break of the blank line lets the last header be found with its
        // "\r\n" like the others.
        const std::string head = answer.substr(0, split + 2), body = answer.substr(split + 4);
        EXPECT_EQ(head.substr(0, head.find("\r\n")), c.status);
        // An empty string is still compared, so the HEAD case demands no body although
        // Content-Length says 12.
        if (c.body) {
            EXPECT_EQ(body, c.body);
        }
        if (*c.header) {
            // The line break after the value rules out longer values: 12 does not match 120.
            EXPECT_NE(head.find(std::string(c.header) + "\r\n"), std::string::npos) << head;
        }
        EXPECT_EQ(answer.find("outside"), std::string::npos) << "nothing from outside the folder";
        // One access log line per request, with the request line and the status.
        const std::string logged = serve.ReadLine();
        // The log must show the target as it was sent, with its escapes and query.
        EXPECT_NE(logged.find("\"" + c.method + " " + c.target + "\""), std::string::npos) << logged;
        // "HTTP/1.1 " takes 9 characters, so "HTTP/1.1 206 Partial Content" gives "206".
        const std::string code = std::string(c.status).substr(9, 3);
        EXPECT_NE(logged.find("\" " + code + " "), std::string::npos) << logged;
    }
}

// Splits an answer into its head (with the last line break) and its body.
std::pair<std::string, std::string> Split(const std::string& answer) {
    const auto split = answer.find("\r\n\r\n");
    // An answer without a blank line goes whole into the head, where the failure messages print
    // it.
    if (split == std::string::npos) return {answer, ""};
    return {answer.substr(0, split + 2), answer.substr(split + 4)};
}

TEST(CorvixServe, SendsTheCompressedCopyTheClientAccepts) {
    using Corvix::coding::Coding;
    TempDir dir;
    // Starts with "line", the four bytes that the range 0-3 must return.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of a list that shrinks\n";
    const std::string gz = *Corvix::coding::Compress(Coding::Gzip, text);
    const std::string zst = *Corvix::coding::Compress(Coding::Zstd, text);
    for (const char* name : {"list.txt", "only-gzip.txt", "leak.txt"})
        dir.Write(std::string("www/") + name, text);
    dir.Write("www/list.txt.gz", gz);
    dir.Write("www/list.txt.zst", zst);
    dir.Write("www/only-gzip.txt.gz", gz);
    // This is not gzip data and differs from the text, so following the link from leak.txt.gz
    // would show in the body.
    dir.Write("outside.gz", "outside");
    std::filesystem::create_symlink(dir.Path() / "outside.gz", dir.Path() / "www/leak.txt.gz");
    ServeProcess serve(dir.Path() / "www");
    ASSERT_GT(serve.Port(), 0);

    // A quality of 0 refuses a coding, which leaves gzip in the third case. Asking for list.txt.gz
    // by name yields the same bytes as the negotiated copy, but as a plain file without
    // Content-Encoding.
    const struct {
        const char* name;
        std::string request;  // method and target
        std::string headers;
        std::string body;
        const char* coding;  // the Content-Encoding sent and logged ("identity": none)
    } cases[] = {
        {"both accepted: zstd", "GET /list.txt", "Accept-Encoding: gzip, zstd\r\n", zst, "zstd"},
        {"gzip accepted", "GET /list.txt?v=1", "Accept-Encoding: gzip\r\n", gz, "gzip"},
        {"zstd refused", "GET /list.txt", "Accept-Encoding: zstd;q=0, gzip\r\n", gz, "gzip"},
        {"none accepted", "GET /list.txt", "", text, "identity"},
        {"no copy in the accepted coding", "GET /only-gzip.txt", "Accept-Encoding: zstd\r\n", text,
         "identity"},
        {"a range is of the file's own bytes", "GET /list.txt",
         "Accept-Encoding: zstd\r\nRange: bytes=0-3\r\n", "line", "identity"},
        {"head", "HEAD /list.txt", "Accept-Encoding: zstd\r\n", "", "zstd"},
        {"the copy asked for by name", "GET /list.txt.gz", "Accept-Encoding: gzip\r\n", gz, "identity"},
        {"a copy that links out of the folder", "GET /leak.txt", "Accept-Encoding: gzip\r\n", text,
         "identity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [head, body] =
            Split(Exchange(serve.Port(), c.request + " HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n"));
        EXPECT_EQ(body, c.body);
        const std::string coding = c.coding;
        // Checks both ways: the header must be present for a compressed copy and absent for
        // identity.
        EXPECT_EQ(head.find("Content-Encoding:") != std::string::npos, coding != "identity") << head;
        if (coding != "identity") {
            EXPECT_NE(head.find("Content-Encoding: " + coding + "\r\n"), std::string::npos) << head;
            // The length must be that of the compressed copy, also for HEAD, where no body would
            // reveal a mismatch.
            const std::string& copy = coding == "zstd" ? zst : gz;
            EXPECT_NE(head.find("Content-Length: " + std::to_string(copy.size()) + "\r\n"), std::string::npos)
                << head;
        }
        // Expected for identity answers too, since a cache must know that another Accept-Encoding
        // may get other bytes.
        EXPECT_NE(head.find("Vary: Accept-Encoding\r\n"), std::string::npos) << head;
        const std::string logged = serve.ReadLine();
        EXPECT_TRUE(logged.ends_with(" " + coding)) << logged;
    }
}

// Signs with OpenSSL directly, so the expected signatures do not depend on the project's own
// signing code.
std::string HexMac(const std::string& key, const std::string& text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // High half first: the byte 0x5b becomes "5b". SHA-256 gives 32 bytes and so 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[mac[i] >> 4];
        hex += kDigits[mac[i] & 15];
    }
    return hex;
}

// The status code and body of an answer.
std::pair<int, std::string> StatusAndBody(const std::string& answer) {
    const auto space = answer.find(' ');
    const auto body = answer.find("\r\n\r\n");
    // Status 0 matches no expected code, and the raw answer in place of the body shows up in the
    // failure message.
    if (space == std::string::npos || body == std::string::npos) return {0, answer};
    return {std::stoi(answer.substr(space + 1, 3)), answer.substr(body + 4)};
}

TEST(CorvixServe, TheRewardApiPaysEachSignedTicketOnce) {
    TempDir dir;
    // The file ends in a line break that is not part of the key the tickets are signed with, so
    // the server has to leave it out.
    const auto key = dir.Write("reward.key", "s3cret\n");
    dir.Write("www/svrconfig.json", "{}");
    ServeProcess server(dir.Path() / "www", {"--reward-key", key.string()});
    ASSERT_GT(server.Port(), 0);
    // The signed text is user, room, round and coins joined by "|", with the room in its decoded
    // form rather than as the query escapes it.
    const std::string good = HexMac("s3cret", "ann|Daisy Hall|1|100");
    const auto ask = [&](const std::string& query) {
        return StatusAndBody(
            Exchange(server.Port(), "GET /api/reward?" + query + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    };
    // The order matters. The first case pays 100; the second writes the space as + instead of %20
    // and must still count as the same ticket. The refused cases pay nothing and leave round 2
    // open, so the last one brings the balance to 100 + 50 = 150.
    const struct {
        const char* name;
        std::string query;
        int status;
        std::string body;
    } cases[] = {
        {"a signed ticket", "user=ann&room=Daisy%20Hall&round=1&coins=100&sig=" + good, 200,
         R"({"ok":true,"coins":100,"balance":100})"},
        {"the same ticket again", "user=ann&room=Daisy+Hall&round=1&coins=100&sig=" + good, 409,
         R"({"ok":false,"reason":"already paid"})"},
        {"more coins than signed", "user=ann&room=Daisy%20Hall&round=1&coins=1000&sig=" + good, 403,
         R"({"ok":false,"reason":"bad ticket"})"},
        {"another user", "user=bob&room=Daisy%20Hall&round=1&coins=100&sig=" + good, 403,
         R"({"ok":false,"reason":"bad ticket"})"},
        {"no signature", "user=ann&room=Daisy%20Hall&round=2&coins=100", 403,
         R"({"ok":false,"reason":"bad ticket"})"},
        {"signed with another key",
         "user=ann&room=Daisy%20Hall&round=2&coins=100&sig=" + HexMac("guess", "ann|Daisy Hall|2|100"), 403,
         R"({"ok":false,"reason":"bad ticket"})"},
        {"a malformed escape", "user=%zz", 400, R"({"ok":false,"reason":"bad query"})"},
        {"the next round",
         "user=ann&room=Daisy%20Hall&round=2&coins=50&sig=" + HexMac("s3cret", "ann|Daisy Hall|2|50"), 200,
         R"({"ok":true,"coins":50,"balance":150})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, body] = ask(c.query);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, c.body);
    }
    // The folder is still served beside the API.
    EXPECT_EQ(StatusAndBody(Exchange(server.Port(), "GET /svrconfig.json HTTP/1.1\r\n\r\n")).second, "{}");
}

}  // namespace

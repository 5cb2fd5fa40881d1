#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <optional>
#include <utility>

#include "host/diag/log_writer.h"
#include "host/update/game_manager.h"
#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/web/web_request.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace {

using Corvix::GameManager;

class Probes : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        platform::DeviceProfile profile;
        profile.persistentDataPath = data.Path();
        platform::Application::ApplyProfile(profile);
        manager = platform::SceneObject::Create("GameManager")->AddComponent<GameManager>();
        root.Write("hello.txt", "hello there");
    }
    void TearDown() override {
        EngineTest::TearDown();
        Corvix::LogWriter::Reset();
        platform::Application::Reset();
    }
    // A callback that records its one call; further calls are counted too.
    GameManager::PostCallback Recorder() {
        return [this](std::string result, std::string text) {
            ++calls;
            answer = {std::move(result), std::move(text)};
        };
    }
    void RunUntilAnswered() {
        for (int i = 0; i < 3000 && calls == 0; ++i) {
            platform::web::RequestSystem::Shared().Poll(10);
            engine.Frames(1);
        }
        engine.Frames(2);  // no second call follows
    }

    Corvix::test::TempDir data, root;
    Corvix::test::HttpServer server{root.Path()};
    GameManager* manager = nullptr;
    int calls = 0;
    std::optional<std::pair<std::string, std::string>> answer;
};

TEST_F(Probes, PingAnswersSuccessWithTheTextOrTheErrorWithNothing) {
    server.SetFault("/down", Corvix::test::HttpFault::Status(500));
    const struct {
        const char* path;
        const char* result;
        const char* text;
    } cases[] = {
        {"/hello.txt", "success", "hello there"},
        {"/missing.txt", "HTTP/1.1 404 Not Found", ""},
        {"/down", "HTTP/1.1 500 Internal Server Error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        calls = 0;
        // A loopback host keeps plain HTTP, so the probe reaches the test server.
        manager->Ping(server.Url(c.path), Recorder());
        RunUntilAnswered();
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first, c.result);
        EXPECT_EQ(answer->second, c.text);
    }
}

// A loopback listener that keeps the first bytes a client sends: "GET " for plain HTTP, 0x16 for the
// start of a TLS handshake. Driven from the test's own loop, without threads.
class FirstBytes {
public:
    FirstBytes() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~FirstBytes() {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    int Port() const { return port_; }
    const std::string& Got() const { return got_; }
    // Accepts and reads when there is something; closes the connection once bytes arrived.
    void Pump() {
        if (client_ < 0 && got_.empty()) client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
        if (client_ < 0) return;
        char bytes[8];
        if (const ssize_t n = ::recv(client_, bytes, sizeof bytes, 0); n > 0) {
            got_.assign(bytes, std::size_t(n));
            ::close(std::exchange(client_, -1));
        }
    }

private:
    int listener_ = -1;
    int port_ = 0;
    int client_ = -1;
    std::string got_;
};

TEST_F(Probes, PingKeepsPlainHttpOnlyForALocalHost) {
    const struct {
        const char* name;
        const char* format;  // %d: the listener's port
        bool plain;
    } cases[] = {
        {"loopback host", "http://127.0.0.1:%d/ping?via=192.168.1.1", true},
        // The same loopback address written as one number: not recognised as local, so it is upgraded
        // although the text carries "192.168".
        {"192.168 only in the query", "http://0x7f000001:%d/ping?via=192.168.1.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirstBytes peer;
        char url[128];
        std::snprintf(url, sizeof url, c.format, peer.Port());
        calls = 0;
        manager->Ping(url, Recorder());
        for (int i = 0; i < 3000 && (peer.Got().empty() || calls == 0); ++i) {
            platform::web::RequestSystem::Shared().Poll(10);
            engine.Frames(1);
            peer.Pump();
        }
        ASSERT_FALSE(peer.Got().empty());
        EXPECT_EQ(peer.Got().starts_with("GET "), c.plain);
        EXPECT_EQ(peer.Got()[0] == '\x16', !c.plain);
        ASSERT_EQ(calls, 1);
        EXPECT_NE(answer->first, "success");  // the peer hung up
        EXPECT_EQ(answer->second, "");
    }
}

TEST_F(Probes, PostDataSendsAsciiAndAnswersTheResponse) {
    manager->PostData(server.Url("/collect"), "score=10&name=Zo\xC3\xAB", Recorder());
    RunUntilAnswered();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, "success");
    EXPECT_EQ(answer->second, "score=10&name=Zo?");  // the server echoes the body it got
    EXPECT_EQ(server.Requests().back().method, "POST");

    server.SetFault("/collect", Corvix::test::HttpFault::Status(503));
    calls = 0;
    manager->PostData(server.Url("/collect"), "x", Recorder());
    RunUntilAnswered();
    EXPECT_EQ(answer->first, "HTTP/1.1 503 Service Unavailable");

    // Without a callback the post still goes out.
    const auto sent = server.Requests().size();
    manager->PostData(server.Url("/quiet"), "y", nullptr);
    for (int i = 0; i < 3000 && server.Requests().size() == sent; ++i) {
        platform::web::RequestSystem::Shared().Poll(10);
        engine.Frames(1);
    }
    EXPECT_EQ(server.Requests().size(), sent + 1);
}

}  // namespace

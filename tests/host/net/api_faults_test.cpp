// The HTTP API queue against a hostile or broken server: every call ends in its delivery within its
// attempts and time-outs, holds no more memory than its body limit, and reads nothing from the disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "host/net/api_request.h"
#include "tests/host/net/net_fixture.h"
#include "tests/support/heap_watch.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kSecret = "the content of a file outside the data folder";

class ApiFaultTest : public NetTest {
protected:
    // Frames until the key's result is delivered; false past the deadline.
    bool PumpUntilDelivered(const std::string& key, Clock::duration limit, HeapPeak& heap) {
        const auto end = Clock::now() + limit;
        while (recorder.Count(key) == 0) {
            if (Clock::now() > end) return false;
            engine.Frames(1);
            heap.Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TempDir content;
    TempDir outside;
    HttpServer server{content.Path()};
};

// A file's bytes and its time of last change, to show nothing touched it.
std::pair<std::string, fs::file_time_type> Snapshot(const TempDir& dir, const char* name) {
    return {dir.Read(name), fs::last_write_time(dir.Path() / name)};
}

TEST_F(ApiFaultTest, EveryFaultEndsInItsDelivery) {
    const fs::path secret = outside.Write("secret.txt", kSecret);
    const auto before = Snapshot(outside, "secret.txt");
    for (const char* name : {"ok", "500-then-200", "short", "overstated"}) content.Write(name, "fine");
    content.Write("stall", std::string(10000, 's'));
    constexpr std::uint64_t kHuge = std::uint64_t(64) << 30;
    server.SetFault("/reset", HttpFault::Drop());
    server.SetFault("/stall", HttpFault::Stall());
    server.SetFault("/500", HttpFault::Status(500));
    server.SetFault("/500-then-200", HttpFault::Status(500).Times(1));
    server.SetFault("/short", HttpFault::WrongLength());
    server.SetFault("/overstated", HttpFault::WrongLength(1 << 20));
    server.SetFault("/huge", HttpFault::Endless(kHuge, 64 << 10, 0));
    server.SetFault("/huge-trickle", HttpFault::Endless(kHuge, 1, 1000));
    server.SetFault("/endless", HttpFault::Endless(0, 64 << 10, 0));
    server.SetFault("/trickle", HttpFault::Endless(0, 1, 1000));
    server.SetFault("/to-file", HttpFault::Redirect("file://" + secret.string()));
    server.SetFault("/to-ftp", HttpFault::Redirect("ftp://127.0.0.1/ok"));
    server.SetFault("/to-gopher", HttpFault::Redirect("gopher://127.0.0.1/ok"));

    constexpr std::size_t kMiB = 1 << 20;
    const struct {
        const char* key;
        int retries;
        std::size_t requests;   // received by the server: one per attempt
        const char* errorcode;  // a part of it; "" for any
        const char* content;
        std::size_t heapLimit;  // the most the call may hold at once
    } cases[] = {
        // First, while no connection is pooled: the library retries a dropped request by itself only
        // on a reused connection.
        {"reset", 2, 2, "", "", kMiB},
        {"stall", 2, 2, "timed out", "", kMiB},
        {"404", 3, 1, "HTTP/1.1 404 Not Found", "no such file", kMiB},
        {"500", 3, 1, "HTTP/1.1 500 Internal Server Error", "status 500", kMiB},
        // An HTTP error is an answer, delivered at once; the next call gets the 200.
        {"500-then-200", 3, 1, "HTTP/1.1 500 Internal Server Error", "status 500", kMiB},
        {"short", 2, 2, "", "", kMiB},
        {"overstated", 2, 2, "", "", kMiB},
        {"huge", 2, 2, "body too large", "", kMiB},
        {"huge-trickle", 1, 1, "body too large", "", kMiB},
        {"endless", 1, 1, "body too large", "", 2 * APIRequest::kMaxResponseBytes + 8 * kMiB},
        {"trickle", 2, 2, "timed out", "", kMiB},
        {"to-file", 1, 1, "", "", kMiB},
        {"to-ftp", 1, 1, "", "", kMiB},
        {"to-gopher", 1, 1, "", "", kMiB},
    };
    constexpr int kTimeOut = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::size_t received = server.Requests().size();
        const auto start = Clock::now();
        HeapPeak heap;
        net->RequestAPI(server.Url("/"), c.key, "", {}, {}, 7, 1, c.retries, kTimeOut);
        ASSERT_TRUE(PumpUntilDelivered(c.key, std::chrono::seconds(c.retries * (kTimeOut + 2)), heap));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(c.retries * (kTimeOut + 1) + 1));
        EXPECT_LE(heap.Growth(), c.heapLimit);
        EXPECT_EQ(server.Requests().size() - received, c.requests);
        const Call result = recorder.Named(c.key).front();
        ASSERT_EQ(result.size(), 3u);
        const Value errorcode = Field(result[1], "errorcode");
        ASSERT_TRUE(errorcode.As<std::string>()) << "every fault is an error";
        EXPECT_NE(errorcode.As<std::string>()->find(c.errorcode), std::string::npos)
            << *errorcode.As<std::string>();
        const Value content = Field(result[1], "content");
        ASSERT_TRUE(content.As<std::string>());
        EXPECT_EQ(*content.As<std::string>(), c.content) << "a cut body is no answer";
        EXPECT_EQ(result[2], Value(7));
        EXPECT_EQ(net->GetRequestingCount(), 0);
    }

    net->RequestAPI(server.Url("/"), "500-then-200", "", {}, {}, 8, 1, 3, kTimeOut);
    ASSERT_TRUE(PumpUntilCount("500-then-200", 2));
    const Call second = recorder.Named("500-then-200").back();
    EXPECT_TRUE(Field(second[1], "errorcode").IsNil());
    EXPECT_EQ(Field(second[1], "content"), Value("fine"));

    // The redirect to the local file read nothing from it, and nothing outside was changed.
    for (const auto& call : recorder.calls)
        EXPECT_EQ(Field(call[1], "content").As<std::string>()->find(kSecret), std::string::npos);
    EXPECT_EQ(Snapshot(outside, "secret.txt"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace Corvix::test

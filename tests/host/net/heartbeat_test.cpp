// The heartbeat against a hand-played server that answers "hb" when the test says so, and hostile
// frames from such a server.

#include <cmath>
#include <optional>

#include "tests/host/net/net_fixture.h"
#include "tests/support/rt_server.h"

namespace Corvix::test {
namespace {

namespace rt = platform::realtime;
namespace wire = rt::wire;

class PlayedServerTest : public NetTest {
protected:
    // Connects the manager to the listener and completes the handshake.
    void Accept() {
        ConnectTo(listener.Port());
        peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        engine.Frames(1, 0);  // the client finishes connecting and says hello
        auto hello = peer.ReadFrame();
        ASSERT_TRUE(hello && hello->has_handshake());
        wire::Frame reply;
        reply.mutable_handshake_reply()->set_ok(true);
        ASSERT_TRUE(peer.SendFrame(reply));
        ASSERT_TRUE(PumpUntilCount("connection", 1, 0));
    }

    RawListener listener;
    RawPeer peer{platform::realtime::Socket()};
};

TEST_F(PlayedServerTest, HeartBeatTimeOuts) {
    constexpr double kNever = -1;
    constexpr double kStep = 0.5;      // unscaled seconds per frame
    constexpr double kDuration = 150;  // unscaled seconds played
    const struct {
        const char* name;
        double answerDelay;  // unscaled seconds after the heartbeat went out
        double timeScale;
        bool fixUpdate;
        std::vector<int> counts;  // of the "hb-timeout" deliveries
        bool killed;
    } cases[] = {
        {"prompt answers", 5, 1, false, {}, false},
        {"no answers", kNever, 1, false, {0, 1, 2, 3, 4, 5}, true},
        // Each late answer resets the count, so the connection lives on.
        {"late answers", 12, 1, false, std::vector<int>(9, 0), false},
        // The wait runs on game time: slowed down, a late answer is in time.
        {"late answers, slow game time", 12, 0.5, false, {}, false},
        {"no answers, fast game time", kNever, 2, false, {0, 1, 2, 3, 4, 5}, true},
        // Every other frame only: both clocks run at half speed.
        {"no answers, fix update", kNever, 1, true, {0, 1, 2, 3}, false},
        {"late answers, fix update", 12, 1, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        Accept();
        if (c.fixUpdate) net->EnableFixUpdate();
        platform::Time::SetTimeScale(c.timeScale);
        double elapsed = 0;
        std::optional<double> answerAt;
        std::int32_t answerId = 0;
        while (elapsed < kDuration) {
            const float clockBefore = net->heartBeatTimer;
            engine.Frames(1, kStep);
            elapsed += kStep;
            const bool sentNow = clockBefore > 0 && net->heartBeatTimer == 0;
            if (sentNow) {
                auto hb = peer.ReadFrame();
                ASSERT_TRUE(hb && hb->has_extension());
                EXPECT_EQ(hb->extension().cmd(), "hb");
                EXPECT_EQ(hb->extension().room(), "");
                if (c.answerDelay != kNever) answerAt = elapsed + c.answerDelay;
            }
            if (answerAt && elapsed >= *answerAt) {
                answerAt.reset();
                wire::Frame answer;
                answer.mutable_extension_response()->set_cmd("hb");
                rt::Params p;
                p.PutInt("i", ++answerId);
                rt::ToWire(p, *answer.mutable_extension_response()->mutable_params());
                ASSERT_TRUE(peer.SendFrame(answer));
                // Frames of no time until the answer is in, so it lands at its planned time.
                const int before = recorder.Count("hb");
                ASSERT_TRUE(PumpUntilCount("hb", before + 1, 0));
            }
        }
        std::vector<int> counts;
        for (const auto& call : recorder.Named("hb-timeout"))
            counts.push_back(int(*Field(call[1], "count").As<std::int64_t>()));
        EXPECT_EQ(counts, c.counts);
        const auto lost = recorder.Named("connectionLost");
        if (c.killed) {
            ASSERT_EQ(lost.size(), 1u);
            EXPECT_EQ(Field(lost[0][1], "reason"), Value("hb-timeout"));
            EXPECT_FALSE(net->heartBeatEnabled);
            EXPECT_EQ(net->NetStatus(), NetStatus::IsConnectLost);
            EXPECT_TRUE(peer.WaitClosedByPeer());
        } else {
            EXPECT_TRUE(lost.empty());
            EXPECT_EQ(net->NetStatus(), NetStatus::IsConnected);
        }
        // Heartbeat answers reach the listener like any extension response: (cmd, table, i) without "m".
        for (const auto& call : recorder.Named("hb")) EXPECT_EQ(call.size(), 3u);
        net->Unload();
        net->enableFixUpdate = false;
        platform::Time::SetTimeScale(1);
    }
}

TEST_F(PlayedServerTest, HostileFramesCloseTheConnection) {
    auto frameOf = [](const wire::Frame& f) {
        std::string bytes;
        rt::AppendFrame(f, bytes);
        return bytes;
    };
    wire::Frame clientOnly;
    clientOnly.mutable_login()->set_user_name("x");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"oversized length", std::string("\x7f\xff\xff\xff", 4) + "xxxx"},
        {"just over the limit", std::string("\x00\x10\x00\x01", 4)},
        {"malformed body", std::string("\x00\x00\x00\x05\xff\xff\xff\xff\xff", 9)},
        {"a frame only clients send", frameOf(clientOnly)},
        {"zero-length frame", std::string(4, '\0')},
        {"unknown wire type", std::string("\x00\x00\x00\x02\x0f\x01", 6)},
        {"nested message cut short", std::string("\x00\x00\x00\x03\x0a\x05\x01", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        Accept();
        ASSERT_TRUE(peer.SendBytes(c.bytes));
        ASSERT_TRUE(PumpUntilCount("connectionLost", 1, 0));
        EXPECT_EQ(Field(recorder.Named("connectionLost")[0][1], "reason"),
                  Value(rt::reasons::kProtocolError));
        EXPECT_EQ(recorder.Count("connectionRetry"), 0);
        EXPECT_TRUE(peer.WaitClosedByPeer());
        EXPECT_EQ(net->NetStatus(), NetStatus::IsConnectLost);
        net->Unload();
    }
}

// A server that sends half a frame and then nothing: the heartbeat finds the connection dead.
TEST_F(PlayedServerTest, APartialFrameThenSilenceEndsInAHeartbeatTimeOut) {
    Accept();
    ASSERT_TRUE(peer.SendBytes(std::string("\x00\x00\x00\x64", 4) + "abc"));
    for (int i = 0; i < 400 && recorder.Count("connectionLost") == 0; ++i) engine.Frames(1, 0.5);
    std::vector<int> counts;
    for (const auto& call : recorder.Named("hb-timeout"))
        counts.push_back(int(*Field(call[1], "count").As<std::int64_t>()));
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const auto lost = recorder.Named("connectionLost");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(Field(lost[0][1], "reason"), Value("hb-timeout"));
    EXPECT_TRUE(peer.WaitClosedByPeer());
    EXPECT_EQ(net->NetStatus(), NetStatus::IsConnectLost);
}

// Garbage where the handshake's answer belongs: the attempt fails, with the reasons of a failed connection.
TEST_F(PlayedServerTest, GarbageForAHandshakeIsAFailedConnection) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"an HTTP answer", "HTTP/1.1 400 Bad Request\r\n\r\n"},
        {"zero-length frame", std::string(4, '\0')},
        {"malformed body", std::string("\x00\x00\x00\x02\xff\xff", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        ConnectTo(listener.Port());
        peer = listener.Accept();
        ASSERT_TRUE(peer.IsOpen());
        engine.Frames(1, 0);
        ASSERT_TRUE(peer.ReadFrame().has_value());  // the client's hello
        ASSERT_TRUE(peer.SendBytes(c.bytes));
        ASSERT_TRUE(PumpUntilCount("connectionLost", 2, 0));
        std::vector<Value> reasons;
        for (const auto& call : recorder.Named("connectionLost")) reasons.push_back(Field(call[1], "reason"));
        // The error log line is seen first, then the failed connection event.
        EXPECT_EQ(reasons, (std::vector<Value>{Value("connection error"), Value("connection fail")}));
        EXPECT_EQ(recorder.Count("connection"), 0);
        EXPECT_TRUE(peer.WaitClosedByPeer());
        net->Unload();
    }
}

}  // namespace
}  // namespace Corvix::test

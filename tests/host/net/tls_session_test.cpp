// The session's choice of transport: a configured CA file makes even a loopback game server speak TLS,
// and a server the CA does not vouch for ends in "connectionLost" with a reason.
#include <gmock/gmock.h>

#include "tests/host/net/net_fixture.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

class TlsSessionTest : public NetTest {
protected:
    // The caller owns the server and must keep it alive while the session uses its port.
    std::unique_ptr<RtServer> Serve(const TlsPair& pair) {
        auto config = rtserver::DefaultConfig();
        config.tlsCert = pair.cert;
        config.tlsKey = pair.key;
        return std::make_unique<RtServer>(config);
    }
    // The settings are static and outlive a call, so all three are set each time, and before
    // ConnectedToServer.
    void Connect(const std::string& host, int port, const std::filesystem::path& caFile) {
        Corvix::AppConst::SocketAddress = host;
        Corvix::AppConst::SocketPort = port;
        Corvix::AppConst::SocketCaFile = caFile.string();
        net->ConnectedToServer();
    }
    // Gives an empty string both when no loss was recorded and when the reason is not text, so a
    // test for a non-empty result covers both. With several losses the first one counts.
    std::string LostReason() const {
        const auto lost = recorder.Named("connectionLost");
        if (lost.empty()) return {};
        const Value reason = Field(lost.front()[1], "reason");
        const auto* text = reason.As<std::string>();
        return text ? *text : std::string();
    }
    TempDir dir;
};

TEST_F(TlsSessionTest, ConfiguredCaCarriesTheSessionOverTls) {
    const TlsPair pair = MakeTlsPair(dir.Path(), "localhost", "server");
    auto server = Serve(pair);
    // The server's own certificate doubles as the CA file, and the host is the name the pair was
    // made for.
    Connect("localhost", server->Port(), pair.cert);
    ASSERT_TRUE(PumpUntilCount("connection", 1));
    net->RequestLogin("ann", "secret", {});
    EXPECT_TRUE(PumpUntilCount("login", 1));
    EXPECT_EQ(recorder.Count("connectionLost"), 0);
}

TEST_F(TlsSessionTest, RefusedServersEndInConnectionLost) {
    const TlsPair pair = MakeTlsPair(dir.Path(), "localhost", "server");
    // Made for the same host name as the first pair, so a refusal comes from the authority and not
    // from a name mismatch.
    const TlsPair other = MakeTlsPair(dir.Path(), "localhost", "other");
    auto tlsServer = Serve(pair);
    RtServer plainServer;
    struct Case {
        const char* name;
        int port;
        std::filesystem::path ca;
    } cases[] = {
        {"certificate from another authority", tlsServer->Port(), other.cert},
        {"CA file that cannot be read", tlsServer->Port(), dir.Path() / "missing.pem"},
        {"plain server while TLS is configured", plainServer.Port(), pair.cert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing restarts the counts, so the wait for 1 and the check for no "connection"
        // concern this case alone. Without it the second case would be satisfied by the first
        // one's loss.
        recorder.calls.clear();
        Connect("localhost", c.port, c.ca);
        ASSERT_TRUE(PumpUntilCount("connectionLost", 1));
        EXPECT_FALSE(LostReason().empty());
        // A refused server must not be announced as connected on the way to the loss.
        EXPECT_EQ(recorder.Count("connection"), 0);
    }
}

}  // namespace
}  // namespace Corvix::test

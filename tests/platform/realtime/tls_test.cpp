/*
 * Runs real client sessions against a local server, over TLS and plain TCP, to check that a login
 * stays encrypted, that refused certificates and mismatched transports fail the connection, and
 * that bad key files are reported. A session test writes a certificate pair if it needs one,
 * starts a server, and builds a client whose listeners record events and error lines. It then
 * pumps the client until the awaited event has been recorded. The record has to outlive the
 * client, because the listeners hold a reference to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/realtime/client.h"
#include "platform/realtime/stream.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace platform::realtime {
namespace {

using Corvix::test::MakeTlsPair;
using Corvix::test::RtServer;
using Corvix::test::TapRelay;
using Corvix::test::TempDir;
using Corvix::test::TlsPair;
namespace rtserver = Corvix::rtserver;

// Long and unusual, so a search of the captured bytes will not find it by chance.
constexpr std::string_view kPassword = "pw-7f3a-never-in-clear";

// What a client reported, in order of arrival.
struct Seen {
    std::vector<Event> events;
    std::vector<std::string> errors;
    // Searches from the end, so the newest event of the type wins; null if there is none, which
    // lets the result serve as a pump condition. The pointer leads into the vector and may dangle
    // once another event is recorded.
    const Event* Last(EventType type) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
};

// A null tls gives a plain TCP client. The listeners capture seen by reference, so callers declare
// it before the client and it is destroyed after it.
std::unique_ptr<Client> MakeClient(Seen& seen, std::shared_ptr<TlsContext> tls) {
    ClientOptions options;
    options.tls = std::move(tls);
    // Without reconnect attempts a failed connection is reported instead of being tried again.
    options.reconnectAttempts = 0;
    auto client = std::make_unique<Client>(std::move(options));
    // Walks the enum by number from 0 to PublicMessage inclusive; an enumerator placed after it
    // would not be recorded.
    for (int t = 0; t <= int(EventType::PublicMessage); ++t)
        client->AddEventListener(EventType(t), [&seen](const Event& e) { seen.events.push_back(e); });
    client->AddLogListener(LogLevel::Error, [&seen](std::string_view m) { seen.errors.emplace_back(m); });
    return client;
}

// Tests the condition before pumping, so one that already holds returns at once. After about five
// seconds it gives up and returns false, which turns a hang into a failed assertion. The short
// sleep leaves time for the server to work.
template <class Pred>
bool PumpUntil(Client& client, Pred done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        client.ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class RealtimeTlsTest : public ::testing::Test {
protected:
    // A server on 127.0.0.1 presenting `pair`.
    std::unique_ptr<RtServer> Serve(const TlsPair& pair) {
        // The default configuration plus a certificate and key. The caller owns the server and has
        // to keep it for the whole session.
        auto config = rtserver::DefaultConfig();
        config.tlsCert = pair.cert;
        config.tlsKey = pair.key;
        return std::make_unique<RtServer>(config);
    }
    // An empty path selects the system's certificate store. ASSERT cannot be used in a function
    // that returns a value, so after a failure the null context still goes back to the caller,
    // where it would mean plain TCP.
    std::shared_ptr<TlsContext> Trusting(const std::filesystem::path& caFile) {
        std::string error;
        auto tls = TlsContext::ForClient(caFile, error);
        EXPECT_TRUE(tls) << error;
        return tls;
    }

    // Holds the certificate and key files. Pairs in one directory need different names, since the
    // files are named after them.
    TempDir dir;
};

// A whole session over TLS: connect, log in with a password, an extension round trip; a relay between
// the two sees none of the password or the user name.
TEST_F(RealtimeTlsTest, SessionOverTlsKeepsTheLoginOffTheWire) {
    const TlsPair pair = MakeTlsPair(dir.Path(), "localhost", "server");
    auto server = Serve(pair);
    // The client connects to the relay's port but still asks for "localhost", so the name in the
    // certificate matches.
    TapRelay relay(server->Port());
    Seen seen;
    auto client = MakeClient(seen, Trusting(pair.cert));
    client->Connect("localhost", relay.Port());
    ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::Connection); }));
    ASSERT_TRUE(seen.Last(EventType::Connection)->GetBool(keys::kSuccess))
        << seen.Last(EventType::Connection)->GetText(keys::kErrorMessage);

    ASSERT_TRUE(client->Send(LoginRequest{"ann-the-user", std::string(kPassword), "Bingo", {}}));
    ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::RoomJoin); }));
    EXPECT_EQ(client->CurrentZone(), "Bingo");
    ASSERT_TRUE(client->Send(ExtensionRequest{"hb", {}, ""}));
    ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::ExtensionResponse); }));

    // The size check comes first because an empty capture would pass both searches below without
    // proving anything.
    const std::string wire = relay.Seen();
    EXPECT_GT(wire.size(), 200u);
    EXPECT_EQ(wire.find(kPassword), std::string::npos);
    EXPECT_EQ(wire.find("ann-the-user"), std::string::npos);
    client->Disconnect();
}

// The same relay over plain TCP does show the login: the tap is a fair witness.
TEST_F(RealtimeTlsTest, PlainTcpShowsTheLoginToTheTap) {
    RtServer server;
    TapRelay relay(server.Port());
    Seen seen;
    auto client = MakeClient(seen, nullptr);
    client->Connect("127.0.0.1", relay.Port());
    ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::Connection); }));
    ASSERT_TRUE(client->Send(LoginRequest{"ann", std::string(kPassword), "Bingo", {}}));
    // The Login event is enough to wait for: by then the request has passed through the relay.
    ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::Login); }));
    EXPECT_NE(relay.Seen().find(kPassword), std::string::npos);
}

// Certificates a client must refuse: the attempt fails with a "Connection error" line and a reason.
TEST_F(RealtimeTlsTest, RefusedCertificatesFailTheConnectionWithAReason) {
    // A null reason marks a case in which the connection must succeed.
    struct Case {
        const char* name;
        const char* certHost;   // the server certificate's name
        const char* connectTo;  // the host name the client verifies
        // Which authority the client accepts: the server's own certificate, an unrelated one, or
        // the system store.
        enum { OwnCert, OtherCert, SystemStore } trust;
        const char* reason;
    };
    const Case cases[] = {
        {"trusted by name", "localhost", "localhost", Case::OwnCert, nullptr},
        {"trusted by address", "127.0.0.1", "127.0.0.1", Case::OwnCert, nullptr},
        {"wrong host name", "game.example", "localhost", Case::OwnCert, "hostname mismatch"},
        {"address not in the certificate", "localhost", "127.0.0.1", Case::OwnCert, "IP address mismatch"},
        {"untrusted by the system store", "localhost", "localhost", Case::SystemStore, "self-signed"},
        {"signed by another authority", "localhost", "localhost", Case::OtherCert, "self-signed"},
    };
    // Has the same host name as the server's certificate in the case that uses it, so only the
    // signer can be the cause of the refusal.
    const TlsPair other = MakeTlsPair(dir.Path(), "localhost", "other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TlsPair pair = MakeTlsPair(dir.Path(), c.certHost, c.name);
        auto server = Serve(pair);
        const std::filesystem::path ca = c.trust == Case::OwnCert     ? pair.cert
                                         : c.trust == Case::OtherCert ? other.cert
                                                                      : std::filesystem::path();
        Seen seen;
        auto client = MakeClient(seen, Trusting(ca));
        client->Connect(c.connectTo, server->Port());
        ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::Connection); }));
        // This reference stays valid because the client is not pumped again before the end of the
        // case.
        const Event& connection = *seen.Last(EventType::Connection);
        if (!c.reason) {
            EXPECT_TRUE(connection.GetBool(keys::kSuccess)) << connection.GetText(keys::kErrorMessage);
            continue;
        }
        EXPECT_FALSE(connection.GetBool(keys::kSuccess));
        EXPECT_THAT(connection.GetText(keys::kErrorMessage), ::testing::HasSubstr(c.reason));
        // Guards the front() calls below, which need at least one recorded error.
        ASSERT_FALSE(seen.errors.empty());
        EXPECT_THAT(seen.errors.front(), ::testing::HasSubstr(kConnectionErrorText));
        EXPECT_THAT(seen.errors.front(), ::testing::HasSubstr(c.reason));
        EXPECT_FALSE(client->IsConnected());
    }
}

// A plain client at a TLS server, and a TLS client at a plain server, fail instead of hanging.
TEST_F(RealtimeTlsTest, MismatchedTransportsFail) {
    const TlsPair pair = MakeTlsPair(dir.Path(), "localhost", "server");
    auto tlsServer = Serve(pair);
    RtServer plainServer;
    struct Case {
        const char* name;
        int port;
        bool tls;
    } cases[] = {{"plain client, TLS server", tlsServer->Port(), false},
                 {"TLS client, plain server", plainServer.Port(), true}};
    // Only failure within the pump's time limit is required here; the error text is not checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        auto client = MakeClient(seen, c.tls ? Trusting(pair.cert) : nullptr);
        client->Connect("localhost", c.port);
        ASSERT_TRUE(PumpUntil(*client, [&] { return seen.Last(EventType::Connection); }));
        EXPECT_FALSE(seen.Last(EventType::Connection)->GetBool(keys::kSuccess));
    }
}

TEST(TlsContextTest, UnreadableFilesAreReported) {
    TempDir dir;
    const auto pair = MakeTlsPair(dir.Path(), "localhost", "a");
    const auto other = MakeTlsPair(dir.Path(), "localhost", "b");
    // One string serves all the calls, so each failure has to put its own file name in it.
    std::string error;
    EXPECT_FALSE(TlsContext::ForClient(dir.Path() / "missing.pem", error));
    EXPECT_THAT(error, ::testing::HasSubstr("missing.pem"));
    // Both files are readable but come from different pairs; the error names the key file.
    EXPECT_FALSE(TlsContext::ForServer(pair.cert, other.key, error));
    EXPECT_THAT(error, ::testing::HasSubstr("b.key"));
    EXPECT_FALSE(TlsContext::ForServer(dir.Path() / "none.crt", pair.key, error));
    EXPECT_THAT(error, ::testing::HasSubstr("none.crt"));
    EXPECT_TRUE(TlsContext::ForServer(pair.cert, pair.key, error)) << error;
    // The key file must not be readable by its group, so masking with group_read has to leave
    // nothing.
    EXPECT_EQ(std::filesystem::status(pair.key).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
}

}  // namespace
}  // namespace platform::realtime

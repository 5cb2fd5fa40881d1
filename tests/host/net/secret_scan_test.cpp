// Secrets a session carries (a game-server password, tokens in API query values, headers and addresses)
// must reach no log: not the log files, not the stream the program echoes to stderr, not stderr itself,
// not the log archive a player sends to support.

#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/diag/log_writer.h"
#include "platform/core/application.h"
#include "platform/core/key_value_store.h"
#include "tests/host/net/net_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/rt_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;

// No secret is part of another, so a hit in the scan names exactly one source. They use only
// letters, digits and hyphens, which URL encoding leaves unchanged, so a plain text search finds
// them in a request.
constexpr const char* kPassword = "Pa55-gam3-s3rver";
constexpr const char* kWrongPassword = "wr0ng-Pa55-w0rd";
constexpr const char* kQueryToken = "QUERY-t0ken-771";
constexpr const char* kHeaderToken = "HEADER-t0ken-552";
constexpr const char* kAddressPassword = "addr-Pa55-319";
constexpr const char* kAddressToken = "ADDR-t0ken-908";

// Adds "ann" to the first zone, which the default configuration must already have, so that the
// test can be refused with one password and accepted with the other.
rtserver::ServerConfig WithUser() {
    auto config = rtserver::DefaultConfig();
    auto credential = rtserver::MakeCredential(kPassword, 1000);
    if (credential) config.zones[0].users.emplace("ann", *credential);
    return config;
}

class SecretScanTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        platform::DeviceProfile profile;
        profile.persistentDataPath = data.Path();
        // The profile comes before the log writer is reset and attached, so that the log files are
        // made under the temporary directory the test later searches.
        platform::Application::ApplyProfile(profile);
        ASSERT_TRUE(platform::KeyValueStore::Shared().Open(data.Path() / "store.db"));
        LogWriter::Reset();
        // The base fixture turned log writing off; without this there would be no files to scan.
        LogWriter::SkipWrite = false;
        LogWriter::AttachToLogStream();
        echoed = platform::LogStream::Attach(
            [this](std::string_view text, std::string_view trace, platform::LogType) {
                // The trace is kept along with the text, since a secret could turn up in either.
                stream.append(text).append("\n").append(trace).append("\n");
            });
    }
    void TearDown() override {
        // The handler writes into this fixture's string, so it is detached before anything else is
        // taken down.
        platform::LogStream::Detach(echoed);
        LogWriter::Reset();
        platform::KeyValueStore::Shared().Close();
        platform::Application::Reset();
        NetTest::TearDown();
    }
    void Api(const std::string& base, const std::string& key, const std::string& body) {
        net->RequestAPI(base, key, body, {{"token", kQueryToken}, {"n", "1"}},
                        {{"Authorization", std::string("Bearer ") + kHeaderToken}}, 1, 1, 1, 2);
    }

    TempDir data, content;
    RtServer server{WithUser()};
    // Built from content's path, so content has to be declared above it: members are initialised
    // in the order of their declaration.
    HttpServer http{content.Path()};
    platform::LogHandlerId echoed = 0;
    std::string stream;  // every line of the engine's log stream: what the program echoes to stderr
};

TEST_F(SecretScanTest, NoLogHoldsAPasswordOrAToken) {
    content.Write("ok", "fine");
    // One key is dropped and one answered with status 500, so that the error paths write their log
    // lines too.
    http.SetFault("/reset", HttpFault::Drop());
    http.SetFault("/500", HttpFault::Status(500));
    // Capture begins before the first connection, so the handshake and both logins are covered.
    testing::internal::CaptureStderr();

    ConnectTo(server.Port());
    ASSERT_TRUE(PumpUntilCount("connection", 1));
    net->RequestLogin("ann", kWrongPassword, {});
    ASSERT_TRUE(PumpUntilCount("loginError", 1));
    net->RequestLogin("ann", kPassword, {});
    ASSERT_TRUE(PumpUntilCount("login", 1));

    // This address carries a password in its user part and a token in its query. It ends in "&k="
    // so that a key placed after it reads as a query value.
    const std::string tokenAddress = "http://ann:" + std::string(kAddressPassword) +
                                     "@127.0.0.1:" + std::to_string(http.Port()) + "/?sig=" + kAddressToken +
                                     "&k=";
    const struct {
        std::string base;
        const char* key;
        const char* body;
    } calls[] = {
        {http.Url("/"), "ok", ""},           {http.Url("/"), "ok-post", "payload"},
        {http.Url("/"), "missing", ""},      {http.Url("/"), "500", "payload"},
        {http.Url("/"), "reset", "payload"}, {tokenAddress, "ok", ""},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.key);
        // The key "ok" is used twice, so the wait is for one more delivery than before; waiting
        // for a count of 1 would end at once the second time.
        const int before = recorder.Count(c.key);
        Api(c.base, c.key, c.body);
        ASSERT_TRUE(PumpUntilCount(c.key, before + 1));
    }
    // The tokens did travel: the server saw them, so the scan below is not looking at empty requests.
    const auto requests = http.Requests();
    ASSERT_FALSE(requests.empty());
    // Each call is waited for before the next, so the first request belongs to the first case and
    // the last one to the address with its own token.
    EXPECT_NE(requests.front().target.find(kQueryToken), std::string::npos);
    EXPECT_NE(requests.back().target.find(kAddressToken), std::string::npos);
    // Unloading and running two more frames puts the session's closing lines into the logs before
    // they are collected.
    net->Unload();
    engine.Frames(2);

    const std::string stderrText = testing::internal::GetCapturedStderr();
    // The log is ended before it is compressed and read, so the archive and the files below are
    // taken from a finished log.
    LogWriter::End();
    const std::string archive = LogWriter::CompressLog();
    ASSERT_FALSE(archive.empty());
    std::vector<std::pair<std::string, std::string>> places = {{"stderr", stderrText},
                                                               {"log stream", stream}};
    for (const auto& e : fs::directory_iterator(data.Path()))
        if (e.path().filename().string().starts_with("logfile"))
            places.emplace_back(e.path().filename().string(), data.Read(e.path().filename().string()));
    // The archive's entries are named "/logfileN.txt", so it is read in place, not unpacked.
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(zip, nullptr) << code;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(zip, zip_uint64_t(i), 0, &st), 0);
        std::string text(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        ASSERT_NE(file, nullptr);
        // The buffer starts as zeros, so a short read would leave part of an entry unscanned.
        EXPECT_EQ(zip_fread(file, text.data(), st.size), zip_int64_t(st.size));
        zip_fclose(file);
        // The entry's name belongs to the open archive and is copied here, before the archive is
        // discarded.
        places.emplace_back(std::string("log.zip:") + st.name, std::move(text));
    }
    zip_discard(zip);
    // Two places are there from the start, so fewer than four means that a log file or its
    // archived copy is missing and the scan would pass without having read it.
    ASSERT_GE(places.size(), 4u) << "a log file and its copy in the archive";

    // The joined text serves only to show that the logs have content; secrets are searched place
    // by place, so that a failure names where the text was found.
    std::string all;
    for (const auto& [place, text] : places) all += text;
    // The logs are there and speak of what happened.
    for (const char* seen : {"Connect Success", "Login Fail!", "request url ", "req finish ", "req error "})
        EXPECT_NE(all.find(seen), std::string::npos) << seen;
    for (const auto& [place, text] : places)
        for (const char* secret :
             {kPassword, kWrongPassword, kQueryToken, kHeaderToken, kAddressPassword, kAddressToken}) {
            SCOPED_TRACE(place + " / " + secret);
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
}

}  // namespace
}  // namespace Corvix::test

#include "host/update/http_downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/update/download_manager.h"
#include "platform/core/application.h"
#include "platform/core/random.h"
#include "platform/reflect/registry.h"
#include "tests/host/update/update_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

using Corvix::test::HttpFault;
using Corvix::test::HttpServer;
using Corvix::test::TempDir;

class Download : public UpdateTest {
protected:
    // Runs frames until `done`, each as long as `step` says (time moves only when a test wants a stall to
    // count). The cap only keeps a broken build from hanging the run.
    bool RunUntil(
        const std::function<bool()>& done, const std::function<double()>& step = [] { return 0.0; }) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            engine->Step(step());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    std::unique_ptr<HttpDownloader> Job(const std::string& path, int tries, float stallLimit,
                                        bool scheduled = false) {
        return std::make_unique<HttpDownloader>(
            server.Url(path), runner, [this](HttpDownloader* job) { ended.push_back(job->Uid()); }, 10000,
            tries, stallLimit, scheduled);
    }

    TempDir dir;
    HttpServer server{dir.Path()};
    std::vector<int> ended;  // uids, in callback order
};

// Random queries the server saw for a path.
std::vector<std::string> QueriesFor(const HttpServer& server, const std::string& path) {
    std::vector<std::string> queries;
    for (const auto& r : server.Requests())
        if (r.target.starts_with(path + "?")) queries.push_back(r.target.substr(path.size() + 1));
    return queries;
}

TEST_F(Download, FirstAttemptStallsSecondSucceeds) {
    platform::Random::Seed(7);
    const std::string body(10000, 'q');
    dir.Write("a.bin", body);
    server.SetFault("/a.bin", HttpFault::Stall());
    auto job = Job("/a.bin", 3, 0.5f);
    EXPECT_TRUE(job->IsDownloading());
    ASSERT_TRUE(RunUntil([&] { return job->Progress() > 0; }));
    server.SetFault("/a.bin", HttpFault::DelayHeaders(0));  // answers normally from now on
    engine->Step(1.5);
    EXPECT_TRUE(job->IsDownloading()) << "a frame step counts no more than the real time that passed";
    ASSERT_TRUE(RunUntil([&] { return !job->IsDownloading(); }, [] { return 0.1; }));

    EXPECT_EQ(job->error(), "");
    EXPECT_TRUE(job->IsDone());
    EXPECT_EQ(job->text(), body);
    EXPECT_EQ(job->bytes().size(), body.size());
    EXPECT_FLOAT_EQ(job->bytesDownloaded(), 10000.f);
    EXPECT_EQ(ended, std::vector<int>{job->Uid()});
    const auto queries = QueriesFor(server, "/a.bin");
    ASSERT_EQ(queries.size(), 2u);
    for (const std::string& q : queries) {
        SCOPED_TRACE(q);
        EXPECT_FALSE(q.empty());
        EXPECT_EQ(q.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_LT(std::stoll(q), 99999999);
    }
}

TEST_F(Download, FailedJobs) {
    dir.Write("stall.bin", std::string(10000, 's'));
    server.SetFault("/stall.bin", HttpFault::Stall());
    const struct {
        const char* name;
        const char* path;
        int tries;
        std::string error;
        std::size_t requests;
    } cases[] = {
        {"404 with one attempt", "/missing1.bin", 1, "HTTP/1.1 404 Not Found", 1},
        {"404 retried", "/missing2.bin", 3, "HTTP/1.1 404 Not Found", 3},
        {"stall times out every attempt", "/stall.bin", 2, "Timeout", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ended.clear();
        auto job = Job(c.path, c.tries, 0.3f);
        ASSERT_TRUE(
            RunUntil([&] { return !job->IsDownloading(); }, [&] { return job->Progress() > 0 ? 1.0 : 0.0; }));
        EXPECT_EQ(job->error(), c.error);
        EXPECT_FALSE(job->IsDone());
        EXPECT_TRUE(job->bytes().empty());
        EXPECT_EQ(job->text(), "");
        EXPECT_EQ(QueriesFor(server, c.path).size(), c.requests);
        EXPECT_EQ(ended.size(), 1u) << "the callback runs once, at the end";
    }
}

// Frames here step a whole second each, far beyond the stall limit: only real time without bytes counts.
TEST_F(Download, FlowingBodiesAreProgressAndLongerOnesFail) {
    server.SetFault("/flowing.bin", HttpFault::Endless(0, 500, 30));
    server.SetFault("/huge.bin", HttpFault::Endless(std::uint64_t(64) << 30, 64 << 10, 0));
    for (const char* path : {"/flowing.bin", "/huge.bin"}) {
        SCOPED_TRACE(path);
        auto job = Job(path, 1, 0.25f);  // expects 10000 bytes
        ASSERT_TRUE(RunUntil([&] { return !job->IsDownloading(); }, [] { return 1.0; }));
        EXPECT_EQ(job->error(), "body too large: more than 10000 bytes");
        EXPECT_TRUE(job->bytes().empty());
    }
}

// Addresses once reached the log whole: a password before "@" and signatures in query values.
TEST_F(Download, TheLogShowsNoCredentialsOrQueryValues) {
    dir.Write("a.bin", "body");
    TempDir logs;
    platform::DeviceProfile profile;
    profile.persistentDataPath = logs.Path();
    platform::Application::ApplyProfile(profile);
    LogWriter::Reset();
    LogWriter::SkipWrite = false;
    const std::string url =
        "http://ann:pa55word@127.0.0.1:" + std::to_string(server.Port()) + "/a.bin?sig=SIGNED";
    auto job = std::make_unique<HttpDownloader>(url, runner, nullptr, 4, 1, 5.f);
    ASSERT_TRUE(RunUntil([&] { return !job->IsDownloading(); }));
    LogWriter::End();
    LogWriter::SkipWrite = true;
    const std::string log = logs.Read("logfile0.txt");
    EXPECT_NE(log.find("down start http://127.0.0.1:" + std::to_string(server.Port()) + "/a.bin?sig= "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("pa55word"), std::string::npos) << log;
    EXPECT_EQ(log.find("SIGNED"), std::string::npos) << log;
    LogWriter::Reset();
    platform::Application::Reset();
}

TEST_F(Download, HttpsRule) {
    const struct {
        const char* name;
        bool is64Bit;
        const char* os;
        const char* url;
        const char* expected;
    } cases[] = {
        {"64-bit", true, "Android OS 5 / API-21", "http://cdn.test/a", "https://cdn.test/a"},
        {"32-bit, API 27", false, "Android OS 8.1 / API-27", "http://cdn.test/a", "http://cdn.test/a"},
        {"32-bit, API 28", false, "Android OS 9 / API-28 (PQ)", "http://cdn.test/a", "https://cdn.test/a"},
        {"32-bit, no API level", false, "Linux", "http://cdn.test/a", "http://cdn.test/a"},
        {"local network keeps http", true, "API-33", "http://192.168.1.5/a", "http://192.168.1.5/a"},
        {"192.168 in the text only", true, "API-33", "http://cdn.test/a?from=http://192.168.1.5",
         "https://cdn.test/a?from=https://192.168.1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeviceProfile profile;
        profile.is64Bit = c.is64Bit;
        profile.osDescription = c.os;
        platform::Application::ApplyProfile(profile);
        EXPECT_EQ(HttpDownloader::ApplyHttpsRule(c.url), c.expected);
    }
    platform::Application::Reset();
}

TEST_F(Download, SixScheduledJobsShareFiveSlots) {
    dir.Write("stall.bin", std::string(10000, 's'));
    dir.Write("ok.bin", "done");
    server.SetFault("/stall.bin", HttpFault::Stall());
    std::vector<std::unique_ptr<HttpDownloader>> jobs;
    jobs.push_back(Job("/stall.bin", 1, 0.3f, true));  // the one that ends first
    for (int i = 1; i < 5; ++i) jobs.push_back(Job("/stall.bin", 1, 1000.f, true));
    jobs.push_back(Job("/ok.bin", 1, 1000.f, true));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(jobs[std::size_t(i)]->IsDownloading()) << i;
    EXPECT_FALSE(jobs[5]->IsDownloading());
    EXPECT_EQ(jobs[5]->error(), "unknown") << "no request while waiting";
    EXPECT_EQ(DownloadManager::GetDownloadingCount(), 5);
    EXPECT_EQ(DownloadManager::GetDownloadWaitCount(), 1);

    ASSERT_TRUE(RunUntil([&] { return !jobs[0]->IsDownloading(); },
                         [&] { return jobs[0]->Progress() > 0 ? 1.0 : 0.0; }));
    EXPECT_EQ(jobs[0]->error(), "Timeout");
    EXPECT_TRUE(jobs[5]->IsDownloading()) << "the sixth starts when one ends";
    ASSERT_TRUE(RunUntil([&] { return !jobs[5]->IsDownloading(); }));
    EXPECT_EQ(jobs[5]->text(), "done");
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(jobs[std::size_t(i)]->IsDownloading()) << i;
    EXPECT_EQ(DownloadManager::GetDownloadingCount(), 4);

    jobs[1].reset();
    EXPECT_EQ(DownloadManager::GetDownloadingCount(), 3) << "a released job frees its slot";
}

TEST_F(Download, AJobWhoseComponentGoesAwayFreesItsSlot) {
    dir.Write("stall.bin", std::string(10000, 's'));
    server.SetFault("/stall.bin", HttpFault::Stall());
    auto job = Job("/stall.bin", 1, 1000.f, true);
    ASSERT_EQ(DownloadManager::GetDownloadingCount(), 1);
    platform::Destroy(runner);
    EXPECT_FALSE(job->IsDownloading());
    EXPECT_EQ(job->error(), "cancelled");
    EXPECT_EQ(DownloadManager::GetDownloadingCount(), 0);

    auto late = Job("/stall.bin", 1, 1000.f);
    EXPECT_FALSE(late->IsDownloading()) << "no component to run on: ends at once";
    EXPECT_NE(late->error(), "");
    EXPECT_EQ(ended.size(), 1u);
}

TEST(DownloadScriptView, Registered) {
    const auto& job = platform::reflect::Register<HttpDownloader>();
    EXPECT_EQ(job.FullName(), "HttpDownloader");
    EXPECT_TRUE(job.CanCreate() || !job.Constructors().empty());
    for (const char* field :
         {"IsDownloading", "IsDone", "Progress", "bytesDownloaded", "error", "bytes", "text"})
        EXPECT_NE(job.FindField(field), nullptr) << field;
    const auto& scheduler = platform::reflect::Register<DownloadManager>();
    for (const char* method : {"VerifyResource", "VerifyResources", "FinishVerify", "ClearSchedule"})
        EXPECT_NE(scheduler.FindMethod(method), nullptr) << method;
}

}  // namespace
}  // namespace Corvix::test

/*
 * Drives the pool that admits verify requests: three ordinary slots, one extra slot for negative
 * priorities, a waiting list ordered by priority, and a limited number of attempts. Submit hands
 * in a request, the fixture's pipeline records what was started, and the test plays the pipeline's
 * part by calling FinishVerify with the same key. That call frees the slot and lets a waiting
 * request start, so pipeline->Keys() reads as the order of starts.
 */
#include "host/update/download_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/startup/util.h"
#include "host/update/http_downloader.h"
#include "platform/core/application.h"
#include "tests/host/update/update_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

using Keys = std::vector<std::string>;

// Fixes everything but the key and the priority. It asks for no instant download, unlike
// VerifyResources, whose recorded call has downloadInstantly set.
void Submit(const std::string& key, std::int64_t priority = 0) {
    DownloadManager::VerifyResource("http://cdn.test/res/", "pack/", "/data/", "files.txt", key, false, true,
                                    priority);
}

using VerifyPool = UpdateTest;

TEST_F(VerifyPool, DuplicateKeysAreDropped) {
    Submit("a");
    Submit("a");
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 1);
    EXPECT_EQ(DownloadManager::GetWaitCount(), 0) << "a running key is not queued again";
    // With "a" running, "b" and "c" fill the three ordinary slots and "d" has to wait.
    Submit("b");
    Submit("c");
    Submit("d");
    Submit("d");
    EXPECT_EQ(DownloadManager::GetWaitCount(), 1) << "a waiting key is not queued twice";
    EXPECT_EQ(pipeline->Keys(), (Keys{"a", "b", "c"}));
}

TEST_F(VerifyPool, NegativePriorityGetsTheExtraSlotOnSubmissionOnly) {
    for (const char* key : {"a", "b", "c"}) Submit(key);
    Submit("urgent1", -1);
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 4) << "the extra slot";
    Submit("urgent2", -1);
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 4);
    EXPECT_EQ(DownloadManager::GetWaitCount(), 1);
    // Ending urgent1 brings the count from 4 to 3, which still fills the ordinary slots, so
    // urgent2 stays waiting despite its negative priority. It starts once "a" ends and the count
    // drops to 2.
    DownloadManager::FinishVerify("urgent1");
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 3);
    EXPECT_EQ(DownloadManager::GetWaitCount(), 1) << "refilling counts the ordinary slots only";
    DownloadManager::FinishVerify("a");
    EXPECT_EQ(pipeline->Keys(), (Keys{"a", "b", "c", "urgent1", "urgent2"}));
}

TEST_F(VerifyPool, WaitingRequestsStartByPriority) {
    for (const char* key : {"a", "b", "c"}) Submit(key);
    Submit("p4", 4);
    Submit("p0", 0);
    Submit("p2", 2);
    // Index 0 is the request that starts next: p0 comes first although p4 was submitted before it.
    EXPECT_EQ(DownloadManager::GetWaitSetting(0).verifyKey, "p0");
    for (const char* key : {"a", "b", "c"}) DownloadManager::FinishVerify(key);
    EXPECT_EQ(pipeline->Keys(), (Keys{"a", "b", "c", "p0", "p2", "p4"}));
}

TEST_F(VerifyPool, FailuresRequeueBehindWithRaisedPriorityUntilAttemptsAreUsed) {
    Submit("x");
    Submit("a");
    Submit("b");
    Submit("later", 1);
    // The failure moves "x" from priority 0 to 2 and puts it back in the waiting list. The freed
    // slot goes to "later" with priority 1, which leaves "x" at index 0 of that list.
    DownloadManager::FinishVerify("x", false);
    EXPECT_EQ(pipeline->Keys(), (Keys{"x", "a", "b", "later"})) << "priority 2 now waits behind priority 1";
    EXPECT_EQ(DownloadManager::GetWaitSetting(0).priority, 2);
    EXPECT_EQ(DownloadManager::GetWaitSetting(0).retryTimes, 4);
    // Drops the running and waiting requests, so that "y" below has the pool to itself and the
    // recorded calls count its attempts alone.
    DownloadManager::ClearSchedule();
    pipeline->calls.clear();

    Submit("y");
    // With free slots a failed request starts again at once, so each round begins with one
    // running. The first start and four repeats use up the five attempts, and the fifth failure
    // drops the key.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(DownloadManager::GetVerifyingCount(), 1);
        DownloadManager::FinishVerify("y", false);
    }
    EXPECT_EQ(pipeline->calls.size(), 5u) << "five attempts, no sixth";
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 0);
    EXPECT_EQ(DownloadManager::GetWaitCount(), 0);
}

TEST_F(VerifyPool, RequestFormsSettingsAndClearing) {
    DownloadManager::VerifyResources("http://cdn.test/res/", {"s1/", "s2/"}, "/data/", "files.txt", "multi");
    Submit("single");
    ASSERT_EQ(pipeline->calls.size(), 2u);
    EXPECT_TRUE(pipeline->calls[0].multi);
    EXPECT_EQ(pipeline->calls[0].subPaths, (Keys{"s1/", "s2/"}));
    EXPECT_TRUE(pipeline->calls[0].downloadInstantly);
    EXPECT_FALSE(pipeline->calls[1].multi);
    EXPECT_FALSE(pipeline->calls[1].downloadInstantly);
    EXPECT_EQ(DownloadManager::GetVerifySetting(0).verifyKey, "multi") << "key order";
    EXPECT_EQ(DownloadManager::GetVerifySetting(1).retryTimes, 4) << "one attempt taken";

    // Two requests run, so index 2 is the first one past the end. An index out of range, including
    // -1, gives a default setting instead of failing.
    const PackDownloadSetting blank = DownloadManager::GetVerifySetting(2);
    EXPECT_EQ(blank, PackDownloadSetting{});
    EXPECT_EQ(blank.priority, -1);
    EXPECT_TRUE(blank.downloadInstantly && blank.write_md5);
    EXPECT_EQ(blank.retryTimes, 5);
    EXPECT_EQ(DownloadManager::GetWaitSetting(-1), PackDownloadSetting{});

    DownloadManager::ClearSchedule();
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 0);
    // A late failure must not requeue a request that was cleared, or the cleared schedule would
    // come back to life.
    DownloadManager::FinishVerify("multi", false);
    EXPECT_EQ(DownloadManager::GetWaitCount(), 0) << "an end after clearing finds nothing";
}

TEST_F(VerifyPool, APipelineThatEndsAtOnceFreesTheSlot) {
    // Here FinishVerify runs inside the very call that starts the work. The pool must have entered
    // the key as running before it asks the pipeline; otherwise this end would find nothing and
    // the slot would stay taken. Four keys passing through three slots show that it is freed.
    pipeline->onVerify = [](const std::string& key) { DownloadManager::FinishVerify(key, true); };
    for (const char* key : {"a", "b", "c", "d"}) Submit(key);
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 0);
    EXPECT_EQ(pipeline->Keys(), (Keys{"a", "b", "c", "d"}));
}

TEST_F(VerifyPool, WithoutAPipelineTheRequestKeepsItsSlot) {
    AppFacade::ReleaseInstance();
    Corvix::test::LogCapture log;
    // With nobody to report an end, the request goes on counting as running.
    Submit("a");
    EXPECT_EQ(DownloadManager::GetVerifyingCount(), 1);
    EXPECT_EQ(log.Count(platform::LogType::Warning, "no update pipeline"), 1);
}

// The scheduler's count lines follow the work they count: "verify manage" comes after the pipeline was
// asked, "down manage" after the job's own "down start".
TEST_F(VerifyPool, CountsAreLoggedAfterTheWorkStarted) {
    Corvix::test::TempDir data;
    platform::DeviceProfile profile;
    profile.persistentDataPath = data.Path();
    // The log path depends on the profile, so the profile is applied before the writer is reset
    // and writing is switched on.
    platform::Application::ApplyProfile(profile);
    LogWriter::Reset();
    LogWriter::SkipWrite = false;
    pipeline->onVerify = [](const std::string& key) { LogWriter::LuaPrint("pipeline verifies " + key); };
    Submit("a");
    const auto job = std::make_unique<HttpDownloader>("file:///nowhere", runner, nullptr, 0, 1, 1.0f, true);
    const std::string text = Util::GetFileText(LogWriter::CurrentLogPath());
    // Gives the offset of a line in the log text, so comparing two offsets compares the order of
    // writing. A line that is absent is reported here with the whole text, since npos alone would
    // explain little.
    const auto at = [&](std::string_view line) {
        const std::size_t found = text.find(line);
        EXPECT_NE(found, std::string::npos) << line << " is not in\n" << text;
        return found;
    };
    EXPECT_LT(at("pipeline verifies a"), at("verify manage 1 wait 0"));
    EXPECT_LT(at("down start file:///nowhere"), at("down manage "));
    LogWriter::Reset();
    platform::Application::Reset();
}

}  // namespace
}  // namespace Corvix::test

#pragma once
// The class-wide scheduler of the resource update, with two independent pools:
// - verification requests (at most MAX_VERIFY_COUNT running, plus MAX_OVERHEAT_COUNT on submission for a
//   negative priority; the rest wait ordered by priority, lowest first; a failed request is re-queued with
//   its priority raised by 2 until its attempts are used up). Running a request asks the game manager's
//   update pipeline to verify; without a pipeline nothing is verified and the request keeps its slot.
// - scheduled download jobs (at most MAX_DOWNLOAD_COUNT running, the rest started in arrival order).
// A verifyKey is at most once among the waiting and at most once among the running requests.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "host/update/records.h"
#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

class HttpDownloader;

class DownloadManager final : public platform::Object {
public:
    DownloadManager() = delete;

    static inline int MAX_VERIFY_COUNT = 3;
    static inline int MAX_OVERHEAT_COUNT = 1;
    static constexpr int MAX_DOWNLOAD_COUNT = 5;

    // Submits a single-list request (dropped when its key is waiting or running).
    static void VerifyResource(std::string singleURL, std::string subPath, std::string dataPath,
                               std::string md5File, std::string verifyKey, bool downloadInstantly = true,
                               bool write_md5 = true, std::int64_t priority = 0, int retryTimes = 5);
    // Submits a multi-list request, one list per sub-folder (dropped when its key is waiting or running).
    static void VerifyResources(std::string singleURL, std::vector<std::string> subPaths,
                                std::string dataPath, std::string md5File, std::string verifyKey,
                                std::int64_t priority = 0, int retryTimes = 5);
    // Ends a running request: on failure it waits again with priority + 2; then free slots are refilled
    // from the waiting list. An unknown key does nothing.
    static void FinishVerify(const std::string& verifyKey, bool success = true);
    // Forgets every waiting and running request (running verifications go on; their ends find nothing).
    static void ClearSchedule();
    static int GetWaitCount();
    static int GetVerifyingCount();
    // The waiting request at that position / the running request at that position in key order; a blank
    // request (PackDownloadSetting{}) for an index out of range.
    static Corvix::PackDownloadSetting GetWaitSetting(int idx);
    static Corvix::PackDownloadSetting GetVerifySetting(int idx);

    // Starts the job when fewer than MAX_DOWNLOAD_COUNT scheduled jobs run, else queues it.
    static void RegisterDownload(HttpDownloader* job);
    // Removes an ended job from the running ones and starts waiting jobs while slots are free.
    static void UnregisterDownload(HttpDownloader* job);
    // Removes a job wherever it is; with `refill`, starts waiting jobs in freed slots.
    static void ForgetDownload(HttpDownloader* job, bool refill);
    static int GetDownloadingCount();
    static int GetDownloadWaitCount();

    static void Describe(platform::reflect::ClassBuilder<DownloadManager>& c);
};

/*
 * Schedules two kinds of work with limited slots: verify requests, handed to the update pipeline,
 * and download jobs. CheckQueue starts a verify request or parks it by priority; FinishVerify must
 * later be called with its key to free the slot, requeue a failure and start waiting requests.
 * Download jobs use a separate first-come queue. The containers are shared by all calls without a
 * lock, so calls must not run in parallel.
 */
#include "host/update/download_manager.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "host/diag/log_writer.h"
#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "host/update/game_manager.h"
#include "host/update/http_downloader.h"
#include "platform/core/log.h"
#include "platform/reflect/registry.h"

namespace {

using Corvix::PackDownloadSetting;
using JobHandle = platform::Handle<HttpDownloader>;

// Kept in ascending priority, so the front is next and a lower number goes first; a key appears at
// most once.
std::vector<PackDownloadSetting> S_VerifyWaitQueue;
std::map<std::string, PackDownloadSetting> S_VerifyingDict;
std::deque<JobHandle> S_DownloadWaitQueue;
std::vector<JobHandle> S_DownloadingList;

bool IsWaiting(const std::string& key) {
    return std::any_of(S_VerifyWaitQueue.begin(), S_VerifyWaitQueue.end(),
                       [&](const PackDownloadSetting& s) { return s.verifyKey == key; });
}

void AddWaitQueue(PackDownloadSetting setting, bool sort) {
    Corvix::LogWriter::LuaPrint("_addWaitQueue " + setting.verifyKey);
    if (IsWaiting(setting.verifyKey)) return;
    S_VerifyWaitQueue.push_back(std::move(setting));
    // The stable sort keeps arrival order among equals: with 0 and 0 waiting, a new 0 goes last
    // and a new -1 goes to the front.
    if (sort)
        std::stable_sort(S_VerifyWaitQueue.begin(), S_VerifyWaitQueue.end(),
                         [](const PackDownloadSetting& a, const PackDownloadSetting& b) {
                             return a.priority < b.priority;
                         });
}

void StartVerify(PackDownloadSetting setting) {
    Corvix::LogWriter::LuaPrint("_startVerify " + setting.verifyKey);
    if (S_VerifyingDict.contains(setting.verifyKey)) return;
    if (setting.retryTimes <= 0) return;  // attempts used up: dropped
    // Counted down before the copy is stored, so a requeue from the dictionary carries the reduced
    // number. A request made with 5 that keeps failing starts five times, stored with 4 down to 0,
    // and is dropped on the sixth try.
    --setting.retryTimes;
    // Entered before the pipeline is asked, so a pipeline that ends the request at once finds it; the
    // count is logged after the pipeline started its work.
    S_VerifyingDict.emplace(setting.verifyKey, setting);
    auto* pipeline =
        Corvix::AppFacade::Instance()->GetManager<Corvix::GameManager>(Corvix::ManagerName::Game);
    if (!pipeline) {
        platform::LogWarning("verify " + setting.verifyKey + ": no update pipeline is registered");
    } else if (!setting.subPaths.empty()) {
        // The arguments come from this function's own copy, so they stay valid even when the
        // pipeline ends the request during the call and its dictionary entry is erased.
        pipeline->VerifyResources(setting.singleURL, setting.subPaths, setting.dataPath, setting.md5File,
                                  setting.verifyKey, setting.downloadInstantly, setting.write_md5);
    } else {
        pipeline->VerifyResource(setting.singleURL, setting.subPath, setting.dataPath, setting.md5File,
                                 setting.verifyKey, setting.downloadInstantly, setting.write_md5);
    }
    Corvix::LogWriter::LuaPrint("verify manage " + std::to_string(S_VerifyingDict.size()) + " wait " +
                                std::to_string(S_VerifyWaitQueue.size()));
}

void CheckQueue(PackDownloadSetting setting) {
    // A key that is running or waiting is ignored, even if the new request differs in priority or
    // paths.
    if (S_VerifyingDict.contains(setting.verifyKey) || IsWaiting(setting.verifyKey)) return;
    // A negative priority may use the extra overheat slots, so an urgent request can start while
    // the ordinary ones are taken.
    const int capacity =
        DownloadManager::MAX_VERIFY_COUNT + (setting.priority < 0 ? DownloadManager::MAX_OVERHEAT_COUNT : 0);
    if (int(S_VerifyingDict.size()) < capacity) {
        StartVerify(std::move(setting));
    } else {
        AddWaitQueue(std::move(setting), true);
    }
}

// Listed before it starts, so a job that ends at once is taken off again; the count is logged after its
// "down start".
void StartDownload(HttpDownloader* job) {
    S_DownloadingList.emplace_back(job);
    job->DOStart();
    Corvix::LogWriter::LuaPrint("down manage " + std::to_string(S_DownloadingList.size()) + " wait " +
                                std::to_string(S_DownloadWaitQueue.size()));
}

void FillDownloadSlots() {
    while (int(S_DownloadingList.size()) < DownloadManager::MAX_DOWNLOAD_COUNT &&
           !S_DownloadWaitQueue.empty()) {
        // Taken out of the queue before starting, since a job that ends at once can lead back here
        // through UnregisterDownload and would otherwise meet the same entry.
        const JobHandle next = S_DownloadWaitQueue.front();
        S_DownloadWaitQueue.pop_front();
        if (next) StartDownload(next.Get());
    }
}

template <class List>
bool Remove(List& list, HttpDownloader* job) {
    const auto at =
        std::find_if(list.begin(), list.end(), [job](const JobHandle& h) { return h.Get() == job; });
    if (at == list.end()) return false;
    list.erase(at);
    return true;
}

}  // namespace

void DownloadManager::VerifyResource(std::string singleURL, std::string subPath, std::string dataPath,
                                     std::string md5File, std::string verifyKey, bool downloadInstantly,
                                     bool write_md5, std::int64_t priority, int retryTimes) {
    // The fields are given by position, so their order must match PackDownloadFields. The empty
    // list in fourth place makes StartVerify choose the single-path call.
    CheckQueue(PackDownloadSetting(Corvix::PackDownloadFields{std::move(singleURL),
                                                              std::move(subPath),
                                                              std::move(dataPath),
                                                              {},
                                                              std::move(md5File),
                                                              std::move(verifyKey),
                                                              downloadInstantly,
                                                              write_md5,
                                                              priority,
                                                              retryTimes}));
}

void DownloadManager::VerifyResources(std::string singleURL, std::vector<std::string> subPaths,
                                      std::string dataPath, std::string md5File, std::string verifyKey,
                                      std::int64_t priority, int retryTimes) {
    // Here the second field stays empty and the list is filled; downloadInstantly and write_md5
    // are fixed at true, unlike in VerifyResource.
    CheckQueue(PackDownloadSetting(Corvix::PackDownloadFields{std::move(singleURL),
                                                              {},
                                                              std::move(dataPath),
                                                              std::move(subPaths),
                                                              std::move(md5File),
                                                              std::move(verifyKey),
                                                              true,
                                                              true,
                                                              priority,
                                                              retryTimes}));
}

void DownloadManager::FinishVerify(const std::string& verifyKey, bool success) {
    const auto running = S_VerifyingDict.find(verifyKey);
    // An unknown key, such as one ended twice or dropped by ClearSchedule, changes nothing.
    if (running == S_VerifyingDict.end()) return;
    if (!success) {
        // A failure falls back by two: from priority 0 it goes to 2, behind requests already
        // waiting at 0, 1 and 2.
        running->second.priority += 2;
        AddWaitQueue(running->second, true);
    }
    // Erased after the requeue, which copies the entry, and before the refill, because StartVerify
    // ignores a key still in the dictionary and the failed request may be next.
    S_VerifyingDict.erase(running);
    // Refills to the ordinary limit, so while overheat requests keep the running number at or
    // above MAX_VERIFY_COUNT nothing waiting starts.
    for (int count = int(S_VerifyingDict.size()); count < MAX_VERIFY_COUNT; ++count) {
        if (S_VerifyWaitQueue.empty()) break;
        PackDownloadSetting next = std::move(S_VerifyWaitQueue.front());
        S_VerifyWaitQueue.erase(S_VerifyWaitQueue.begin());
        StartVerify(std::move(next));
    }
}

void DownloadManager::ClearSchedule() {
    // Forgets the requests without telling the pipeline; download jobs are left alone.
    S_VerifyWaitQueue.clear();
    S_VerifyingDict.clear();
}

int DownloadManager::GetWaitCount() {
    return int(S_VerifyWaitQueue.size());
}

int DownloadManager::GetVerifyingCount() {
    return int(S_VerifyingDict.size());
}

PackDownloadSetting DownloadManager::GetWaitSetting(int idx) {
    if (idx < 0 || idx >= GetWaitCount()) return {};
    return S_VerifyWaitQueue[std::size_t(idx)];
}

PackDownloadSetting DownloadManager::GetVerifySetting(int idx) {
    if (idx < 0 || idx >= GetVerifyingCount()) return {};
    // The map is ordered by key, so an index does not follow start order and can shift: with "a"
    // and "c" running, index 1 is "c", and once "b" starts it is "b".
    return std::next(S_VerifyingDict.begin(), idx)->second;
}

void DownloadManager::RegisterDownload(HttpDownloader* job) {
    if (int(S_DownloadingList.size()) < MAX_DOWNLOAD_COUNT) {
        StartDownload(job);
    } else {
        S_DownloadWaitQueue.emplace_back(job);
    }
}

void DownloadManager::UnregisterDownload(HttpDownloader* job) {
    Remove(S_DownloadingList, job);
    FillDownloadSlots();
}

void DownloadManager::ForgetDownload(HttpDownloader* job, bool refill) {
    // The waiting entry goes first, so the refill cannot start the job being forgotten. Without
    // refill a freed slot stays open until a later call fills it.
    Remove(S_DownloadWaitQueue, job);
    if (Remove(S_DownloadingList, job) && refill) FillDownloadSlots();
}

int DownloadManager::GetDownloadingCount() {
    return int(S_DownloadingList.size());
}

int DownloadManager::GetDownloadWaitCount() {
    return int(S_DownloadWaitQueue.size());
}

void DownloadManager::Describe(platform::reflect::ClassBuilder<DownloadManager>& c) {
    using platform::reflect::Defaults;
    // Defaults fill the trailing parameters: a script that stops after verifyKey in VerifyResource
    // gets both flags true, priority 0 and 5 attempts. ForgetDownload and the download counters
    // are not offered to scripts.
    c.Name("DownloadManager")
        .StaticField("MAX_VERIFY_COUNT", &DownloadManager::MAX_VERIFY_COUNT)
        .StaticField("MAX_OVERHEAT_COUNT", &DownloadManager::MAX_OVERHEAT_COUNT)
        .StaticProperty("MAX_DOWNLOAD_COUNT", [] { return MAX_DOWNLOAD_COUNT; })
        .StaticMethod("VerifyResource", &DownloadManager::VerifyResource,
                      Defaults(true, true, std::int64_t(0), 5))
        .StaticMethod("VerifyResources", &DownloadManager::VerifyResources, Defaults(std::int64_t(0), 5))
        .StaticMethod("FinishVerify", &DownloadManager::FinishVerify, Defaults(true))
        .StaticMethod("ClearSchedule", &DownloadManager::ClearSchedule)
        .StaticMethod("GetWaitCount", &DownloadManager::GetWaitCount)
        .StaticMethod("GetVerifyingCount", &DownloadManager::GetVerifyingCount)
        // Copies, so a script may keep them while the schedule changes.
        .StaticMethod("GetWaitSetting",
                      [](int idx) { return std::make_unique<PackDownloadSetting>(GetWaitSetting(idx)); })
        .StaticMethod("GetVerifySetting",
                      [](int idx) { return std::make_unique<PackDownloadSetting>(GetVerifySetting(idx)); })
        .StaticMethod("RegisterDownload", &DownloadManager::RegisterDownload)
        .StaticMethod("UnregisterDownload", &DownloadManager::UnregisterDownload);
}

#include "host/update/game_manager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "host/assets/resource_manager.h"
#include "host/bridges/apps_flyer_util.h"
#include "host/bridges/crash_reporting.h"
#include "host/bridges/inte_ad_manager.h"
#include "host/bridges/remote_notifications.h"
#include "host/bridges/zendesk_manager.h"
#include "host/diag/ascii.h"
#include "host/diag/log_writer.h"
#include "host/net/net_manager.h"
#include "host/script/lua_manager.h"
#include "host/startup/address.h"
#include "host/startup/app_const.h"
#include "host/startup/list_key.h"
#include "host/startup/util.h"
#include "host/update/cache_clearing.h"
#include "host/update/download_manager.h"
#include "host/update/hash_pool.h"
#include "host/update/http_downloader.h"
#include "host/update/verify_cache.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/core/scene_object.h"
#include "platform/core/text.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/reflect/registry.h"
#include "platform/web/loggable_address.h"
#include "platform/web/web_request.h"

namespace Corvix {
namespace {

namespace fs = std::filesystem;
using platform::reflect::Value;

// The script lists the Lua manager reads from the hot-update folder.
constexpr std::string_view kScriptLists[] = {"lua/lua_bundles.txt", "lua/lua_bundles_lite.txt"};
constexpr int kBuiltInLists = 2;
constexpr std::string_view kStartScript = "Logic/PGame";
constexpr std::string_view kGameScript = "Logic/Game";
// Frames between two byte counts while a file downloads.
constexpr int kDownBytesEvery = 31;
constexpr std::int64_t kMiB = 1048576;
constexpr std::int64_t kKiB = 1024;
constexpr std::string_view kPartSuffix = ".part";
// A list's detached signature lies beside it under this suffix; its Base64 text is under 100 bytes.
constexpr std::string_view kSignatureSuffix = ".sig";
constexpr int kMaxSignatureBytes = 1024;
// Main-thread time a verification spends on its results before it lets the frame go on.
constexpr std::chrono::milliseconds kVerifyFrameBudget{4};
// Main-thread time an update run spends on entries that already arrived before it lets the frame go on
// (their cost is mostly the file system's: a removal and a rename each).
constexpr std::chrono::milliseconds kUpdateFrameBudget{10};

// Files that a killed run left half-written beside their targets: nothing trusts them, and they would pile
// up. Gathered first, then removed, so the walk never sees its own removals.
void RemoveLeftoverParts(const fs::path& root) {
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == kPartSuffix) leftovers.push_back(it->path());
    }
    for (const auto& path : leftovers) fs::remove(path, ec);
    if (!leftovers.empty())
        Util::Log("removed " + std::to_string(leftovers.size()) +
                  " half-written files left by an earlier run");
}

// A script list that names no bundle (empty, cut short before its second line, or unreadable) is as good
// as missing: the Lua start would find no script at all.
bool NamesAScriptBundle(const std::string& list) {
    const std::vector<std::string> lines = Util::GetFileLines(list);
    return std::any_of(lines.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(lines.size())), lines.end(),
                       [](const std::string& line) { return !line.empty(); });
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A list that does not exist (HTTP 404 from a server, a missing local file) means nothing to update.
bool IsMissing(const HttpDownloader& download) {
    return download.failure() == platform::web::Failure::NotFound;
}

// The list name without its cache-busting query.
std::string_view WithoutQuery(std::string_view name) {
    return name.substr(0, name.find('?'));
}

Value ListValue(const GameManager::UabList& list) {
    Value::List items;
    items.reserve(list.size());
    for (const auto& entry : list) items.emplace_back(static_cast<platform::Object*>(entry.get()));
    return Value(std::move(items));
}

// The Lua manager, looked up when a callback runs (the game manager may be gone by then).
LuaManager* Lua() {
    return AppFacade::Instance()->GetManager<LuaManager>(ManagerName::Lua);
}

// The folder of a local file: everything before its last "/".
std::string FolderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// Resumes in the next frame after every routine started before it: a download job's own routine has
// looked at its request by then, so an entry that ended is seen in the frame it ended.
platform::Routine NextFrameAfterEarlierRoutines() {
    co_await platform::NextFrame{};
}

// The "<file>.part" files an update run streams into, across runs: one writer per file.
std::set<std::string, std::less<>>& PartsInUse() {
    static std::set<std::string, std::less<>> parts;
    return parts;
}

// The bodies of an update run's entries, requested ahead of the entry being reported (at most kAhead
// entries ahead) through one lane as wide as the download pool, so the web layer fetches them while the
// run reports them one by one. Each streams into its local file + ".part". What is not taken when the
// run ends is cancelled and removed.
class EntriesAhead {
public:
    // Entries sent ahead of the one being reported: enough to keep the lane busy for a frame or more,
    // few enough that a long list costs little at once.
    static constexpr std::size_t kAhead = 512;

    // `locals[i]` is entry i's local file, empty for an entry not to fetch ahead; both outlive this.
    EntriesAhead(const GameManager::UabList& list, const std::vector<std::string>& locals, int first,
                 std::string stamp)
        : list_(list),
          locals_(locals),
          stamp_(std::move(stamp)),
          lane_(DownloadManager::MAX_DOWNLOAD_COUNT),
          ahead_(list.size()),
          sent_(std::size_t(first)) {
        SendUpTo(sent_ + kAhead);
    }
    ~EntriesAhead() {
        for (std::size_t i = 0; i < ahead_.size(); ++i) Release(i, true);
    }
    EntriesAhead(const EntriesAhead&) = delete;
    EntriesAhead& operator=(const EntriesAhead&) = delete;

    // Entry i's body file and its request fetched ahead; an empty path when it was not fetched ahead
    // (it then downloads into memory, as a single job). Sends the entries that come into the window.
    HttpDownloader::BodyFile Take(std::size_t i) {
        SendUpTo(i + 1 + kAhead);
        return {ahead_[i].part, std::move(ahead_[i].request)};
    }
    // Entry i is over: its body file is no longer claimed; `remove` deletes what is left of it.
    void Release(std::size_t i, bool remove) {
        Ahead& a = ahead_[i];
        if (a.part.empty()) return;
        a.request.reset();  // a transfer still running stops writing here
        std::error_code ec;
        if (remove) fs::remove(a.part, ec);
        PartsInUse().erase(a.part);
        a.part.clear();
    }

private:
    void SendUpTo(std::size_t end) {
        for (end = std::min(end, list_.size()); sent_ < end; ++sent_) {
            if (locals_[sent_].empty()) continue;
            std::string part = locals_[sent_] + std::string(kPartSuffix);
            if (!PartsInUse().insert(part).second) continue;  // another entry or run writes it
            const Uab& entry = *list_[sent_];
            Ahead& a = ahead_[sent_];
            a.part = std::move(part);
            a.request = HttpDownloader::Prepare(entry.ResPath() + entry.FileName() + "?v=" + stamp_,
                                                entry.FileSize(), a.part);
            a.request->Send(lane_);
        }
    }

    struct Ahead {
        std::string part;
        std::unique_ptr<platform::web::WebRequest> request;
    };
    const GameManager::UabList& list_;
    const std::vector<std::string>& locals_;
    std::string stamp_;
    platform::web::RequestLane lane_;
    std::vector<Ahead> ahead_;
    std::size_t sent_;
};

}  // namespace

// One list verification: where the list is, where its files go and how its entries are chosen.
struct GameManager::ListJob {
    std::string base;         // server folder, ends in "/"
    std::string subPath;      // sub-folder of both folders ("" or ending in "/")
    std::string listName;     // the list's file name, with the query it is requested with
    std::string localFolder;  // ends in "/"
    bool sceneRule = false;
    std::string key;
    bool downloadInstantly = false;
    bool write_md5 = false;
    // Counts the lists the server does not have (the start-up verification's); none when not counted.
    std::shared_ptr<int> missingLists = nullptr;
};

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

void GameManager::OnCreate() {
    platform::Input::SetMultiTouchEnabled(false);
    Owner()->MarkSurviveSceneLoad();
    Util::SetAssetsVersion(platform::Application::Version());
    Util::InitDataPath();
    LogWriter::AttachToLogStream();
    RemoveLeftoverParts(Util::DataPath());
    InitBugyly();
    InitAppsFlyer();
    ZendeskManager::init();
    CheckExtractResource();
    platform::Application::SetScreenNeverSleeps(true);
    platform::Application::SetTargetFrameRate(AppConst::GameFrameRate);
    InteAdManager::getInstance();
    RemoteNotifications::S_PauseStamp = platform::Time::RealTimeSinceStartup();
    InitRemoteNotification();
}

void GameManager::OnPause(bool paused) {
    RemoteNotifications::S_PauseStamp = platform::Time::RealTimeSinceStartup();
    OnMessage(kApplicationPause, paused);
    InteAdManager::getInstance()->OnApplicationPause(paused);
}

// --- outside services

void GameManager::InitBugyly() {
    crash_reporting::Start();
}

void GameManager::InitAppsFlyer() {
    AppsFlyerUtil::Init();
}

void GameManager::SetUserID(const std::string& userID) {
    crash_reporting::SetUserID(userID);
}

void GameManager::InitRemoteNotification() {
    if (auto* notifications = RemoteNotifications::On(Owner())) notifications->InitRemoteNotification();
}

std::string GameManager::FCM_TOKEN() {
    auto* notifications = RemoteNotifications::On(Owner());
    return notifications ? notifications->FCM_TOKEN() : std::string();
}

void GameManager::OnDestroy() {
    if (auto* net = NetManager<::NetManager>()) net->Unload();
    if (auto* lua = LuaManager<Corvix::LuaManager>()) lua->Close();
    LogWriter::LuaPrint("~GameManager was destroyed");
    LogWriter::End();
}

// --- start-up

void GameManager::CheckClearCache() {
    Corvix::CheckClearCache();
}

void GameManager::ClearCache(bool restartAfter) {
    Corvix::ClearCache(restartAfter);
}

void GameManager::CheckExtractResource() {
    CheckClearCache();
    if (AppConst::DebugMode()) {
        OnResourceInited();
        return;
    }
    StartRoutine(ExtractRun());
}

platform::Routine GameManager::ExtractRun() {
    localFileUabs.clear();
    for (int n = 1; n <= kBuiltInLists; ++n) {
        const std::string name = "files" + std::to_string(n) + ".txt";
        auto request = platform::web::WebRequest::Get(Util::AppContentPath() + name);
        request->Send();
        co_await *request;
        if (!request->Error().empty()) {
            LogWriter::LuaPrint("no built-in list " + name);
            continue;
        }
        for (FileEntry& entry : ReadFileList(request->Text(), ListRule::BuiltIn, name))
            localFileUabs.try_emplace(entry.name, entry.name, entry.md5, entry.force, entry.size);
    }

    Util::CreateDir(Util::HotDataPath());
    const bool fetchCopies =
        platform::Application::Platform() == "Android" || platform::Application::Platform() == "WebGL";
    for (std::string_view list : kScriptLists) {
        const std::string target = Util::HotDataPath() + std::string(list);
        // An existing copy is never replaced here, unless a cut-off copy left it naming nothing.
        if (Util::FileExists(target) && NamesAScriptBundle(target)) continue;
        Util::CreateDir(FolderOf(target) + "/");
        const std::string source = Util::AppContentPath() + std::string(list);
        if (fetchCopies) {
            auto request = platform::web::WebRequest::Get(source);
            request->Send();
            co_await *request;
            if (request->Error().empty()) {
                WriteAllBytes(target, request->Bytes());
            } else {
                platform::LogWarning("no built-in " + std::string(list) + ": " +
                                     std::string(request->Error()));
            }
            co_await platform::NextFrame{};
        } else if (const auto bytes = ReadBytes(source)) {
            WriteAllBytes(target, *bytes);  // through a temporary name: a killed copy leaves no half list
        } else {
            platform::LogWarning("no built-in " + std::string(list) + ": " + source + " cannot be read");
        }
        co_await platform::EndOfFrame{};
    }
    facade()->SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::string(kExtractDone));
    OnResourceInited();
}

void GameManager::OnResourceInited() {
    auto* resources = ResManager<ResourceManager>();
    if (!resources) {
        platform::LogError("the asset bundle manager could not start: the start-up stops");
        return;
    }
    resources->Initialize(std::string(kMainManifest), [self = platform::Handle<GameManager>(this)] {
        if (!self) return;
        LogWriter::LuaPrint("Initialize OK!!!");
        self->StartLua();
    });
}

void GameManager::StartLua() {
    auto runEntryPoint = [self = platform::Handle<GameManager>(this)] {
        if (!self) return;
        if (auto* lua = Lua()) lua->DoFile(kStartScript);
        Util::CallMethod("PGame", "Start");
        initialize = true;
    };
    if (restart) {
        runEntryPoint();
        return;
    }
    auto* lua = LuaManager<Corvix::LuaManager>();
    if (!lua) {
        platform::LogError("the Lua state could not start: the start-up stops");
        return;
    }
    lua->InitStart(std::move(runEntryPoint));
}

// --- verification

void GameManager::VerifyResource() {
    StartRoutine(VerifyStartUpRun());
}

platform::Routine GameManager::VerifyStartUpRun() {
    Util::CreateDir(Util::HotDataPath());
    _verify_failed = false;
    const std::string query = "?v=" + CacheBustingStamp();
    auto list = std::make_shared<UabList>();
    const std::string& base = AppConst::WebUrl;
    const std::string sceneVersion = AppConst::SeperateBundleVersion(kSceneClass);
    // Named first: the compiler mishandles temporaries that live across a co_await.
    std::vector<ListJob> jobs;
    if (!AppConst::UseLocalConfig()) {
        jobs.push_back({ConfigListAddress(base, AppConst::ConfigVersion()), "",
                        std::string(kConfigList) + query, Util::HotDataPath(), false, "", false, false});
    }
    jobs.push_back({MainListAddress(base, Util::AssetsVersion()), "", std::string(kMainList) + query,
                    Util::HotDataPath(), false, "", false, false});
    jobs.push_back({ContentClassAddress(base, kSceneClass, sceneVersion), "", std::string(kSceneList) + query,
                    ContentClassFolder(Util::DataPath(), kSceneClass, sceneVersion), true, "", false, false});
    auto missing = std::make_shared<int>(0);
    std::string asked;
    for (const ListJob& job : jobs)
        asked += (asked.empty() ? "" : ", ") + job.base + std::string(WithoutQuery(job.listName));
    const int count = int(jobs.size());
    for (ListJob& job : jobs) {
        job.missingLists = missing;
        platform::Routine run = VerifyListRun(std::move(job), list);
        co_await std::move(run);
    }
    // Every list missing is what a WebUrl that is not the root of the server's tree looks like.
    if (*missing == count)
        platform::LogWarning(std::string(kNoListsWarning) + base + " (asked for " + asked + ")");
    if (!list->empty()) {
        m_reported[""] = list;
        OnMessage(NotiConst::UPDATE_READY, ListValue(*list), 0);
    } else if (!_verify_failed) {
        OnMessage(NotiConst::UPDATE_NOTREQUIRED, std::string());
    }
}

void GameManager::VerifyResource(const std::string& singleURL, const std::string& subPath,
                                 const std::string& dataPath, const std::string& md5File,
                                 const std::string& verifyKey, bool downloadInstantly, bool write_md5) {
    StartRoutine(
        VerifyListRun({singleURL, subPath, md5File, dataPath, false, verifyKey, downloadInstantly, write_md5},
                      std::make_shared<UabList>()));
}

platform::Routine GameManager::TrustListRun(std::string folder, std::string listName,
                                            const std::vector<std::uint8_t>& list, std::string key,
                                            bool startUp, bool& trusted) {
    const std::string_view name = WithoutQuery(listName);
    const std::string query = listName.substr(name.size());
    // The signature is fetched like its list, with the same cache-busting query.
    auto download = HttpDownloader::Start(folder + std::string(name) + std::string(kSignatureSuffix) + query,
                                          this, kMaxSignatureBytes);
    co_await platform::While{[&download] { return download->IsDownloading(); }};
    const std::string error = download->error();
    // Read again after the wait: a configuration reset in between leaves no key to trust the list with.
    const ListKey* listKey = AppConst::ListPublicKey();
    trusted = error.empty() && listKey && listKey->Verifies(list, download->text());
    if (trusted) co_return;
    const std::string refusal = "signature of " + std::string(name) + " does not verify: " +
                                (error.empty() ? "it was made by another key or for other bytes"
                                               : "no signature beside the list (" + error + ")");
    platform::LogError("refused the list " + platform::web::LoggableAddress(folder + listName) + ": " +
                       refusal);
    // A missing signature is no missing list: always a failure, never "UpdateNotRequired".
    OnMessage(NotiConst::UPDATE_FAIL, nullptr, refusal, key);
    if (startUp) _verify_failed = true;
    DownloadManager::FinishVerify(key, false);
}

void GameManager::ReportListFailure(const std::string& error, bool missing, const std::string& listName,
                                    const std::string& key, bool startUp) {
    if (missing) {
        OnMessage(NotiConst::UPDATE_NOTREQUIRED, key.empty() ? listName : key);
    } else {
        OnMessage(NotiConst::UPDATE_FAIL, nullptr, error, key);
        if (startUp) _verify_failed = true;
    }
    DownloadManager::FinishVerify(key, false);
}

platform::Routine GameManager::VerifyListRun(ListJob job, std::shared_ptr<UabList> list) {
    if (!(job.subPath.empty() || platform::IsSafeRelativePath(job.subPath)) ||
        !platform::IsSafeRelativePath(WithoutQuery(job.listName))) {
        // Reported a frame later: the scheduler records the request as running after this call returns.
        co_await platform::NextFrame{};
        ReportListFailure("unsafe list path " + job.subPath + job.listName, false, job.listName, job.key,
                          true);
        co_return;
    }
    auto download = HttpDownloader::Start(job.base + job.subPath + job.listName, this);
    co_await platform::While{[&download] { return download->IsDownloading(); }};
    if (const std::string error = download->error(); !error.empty()) {
        const bool missing = IsMissing(*download);
        if (job.missingLists && missing) ++*job.missingLists;
        ReportListFailure(error, missing, job.listName, job.key, true);
        co_return;
    }
    if (AppConst::ListPublicKey()) {
        bool trusted = false;
        platform::Routine check =
            TrustListRun(job.base + job.subPath, job.listName, download->bytes(), job.key, true, trusted);
        co_await std::move(check);
        if (!trusted) co_return;
    }

    const auto started = std::chrono::steady_clock::now();
    Util::CreateDir(job.localFolder);
    if (job.write_md5)
        WriteAllBytes(job.localFolder + job.subPath + std::string(WithoutQuery(job.listName)),
                      download->bytes());
    const std::string text = download->text();
    if (job.sceneRule) {
        for (const auto& [scene, subversion] : ReadSceneTrailer(SplitListLines(text, ListRule::Server)))
            remote_scene_subvers.insert_or_assign(scene, subversion);
    }
    // The local files are checked on the hash pool and decided here in list order as their results
    // arrive, a few milliseconds of main-thread work per frame at most.
    const std::vector<FileEntry> entries = ReadFileList(text, ListRule::Server, WithoutQuery(job.listName));
    constexpr std::size_t kUnsafe = std::size_t(-1);
    std::vector<std::string> locals;
    std::vector<std::size_t> slots;
    std::vector<std::string> checked;
    locals.reserve(entries.size());
    slots.reserve(entries.size());
    for (const FileEntry& entry : entries) {
        locals.emplace_back(platform::Trim(job.localFolder + job.subPath + entry.name));
        const bool safe = platform::IsSafeFullPath(locals.back());
        slots.push_back(safe ? checked.size() : kUnsafe);
        if (safe) checked.push_back(locals.back());
    }
    const std::shared_ptr<HashBatch> batch = CheckFiles(std::move(checked));
    struct CancelOnExit {
        HashBatch& batch;
        ~CancelOnExit() { batch.Cancel(); }
    } cancelOnExit{*batch};
    auto frameStarted = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        // No folder is made here: writing a file makes its folder, and a huge list must not make
        // thousands of empty ones before anything is downloaded.
        const std::string& local = locals[i];
        FileCheck refused;
        const FileCheck* check = &refused;
        if (slots[i] == kUnsafe) {
            refused.exists = Util::FileExists(local);  // says why it is refused
        } else {
            while (!batch->Ready(slots[i])) {
                co_await platform::NextFrame{};
                frameStarted = std::chrono::steady_clock::now();
            }
            check = &batch->Result(slots[i]);
        }
        const bool exists = check->exists;
        std::string scene;
        if (job.sceneRule && exists) {
            const std::string folder = FolderOf(local);
            const auto at = folder.rfind("scene");
            scene = at == std::string::npos ? folder : folder.substr(at);
            if (!local_scene_subvers.contains(scene))
                local_scene_subvers.emplace(scene, ReadLocalSceneSubversion(folder + "/"));
        }
        bool taken;
        if (exists) {
            taken = check->md5 != entry.md5 &&
                    (!job.sceneRule || GetRemoteSceneSubversion(scene) <= GetLocalSceneSubversion(scene));
        } else {
            // A file identical to its built-in copy is never fetched: the resolver falls back to that copy.
            const auto builtIn = localFileUabs.find(entry.name);
            taken = (!job.sceneRule || entry.name.starts_with("scene_1/")) &&
                    (builtIn == localFileUabs.end() || builtIn->second.MD5() != entry.md5);
        }
        if (taken)
            list->push_back(std::make_unique<Uab>(job.base, job.localFolder, job.subPath + entry.name,
                                                  entry.size, entry.force, entry.md5));
        if (std::chrono::steady_clock::now() - frameStarted > kVerifyFrameBudget) {
            co_await platform::NextFrame{};
            frameStarted = std::chrono::steady_clock::now();
        }
    }
    if (m_verifyCache) m_verifyCache->Save();
    const std::chrono::duration<double> cost = std::chrono::steady_clock::now() - started;
    LogWriter::LuaPrint("verify md5 cost " + std::to_string(cost.count()));

    if (job.downloadInstantly) {
        platform::Routine run = UpdateRun(std::move(*list), 0, job.key);
        co_await std::move(run);
    } else if (!list->empty()) {
        m_reported[job.key] = list;
        OnMessage(NotiConst::RES_VERIFY, job.key, ListValue(*list));
    }
}

std::shared_ptr<HashBatch> GameManager::CheckFiles(std::vector<std::string> paths) {
    if (!m_hashPool) m_hashPool = std::make_unique<HashPool>();
    // Without a data folder (not yet set up) every file is read in full.
    const std::string cacheFile =
        Util::DataPath().empty() ? std::string() : Util::DataPath() + std::string(VerifyCache::kFileName);
    if (cacheFile.empty()) {
        m_verifyCache.reset();
    } else if (!m_verifyCache || m_verifyCache->File() != cacheFile) {
        m_verifyCache = std::make_shared<VerifyCache>(cacheFile);
        m_verifyCache->Load();
    }
    return m_hashPool->Check(std::move(paths), m_verifyCache);
}

void GameManager::VerifyResources(const std::string& singleURL, const std::vector<std::string>& subPaths,
                                  const std::string& dataPath, const std::string& md5File,
                                  const std::string& verifyKey, bool downloadInstantly, bool write_md5) {
    (void)downloadInstantly;  // every entry of a multi-list request is downloaded
    StartRoutine(VerifyListsRun(singleURL, subPaths, dataPath, md5File, verifyKey, write_md5));
}

platform::Routine GameManager::VerifyListsRun(std::string singleURL, std::vector<std::string> subPaths,
                                              std::string dataPath, std::string md5File, std::string key,
                                              bool write_md5) {
    UabList list;
    for (const std::string& subPath : subPaths) {
        if (!(subPath.empty() || platform::IsSafeRelativePath(subPath)) ||
            !platform::IsSafeRelativePath(md5File)) {
            co_await platform::NextFrame{};
            ReportListFailure("unsafe list path " + subPath + md5File, false, md5File, key, false);
            co_return;
        }
        auto download = HttpDownloader::Start(singleURL + subPath + md5File, this);
        co_await platform::While{[&download] { return download->IsDownloading(); }};
        if (const std::string error = download->error(); !error.empty()) {
            ReportListFailure(error, IsMissing(*download), md5File, key, false);
            co_return;
        }
        if (AppConst::ListPublicKey()) {
            bool trusted = false;
            platform::Routine check =
                TrustListRun(singleURL + subPath, md5File, download->bytes(), key, false, trusted);
            co_await std::move(check);
            if (!trusted) co_return;
        }
        if (write_md5) WriteAllBytes(Util::DataPath() + subPath + md5File, download->bytes());
        Util::CreateDir(dataPath + subPath);
        for (const FileEntry& entry : ReadFileList(download->text(), ListRule::Server, md5File)) {
            list.push_back(std::make_unique<Uab>(singleURL, dataPath, subPath + entry.name, entry.size,
                                                 entry.force, entry.md5));
        }
    }
    platform::Routine run = UpdateRun(std::move(list), 0, key);
    co_await std::move(run);
}

// --- update runs

void GameManager::UpdateResource(const std::vector<Uab*>& list, int index, std::string downloadKey) {
    UabList copies;
    std::vector<platform::Handle<Uab>> shown;
    copies.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr) {
            platform::LogWarning("update " + downloadKey + ": no entry at position " + std::to_string(i + 1));
            continue;
        }
        copies.push_back(std::make_unique<Uab>(*list[i]));
        shown.emplace_back(list[i]);
    }
    StartRoutine(UpdateRun(std::move(copies), std::move(shown), index, std::move(downloadKey)));
}

platform::Routine GameManager::UpdateRun(UabList entries, int index, std::string key) {
    std::vector<platform::Handle<Uab>> shown;
    for (const auto& entry : entries) shown.emplace_back(entry.get());
    return UpdateRun(std::move(entries), std::move(shown), index, std::move(key));
}

platform::Routine GameManager::UpdateRun(UabList entries, std::vector<platform::Handle<Uab>> shown, int index,
                                         std::string key) {
    // The events hand these entries to Lua, which may keep them (to retry a failed one): they live until
    // the next run under the same key.
    auto owned = std::make_shared<UabList>(std::move(entries));
    m_runs[key] = owned;
    const UabList& list = *owned;
    const std::string stamp = CacheBustingStamp();
    std::int64_t total = 0;
    for (const auto& entry : list) total += entry->FileSize();
    std::int64_t finished = 0;
    co_await platform::NextFrame{};
    const int count = int(list.size());
    const int first = std::max(index, 0);
    std::vector<std::string> locals(list.size());
    for (int i = first; i < count; ++i) {
        const Uab& entry = *list[std::size_t(i)];
        locals[std::size_t(i)] = platform::Trim(entry.LocalPath() + entry.FileName());
    }
    // Unsafe targets are not streamed anywhere: they download into memory and their write is refused.
    std::vector<std::string> streamed = locals;
    for (std::string& local : streamed)
        if (!platform::IsSafeFullPath(local)) local.clear();
    EntriesAhead ahead(list, streamed, first, stamp);
    int frames = 0;
    auto frameStarted = std::chrono::steady_clock::now();
    for (int i = first; i < count; ++i) {
        // The entry the script passed while it lives (the events hand it back), else the run's copy; both
        // read the same, so the bodies fetched ahead from the copies are the entry's.
        const platform::Handle<Uab>& script = shown[std::size_t(i)];
        Uab& entry = script ? *script : *list[std::size_t(i)];
        const std::string& local = locals[std::size_t(i)];
        // A safe path is removed in one step (a missing file is no error); Util says why it refuses others.
        if (streamed[std::size_t(i)].empty()) {
            Util::DeleteFile(local);
        } else {
            std::error_code ec;
            fs::remove(local, ec);
        }
        OnMessage(NotiConst::UPDATE_DOWNLOAD, DOWNLOADING, entry.FileName(), FormatSize(entry.FileSize()),
                  key);
        const std::string address = entry.ResPath() + entry.FileName() + "?v=" + stamp;
        HttpDownloader::BodyFile body = ahead.Take(std::size_t(i));
        const std::string part = body.path;
        auto job = part.empty() ? HttpDownloader::Start(address, this, entry.FileSize())
                                : HttpDownloader::Start(address, this, entry.FileSize(), std::move(body));
        while (job->IsDownloading()) {
            if (++frames % kDownBytesEvery == 0)
                OnMessage(NotiConst::UPDATE_DOWN_BYTES, double(finished) + job->bytesDownloaded(), total,
                          key);
            platform::Routine next = NextFrameAfterEarlierRoutines();
            co_await std::move(next);
            frameStarted = std::chrono::steady_clock::now();
        }
        std::string error = job->error();
        // Downloaded code never runs unchecked: a body must match its list's digest before it takes its
        // place.
        if (error.empty() && !entry.MD5().empty() && job->bodyMd5() != entry.MD5())
            error = "md5 mismatch: " + entry.FileName();
        if (error.empty() &&
            !(part.empty() ? WriteAllBytes(local, job->bytes()) : MoveIntoPlace(part, local)))
            error = "cannot write " + entry.FileName();
        ahead.Release(std::size_t(i), !error.empty());
        if (!error.empty()) {
            OnMessage(NotiConst::UPDATE_FAIL, &entry, error, key);
            DownloadManager::FinishVerify(key, false);
            co_return;
        }
        finished += entry.FileSize();
        OnMessage(NotiConst::UPDATE_PROGRESS, i + 1, count, &entry, key);
        OnMessage(NotiConst::UPDATE_DOWN_BYTES, finished, total, key);
        // Many entries may have arrived at once: the next starts in this frame while its budget lasts.
        if (std::chrono::steady_clock::now() - frameStarted > kUpdateFrameBudget) {
            co_await platform::NextFrame{};
            frameStarted = std::chrono::steady_clock::now();
        }
    }
    co_await platform::EndOfFrame{};
    OnMessage(NotiConst::UPDATE_FINISH, DOWNLOADSUCCESS, key);
    DownloadManager::FinishVerify(key, true);
}

// --- the game proper

void GameManager::StartGame(bool reload) {
    _reloading = false;
    auto refreshed = [self = platform::Handle<GameManager>(this)] {
        if (self) self->DoInitGame();
    };
    if (!reload) {
        if (auto* lua = LuaManager<Corvix::LuaManager>()) lua->RefreshLuaBundle(refreshed, false);
        return;
    }
    auto* resources = ResManager<ResourceManager>();
    if (!resources) return;
    resources->UnloadLuaBundle();
    resources->UnloadMainfest();
    resources->Initialize(std::string(kMainManifest), [refreshed] {
        LogWriter::LuaPrint("StartGame OK!!!");
        if (auto* lua = Lua()) lua->RefreshLuaBundle(refreshed, true);
    });
}

void GameManager::DoInitGame() {
    if (auto* lua = LuaManager<Corvix::LuaManager>()) lua->DoFile(kGameScript);
    Util::CallMethod("Game", "OnInitOK");
}

// --- helpers

bool GameManager::WriteAllBytes(const std::string& localfile, const std::vector<std::uint8_t>& bytes) {
    // Full paths are joined from our folders and outside names: a climb or a NUL is never meant.
    if (!platform::IsSafeFullPath(localfile)) {
        platform::LogWarning("refused to write the unsafe path \"" + localfile + "\"");
        return false;
    }
    std::error_code ec;
    const fs::path target(localfile);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    const std::string temp = localfile + std::string(kPartSuffix);
    bool written;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written = bool(out.flush());
    }
    if (written) fs::rename(temp, target, ec);
    if (!written || ec) {
        fs::remove(temp, ec);
        platform::LogError("cannot write " + localfile);
        return false;
    }
    return true;
}

bool GameManager::MoveIntoPlace(const std::string& part, const std::string& localfile) {
    std::error_code ec;
    fs::rename(part, localfile, ec);
    if (!ec) return true;
    fs::remove(part, ec);
    platform::LogError("cannot write " + localfile);
    return false;
}

std::string GameManager::FormatSize(std::int64_t size) {
    char text[32];
    if (size >= kMiB) {
        std::snprintf(text, sizeof text, "%lld.00MB", static_cast<long long>(size / kMiB));
    } else {
        std::snprintf(text, sizeof text, "%lld.00KB", static_cast<long long>(size / kKiB));
    }
    return text;
}

int GameManager::GetRemoteSceneSubversion(const std::string& scene) const {
    const auto found = remote_scene_subvers.find(scene);
    return found == remote_scene_subvers.end() ? 1 : found->second;
}

int GameManager::GetLocalSceneSubversion(const std::string& scene) const {
    const auto found = local_scene_subvers.find(scene);
    return found == local_scene_subvers.end() ? 1 : found->second;
}

void GameManager::OnDeviceOrientationChanged(std::string orientation) {
    OnMessage(kOrientationChanged, std::move(orientation));
}

void GameManager::OnATTAuthStatus(std::string status) {
    OnMessage(kATTAuthStatus, std::move(status));
}

void GameManager::OnSendEmailFail(std::string text) {
    OnMessage(kSendMailFail, std::move(text));
}

// --- probes

void GameManager::PostData(std::string url, std::string strData, PostCallback onPost) {
    StartRoutine(PostRun(std::move(url), std::move(strData), std::move(onPost)));
}

platform::Routine GameManager::PostRun(std::string url, std::string strData, PostCallback onPost) {
    constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
    auto request =
        platform::web::WebRequest::Post(std::move(url), AsciiBytes(strData), std::string(kFormContentType));
    request->Send();
    co_await *request;
    if (!onPost) co_return;
    const std::string_view error = request->Error();
    std::exchange(onPost, nullptr)(error.empty() ? "success" : std::string(error),
                                   std::string(request->Text()));
}

void GameManager::Ping(std::string url, PostCallback onPost) {
    StartRoutine(PingRun(SecureAddress(std::move(url)), std::move(onPost)));
}

platform::Routine GameManager::PingRun(std::string url, PostCallback onPost) {
    auto request = platform::web::WebRequest::Get(std::move(url));
    request->Send();
    co_await *request;
    if (!onPost) co_return;
    const std::string_view error = request->Error();
    if (error.empty())
        std::exchange(onPost, nullptr)("success", std::string(request->Text()));
    else
        std::exchange(onPost, nullptr)(std::string(error), std::string());
}

void GameManager::Describe(platform::reflect::ClassBuilder<GameManager>& c) {
    using platform::reflect::Defaults;
    using platform::reflect::Select;
    c.Name("Corvix.GameManager")
        .Base<Manager>()
        .StaticField("S_PauseStamp", &RemoteNotifications::S_PauseStamp)
        .StaticField("FirebaseUtilityEnabled", &RemoteNotifications::FirebaseUtilityEnabled)
        .StaticField("initialize", &GameManager::initialize)
        .Field("restart", &GameManager::restart)
        .Property("Reloading", &GameManager::Reloading, &GameManager::SetReloading)
        .Property("platformName", [](const GameManager&) { return std::string(platformName); })
        .Property("isAmazon", [](const GameManager&) { return isAmazon; })
        .Method("PostData", &GameManager::PostData)
        .Method("Ping", &GameManager::Ping)
        .Method("CheckExtractResource", &GameManager::CheckExtractResource)
        .Method("OnResourceInited", &GameManager::OnResourceInited)
        .Method("VerifyResource", Select<void()>(&GameManager::VerifyResource))
        .Method("VerifyResource",
                Select<void(const std::string&, const std::string&, const std::string&, const std::string&,
                            const std::string&, bool, bool)>(&GameManager::VerifyResource),
                Defaults(true, true))
        .Method("VerifyResources", &GameManager::VerifyResources)
        .Method("UpdateResource", &GameManager::UpdateResource)
        .Method("StartGame", &GameManager::StartGame)
        .Method("DoInitGame", &GameManager::DoInitGame)
        // Scripts write inside the data folder only.
        .StaticMethod("WriteAllBytes",
                      [](const std::string& localfile, const std::vector<std::uint8_t>& bytes) {
                          return Util::ScriptMayWrite(localfile, "GameManager.WriteAllBytes") &&
                                 WriteAllBytes(localfile, bytes);
                      })
        .StaticMethod("DexVersion", [](const std::string& strVer) { return DexVersion(strVer); })
        .Method("GetRemoteSceneSubversion", &GameManager::GetRemoteSceneSubversion)
        .Method("GetLocalSceneSubversion", &GameManager::GetLocalSceneSubversion)
        .Method("CheckClearCache", &GameManager::CheckClearCache)
        .Method("ClearCache", &GameManager::ClearCache, Defaults(true))
        .Method("OnDeviceOrientationChanged", &GameManager::OnDeviceOrientationChanged)
        .Method("OnATTAuthStatus", &GameManager::OnATTAuthStatus)
        .Method("OnSendEmailFail", &GameManager::OnSendEmailFail)
        .Method("RateUs", &GameManager::RateUs)
        .Method("InitBugyly", &GameManager::InitBugyly)
        .Method("InitAppsFlyer", &GameManager::InitAppsFlyer)
        .Method("SetUserID", &GameManager::SetUserID)
        .Method("InitRemoteNotification", &GameManager::InitRemoteNotification)
        .Method("FCM_TOKEN", &GameManager::FCM_TOKEN);
}

}  // namespace Corvix

#pragma once
// The game manager: added last at start-up, it prepares the process, takes the inventory of the built-in
// content, starts the Lua program, verifies the device's files against the content server's lists,
// downloads what differs and starts the game proper. Every step reports to Lua through the event call
// PGame.OnEvent (see the event names below). Routines run on this component; main thread only.
//
// Downloaded bodies are checked against the MD5 of their list entry before anything is written, and every
// file is written under a temporary name beside its target and renamed into place. With a list key in the
// settings (AppConst::ListPublicKey), a list is used only once its signature "<list>.sig" beside it
// verifies; otherwise it fails ("UpdateFail" with "signature of <list> does not verify: ...", and a log line
// naming the list) and nothing of it is written or downloaded.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/startup/base.h"
#include "host/update/file_lists.h"
#include "host/update/records.h"
#include "platform/core/routine.h"

namespace Corvix {

class HashBatch;
class HashPool;
class VerifyCache;

// The verification and restart operations are virtual so that tests of the scheduler and of cache clearing
// can stand in for the pipeline.
class GameManager : public Manager {
public:
    GameManager();
    ~GameManager() override;
    static void Describe(platform::reflect::ClassBuilder<GameManager>& c);

    // Texts carried by the download events.
    static constexpr std::string_view DOWNLOADGETCONFIG = "DOWNLOAD_GET_CONFIG";
    static constexpr std::string_view DOWNLOADVERIFY = "DOWNLOAD_VERIFY";
    static constexpr std::string_view DOWNLOADSTART = "DOWNLOAD_START";
    static constexpr std::string_view DOWNLOADING = "DOWNLOAD_ING";
    static constexpr std::string_view DOWNLOADSUCCESS = "DOWNLOAD_SUCCESS";
    // Events raised to Lua besides the update events of NotiConst.
    static constexpr std::string_view kApplicationPause = "OnApplicationPause";
    static constexpr std::string_view kOrientationChanged = "OnOrientationChanged";
    static constexpr std::string_view kSendMailFail = "sendmail_fail";
    static constexpr std::string_view kATTAuthStatus = "OnATTAuthStatus";
    // The main manifest the asset bundle manager starts with.
    static constexpr std::string_view kMainManifest = "StreamingAssets";
    // The warning line, followed by WebUrl and the lists asked for, when the server has none of the lists
    // of the start-up verification.
    static constexpr std::string_view kNoListsWarning =
        "the content server has none of the lists: check WebUrl ";
    // The body of the "UpdateMessage" message once the built-in content is in place.
    static constexpr std::string_view kExtractDone = "Extract Well!!!";
    static constexpr std::string_view platformName = "Android";
    static constexpr bool isAmazon = false;

    // Entries of one verification or update run; the manager owns what it reports to Lua.
    using UabList = std::vector<std::unique_ptr<Uab>>;

    // Called once when a post or probe ends: "success" or the error text, then the response text.
    using PostCallback = std::function<void(std::string result, std::string text)>;

    // Posts the ASCII bytes of `strData` to `url`. When it ends, `onPost` (may be empty) hears "success"
    // or the error text, then the response text, and is released.
    void PostData(std::string url, std::string strData, PostCallback onPost);
    // Requests `url` with GET, sent over HTTPS unless its host is local (see SecureAddress). When it
    // ends, `onPost` hears "success" and the response text, or the error text and "", and is released.
    void Ping(std::string url, PostCallback onPost);

    // --- start-up
    // Clears old caches, then (outside debug mode) takes the inventory of the built-in lists, copies the
    // script lists into the hot-update folder when missing and sends "UpdateMessage"; then OnResourceInited.
    virtual void CheckExtractResource();
    // Initialises the asset bundle manager with the main manifest, starts the Lua state unless restarting,
    // runs "Logic/PGame" and calls PGame.Start. A missing asset bundle manager stops here (error line).
    void OnResourceInited();
    virtual void SetRestart(bool value) { restart = value; }

    // --- verification and update
    // The start-up verification: the configuration list (unless UseLocalConfig), the main list and the
    // scene list, all into one list; then "UpdateReady" (list, 0), or "UpdateNotRequired" ("") when nothing
    // differs and no list failed. When the server has none of the lists, a warning line says so first.
    void VerifyResource();
    // One list (singleURL + subPath + md5File) against dataPath with the plain rule; downloads the
    // differences at once or reports them with "OnResVerify". An unsafe subPath or md5File is refused:
    // "UpdateFail" and FinishVerify(key, false).
    virtual void VerifyResource(const std::string& singleURL, const std::string& subPath,
                                const std::string& dataPath, const std::string& md5File,
                                const std::string& verifyKey, bool downloadInstantly, bool write_md5);
    // One list per sub-folder; every entry is downloaded without comparison (downloadInstantly unused).
    virtual void VerifyResources(const std::string& singleURL, const std::vector<std::string>& subPaths,
                                 const std::string& dataPath, const std::string& md5File,
                                 const std::string& verifyKey, bool downloadInstantly, bool write_md5);
    // Downloads the entries from `index` on, one at a time, with "UpdateDownload", "UpdateDownBytes",
    // "UpdateProgress", then "UpdateFinish" and FinishVerify(key, true); the first failure (a download
    // error, or a body whose MD5 differs from its entry's) sends "UpdateFail" (entry, error, key), writes
    // nothing for it, calls FinishVerify(key, false) and ends the run. Null entries are skipped. The
    // events hand back the very objects of `list`.
    void UpdateResource(const std::vector<Uab*>& list, int index, std::string downloadKey);

    // --- the game proper
    // Refreshes the script bundles (with reload: after re-initialising the asset bundle manager), then
    // DoInitGame.
    void StartGame(bool reload);
    // Runs "Logic/Game" and calls Game.OnInitOK.
    void DoInitGame();

    // --- helpers
    // Creates the file's folder when missing and replaces the file with the bytes, through a temporary file
    // beside it renamed into place (a kill never leaves a half file under the name). False (logged) when the
    // path is unsafe or the write fails; the old file then stays.
    static bool WriteAllBytes(const std::string& localfile, const std::vector<std::uint8_t>& bytes);
    // Renames a body file that arrived complete onto `localfile`, replacing it; false (logged) when it
    // cannot, and the body file is then removed.
    static bool MoveIntoPlace(const std::string& part, const std::string& localfile);
    // "3.00MB" for sizes from 1 MiB (whole mebibytes), else whole kibibytes: "1023.00KB".
    static std::string FormatSize(std::int64_t size);
    // The stored scene sub-versions; 1 when none is stored.
    int GetRemoteSceneSubversion(const std::string& scene) const;
    int GetLocalSceneSubversion(const std::string& scene) const;
    void CheckClearCache();
    void ClearCache(bool restart = true);

    // --- outside services (the service bridges do the work)
    // Crash reporting with the deployment's identifier (skipped without one); the attribution service.
    void InitBugyly();
    void InitAppsFlyer();
    // The player the crash reports name.
    void SetUserID(const std::string& userID);
    // The messaging service's set-up and the registration token (see RemoteNotifications).
    void InitRemoteNotification();
    std::string FCM_TOKEN();

    // --- entry points the platform calls by name: each passes its text to Lua as its event.
    void OnDeviceOrientationChanged(std::string orientation);
    void OnATTAuthStatus(std::string status);
    void OnSendEmailFail(std::string text);
    void RateUs() {}

    bool Reloading() const { return _reloading; }
    void SetReloading(bool value) { _reloading = value; }
    // The built-in inventory by file name.
    const std::map<std::string, Uab, std::less<>>& LocalFileUabs() const { return localFileUabs; }

    // Set once PGame.Start has been called.
    static inline bool initialize = false;
    // The real time since start-up at the last pause or resume (set at creation) is
    // RemoteNotifications::S_PauseStamp, which the notification bridges read; scripts see it here.

    bool restart = false;
    std::map<std::string, int, std::less<>> remote_scene_subvers;
    std::map<std::string, int, std::less<>> local_scene_subvers;

protected:
    // Keeps the managers' object across scene loads, sets the folders, starts crash reports, attribution
    // and support, runs CheckExtractResource, keeps the screen awake and sets the target frame rate, makes
    // the ad bridge, stamps the pause time and sets up remote notifications.
    void OnCreate() override;
    // Stamps the pause time, raises "OnApplicationPause" and tells the ad bridge.
    void OnPause(bool paused) override;
    // Unloads the game-server session, closes the Lua state, logs and ends the log writer.
    void OnDestroy() override;

private:
    struct ListJob;
    platform::Routine PostRun(std::string url, std::string strData, PostCallback onPost);
    platform::Routine PingRun(std::string url, PostCallback onPost);
    platform::Routine ExtractRun();
    platform::Routine VerifyStartUpRun();
    platform::Routine VerifyListRun(ListJob job, std::shared_ptr<UabList> list);
    platform::Routine VerifyListsRun(std::string singleURL, std::vector<std::string> subPaths,
                                     std::string dataPath, std::string md5File, std::string key,
                                     bool write_md5);
    // `shown` are the objects the events hand to Lua, one per entry of `entries` (the script's own when it
    // passed the list); an entry stands in for its shown object should that be destroyed meanwhile.
    platform::Routine UpdateRun(UabList entries, std::vector<platform::Handle<Uab>> shown, int index,
                                std::string key);
    platform::Routine UpdateRun(UabList entries, int index, std::string key);
    void StartLua();
    // Starts checking local files on the hash pool, through the verification cache of the data folder.
    std::shared_ptr<HashBatch> CheckFiles(std::vector<std::string> paths);
    // "UpdateNotRequired" for a missing list, "UpdateFail" with the error otherwise; ends the request.
    void ReportListFailure(const std::string& error, bool missing, const std::string& listName,
                           const std::string& key, bool startUp);
    // Fetches the signature of `list` (fetched from folder + listName) and checks it with the list key;
    // `trusted` tells whether to go on. A list that fails is reported here.
    platform::Routine TrustListRun(std::string folder, std::string listName,
                                   const std::vector<std::uint8_t>& list, std::string key, bool startUp,
                                   bool& trusted);

    bool _reloading = false;
    bool _verify_failed = false;
    std::map<std::string, Uab, std::less<>> localFileUabs;
    // What was last reported to Lua under each key; Lua holds references to these entries.
    std::map<std::string, std::shared_ptr<UabList>, std::less<>> m_reported;
    // The entries of the last update run under each key.
    std::map<std::string, std::shared_ptr<UabList>, std::less<>> m_runs;
    // Made at the first verification; the workers stop with the manager.
    std::unique_ptr<HashPool> m_hashPool;
    std::shared_ptr<VerifyCache> m_verifyCache;
};

}  // namespace Corvix

#pragma once
// One download: fetches an address with the engine's web request in a routine on a host component,
// retrying with a fresh random query, failing an attempt that makes no progress for `tryoutTime`
// seconds, and reporting its end through a callback and its read-outs, which callers poll each frame.
// Progress is a moving fraction or any bytes arriving; the stall time counts frame steps, but never more
// than the real time that passed (batch runs simulate their steps). A body longer than `totalBytes`, or
// than AppConst::DOWNLOAD_MAX_BYTES when no size is given, fails the attempt at once.
//
// Whoever creates a job owns it; destroying a job stops its routine and frees its scheduler slot.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle/assets.h"
#include "platform/bundle/bundle.h"
#include "platform/core/component.h"
#include "platform/reflect/fwd.h"
#include "platform/web/web_request.h"

class HttpDownloader final : public platform::Object {
public:
    using Callback = std::function<void(HttpDownloader*)>;

    static constexpr std::string_view kTimeout = "Timeout";
    static constexpr std::string_view kUnknown = "unknown";
    // Set when the component running the job went away before the job ended.
    static constexpr std::string_view kCancelled = "cancelled";

    // Applies the HTTPS rule to `url`, then starts the job on `behaviour` at once or, with cacheDownload,
    // hands it to the download scheduler. tryoutTimes <= 0 takes AppConst::TRY_DOWNLOAD_TIMES; a
    // tryoutTime not above 0 takes AppConst::DDOWNLOAD_TIMEOUT. Without a live behaviour the job ends at
    // once with an error.
    HttpDownloader(std::string url, platform::Component* behaviour, Callback callback = nullptr,
                   int totalBytes = 0, int tryoutTimes = 0, float tryoutTime = 0, bool cacheDownload = false);
    // The same, as an owned job.
    static std::unique_ptr<HttpDownloader> Start(std::string url, platform::Component* behaviour,
                                                 int totalBytes = 0, Callback callback = nullptr,
                                                 bool cacheDownload = false);

    // Where a job's body streams instead of memory (see WebRequest::SetBodyFile), and optionally its
    // first attempt, made by Prepare for the same address and already sent (for example ahead of time).
    struct BodyFile {
        std::string path;
        std::unique_ptr<platform::web::WebRequest> firstAttempt;
    };
    // A job started at once whose body streams into `body.path`: bytes() stays empty, bodyMd5() holds the
    // digest, and the file holds the body once the job succeeded (a failed attempt leaves none).
    static std::unique_ptr<HttpDownloader> Start(std::string url, platform::Component* behaviour,
                                                 int totalBytes, BodyFile body);
    // An attempt at `url` as a job makes it (HTTPS rule, fresh random query, body limit, digest), streaming
    // into `bodyFile`; not yet sent.
    static std::unique_ptr<platform::web::WebRequest> Prepare(const std::string& url, int totalBytes,
                                                              std::string bodyFile);
    ~HttpDownloader() override;

    // The address with every "http://" turned into "https://" when the device requires TLS (a 64-bit
    // process or an API level above 27) and the host is not local.
    static std::string ApplyHttpsRule(std::string url);

    // Starts the routine (once; later calls do nothing).
    void DOStart();

    bool IsDownloading() const { return isDownloading; }
    void SetIsDownloading(bool value) { isDownloading = value; }
    // True when the current request finished without an error.
    bool IsDone() const;
    // The current request's progress 0..1; 0 without a request.
    float Progress() const;
    // Progress last seen times the expected size.
    float bytesDownloaded() const { return curProgress * float(totalBytes); }
    // The job's own error ("Timeout"), else the request's error text; empty on success; "unknown" while
    // no request exists (also while waiting in the scheduler).
    std::string error() const;
    // What ended the job when it failed: its own time-out (TimedOut) or loss of its component (Cancelled),
    // else the request's failure kind; None while running, waiting and on success.
    platform::web::Failure failure() const;
    // The response when IsDone: bytes, text, decoded image, opened bundle (decoded and opened once per
    // response); empty otherwise.
    const platform::web::ByteBuffer& bytes() const;
    std::string text() const;
    // Lower-case hexadecimal MD5 of the body when IsDone (computed as it arrived); empty otherwise.
    const std::string& bodyMd5() const;
    platform::Handle<platform::bundle::Texture> texture() const;
    platform::Handle<platform::bundle::AssetBundle> assetBundle() const;
    // Releases the current request.
    void Dispose();

    const std::string& Url() const { return url; }
    int Uid() const { return uid; }

    static void Describe(platform::reflect::ClassBuilder<HttpDownloader>& c);

    // Next job number.
    static inline int downloaderid = 0;

private:
    struct RoutineGuard;
    HttpDownloader(std::string url, platform::Component* behaviour, int totalBytes, BodyFile body);
    static std::unique_ptr<platform::web::WebRequest> MakeAttempt(const std::string& address, int totalBytes,
                                                                  const std::string& bodyFile);
    platform::Routine Run();
    void Finish();
    void NewRequest();

    int uid;
    platform::Handle<platform::Component> exeBehaviour;
    Callback callback;
    std::string url;
    std::unique_ptr<platform::web::WebRequest> _www;
    BodyFile body;
    int totalBytes;
    int tryoutTimes;
    float tryoutTime;
    float curProgress = 0;
    // A failure of the job itself, beside the request's own.
    struct OwnError {
        platform::web::Failure kind;
        std::string text;
    };
    std::optional<OwnError> _error;
    bool isDownloading = false;
    bool started = false;
    bool ran = false;  // the routine began
    platform::RoutineHandle routine;
    mutable platform::Handle<platform::bundle::Texture> decodedTexture;
    mutable platform::Handle<platform::bundle::AssetBundle> openedBundle;
};

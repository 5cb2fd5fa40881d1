/*
 * Fetches one address through the engine's web requests, retrying failed attempts, and reports the
 * end to its owner. A job starts in its constructor or is first registered with DownloadManager;
 * either way DOStart launches Run on the host component. Run gets a request from NewRequest for
 * each attempt, watches it frame by frame and ends in Finish, which calls the callback and then
 * leaves the scheduler. The read-outs look at the current request, `_www`, and at `_error`, the
 * job's own failure, which takes precedence.
 */
#include "host/update/http_downloader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/bridges/facebook_util.h"
#include "host/diag/log_writer.h"
#include "host/startup/address.h"
#include "host/startup/app_const.h"
#include "host/update/download_manager.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/web/loggable_address.h"

namespace {

constexpr int kRandomQueryLimit = 99999999;
// Devices above this API level refuse plain HTTP.
constexpr int kLastPlainHttpApiLevel = 27;

const platform::web::ByteBuffer& EmptyBytes() {
    static const platform::web::ByteBuffer empty;
    return empty;
}

}  // namespace

// Ends the job's scheduling when its routine is destroyed before reaching its end (the component it ran
// on went away, or the engine stopped), so the job does not keep a download slot for ever.
struct HttpDownloader::RoutineGuard {
    // A handle and not a raw pointer, because the job may be gone by the time the routine's frame
    // is destroyed; Get() then gives null and the destructor touches nothing. The callback is not
    // called on this path, so owners learn of it from error() and failure().
    platform::Handle<HttpDownloader> job;
    bool finished = false;
    ~RoutineGuard() {
        HttpDownloader* self = job.Get();
        if (finished || !self) return;
        self->isDownloading = false;
        self->_error = OwnError{platform::web::Failure::Cancelled, std::string(kCancelled)};
        DownloadManager::ForgetDownload(self, false);
    }
};

HttpDownloader::HttpDownloader(std::string url, platform::Component* behaviour, Callback callback,
                               int totalBytes, int tryoutTimes, float tryoutTime, bool cacheDownload)
    : uid(downloaderid++),
      exeBehaviour(behaviour),
      callback(std::move(callback)),
      url(ApplyHttpsRule(std::move(url))),
      totalBytes(totalBytes),
      tryoutTimes(tryoutTimes > 0 ? tryoutTimes : Corvix::AppConst::TRY_DOWNLOAD_TIMES),
      tryoutTime(tryoutTime > 0 ? tryoutTime : Corvix::AppConst::DDOWNLOAD_TIMEOUT) {
    if (cacheDownload) {
        DownloadManager::RegisterDownload(this);
    } else {
        // Without a live component the job ends inside this call, so the callback can run before
        // the creator holds the pointer to the job.
        DOStart();
    }
}

HttpDownloader::HttpDownloader(std::string url, platform::Component* behaviour, int totalBytes,
                               BodyFile bodyFile)
    : uid(downloaderid++),
      exeBehaviour(behaviour),
      url(ApplyHttpsRule(std::move(url))),
      body(std::move(bodyFile)),
      totalBytes(totalBytes),
      tryoutTimes(Corvix::AppConst::TRY_DOWNLOAD_TIMES),
      tryoutTime(Corvix::AppConst::DDOWNLOAD_TIMEOUT) {
    DOStart();
}

std::unique_ptr<HttpDownloader> HttpDownloader::Start(std::string url, platform::Component* behaviour,
                                                      int totalBytes, Callback callback, bool cacheDownload) {
    // The zeros for tries and time-out make the constructor take the AppConst defaults.
    return std::make_unique<HttpDownloader>(std::move(url), behaviour, std::move(callback), totalBytes, 0,
                                            0.f, cacheDownload);
}

std::unique_ptr<HttpDownloader> HttpDownloader::Start(std::string url, platform::Component* behaviour,
                                                      int totalBytes, BodyFile body) {
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<HttpDownloader>(
        new HttpDownloader(std::move(url), behaviour, totalBytes, std::move(body)));
}

std::unique_ptr<platform::web::WebRequest> HttpDownloader::Prepare(const std::string& url, int totalBytes,
                                                                   std::string bodyFile) {
    return MakeAttempt(ApplyHttpsRule(url), totalBytes, bodyFile);
}

// Shared by Prepare and NewRequest, so a request sent ahead has the same limits as one the job
// makes itself. The "?" is added unconditionally: "a.bin" becomes, say, "a.bin?4711", so `address`
// must not carry a query of its own. It must also have been through ApplyHttpsRule already.
std::unique_ptr<platform::web::WebRequest> HttpDownloader::MakeAttempt(const std::string& address,
                                                                       int totalBytes,
                                                                       const std::string& bodyFile) {
    auto request = platform::web::WebRequest::Get(
        address + "?" + std::to_string(platform::Random::Range(0, kRandomQueryLimit)));
    // A body longer than expected fails at once instead of filling memory or the disk.
    request->SetMaxBodyBytes(
        std::uint64_t(totalBytes > 0 ? totalBytes : Corvix::AppConst::DOWNLOAD_MAX_BYTES));
    // Digested as it arrives, so that a body is checked against its list without being read again.
    request->DigestBody();
    if (!bodyFile.empty()) request->SetBodyFile(bodyFile);
    return request;
}

HttpDownloader::~HttpDownloader() {
    // Stopped first, so that Run cannot resume on a job that is being torn down.
    routine.Stop();
    DownloadManager::ForgetDownload(this, true);
}

std::string HttpDownloader::ApplyHttpsRule(std::string url) {
    // Either condition is enough: a 64-bit process at level 25 is switched, a 32-bit one at level
    // 27 keeps its address, and at level 28 it is switched too.
    if (platform::Application::Is64Bit() || FacebookUtil::APILevelD() > kLastPlainHttpApiLevel)
        return Corvix::SecureAddress(std::move(url));
    return url;
}

void HttpDownloader::DOStart() {
    if (started) return;
    started = true;
    Corvix::LogWriter::LuaPrint("down start " + platform::web::LoggableAddress(url) + " " +
                                std::to_string(uid));
    if (platform::Component* behaviour = exeBehaviour.Get()) routine = behaviour->StartRoutine(Run());
    // A started routine runs on (or already ended, on a body that arrived ahead), unless it could not start.
    if (!routine.IsRunning() && !ran) {
        _error = OwnError{platform::web::Failure::Cancelled, "no component to run the download on"};
        platform::LogError("down " + std::to_string(uid) + ": " + _error->text);
        Finish();
    }
}

bool HttpDownloader::IsDone() const {
    // A failed request is not done here although its transfer has ended, so a caller that polls
    // must look at error() as well or it would wait for ever.
    return _www && _www->IsDone() && _www->Error().empty();
}

float HttpDownloader::Progress() const {
    return _www ? _www->Progress() : 0.f;
}

std::string HttpDownloader::error() const {
    // Comes first because a request given up on by the time-out may have no error text of its own
    // and would read as a success.
    if (_error) return _error->text;
    if (!_www) return std::string(kUnknown);
    return std::string(_www->Error());
}

platform::web::Failure HttpDownloader::failure() const {
    if (_error) return _error->kind;
    // None is also the answer when no request exists, so it does not prove success by itself.
    return _www ? _www->FailureKind() : platform::web::Failure::None;
}

const platform::web::ByteBuffer& HttpDownloader::bytes() const {
    // The bytes belong to the request; do not keep the reference past Dispose.
    return IsDone() ? _www->Bytes() : EmptyBytes();
}

const std::string& HttpDownloader::bodyMd5() const {
    static const std::string none;
    return IsDone() ? _www->BodyMd5() : none;
}

std::string HttpDownloader::text() const {
    return IsDone() ? std::string(_www->Text()) : std::string();
}

platform::Handle<platform::bundle::Texture> HttpDownloader::texture() const {
    if (!IsDone()) return {};
    // Decoded on first use and kept. If decoding gives a null handle, the next call tries again.
    if (!decodedTexture) decodedTexture = platform::bundle::DecodeTexture(_www->Bytes(), url);
    return decodedTexture;
}

platform::Handle<platform::bundle::AssetBundle> HttpDownloader::assetBundle() const {
    // Tested before the kept handle, so after Dispose the result is empty even if `openedBundle`
    // is still set.
    if (!IsDone()) return {};
    if (!openedBundle) openedBundle = platform::bundle::AssetBundle::OpenFromRequest(*_www);
    return openedBundle;
}

// For use once the job has ended, from the callback onwards: Run reads `_www` again after each
// frame it waits. Afterwards error() gives "unknown" unless the job has an error of its own.
void HttpDownloader::Dispose() {
    _www.reset();
}

void HttpDownloader::NewRequest() {
    // The old request goes before the next is made, so the two never share a body file, and the
    // decoded objects go with it, so that no read-out shows an earlier response.
    _www.reset();
    decodedTexture.Reset();
    openedBundle.Reset();
    // Moving it out leaves the pointer null, so only the first attempt uses it; retries build
    // their own. It is already sent, hence no Send here.
    if (body.firstAttempt) {
        _www = std::move(body.firstAttempt);
        return;
    }
    _www = MakeAttempt(url, totalBytes, body.path);
    _www->Send();
}

platform::Routine HttpDownloader::Run() {
    RoutineGuard guard{platform::Handle<HttpDownloader>(this)};
    ran = true;
    isDownloading = true;
    for (int attempt = 0; attempt < tryoutTimes;) {
        // Otherwise a time-out in an earlier attempt would hide the success of this one.
        _error.reset();
        double stalled = 0;
        curProgress = 0;
        std::uint64_t received = 0;
        NewRequest();
        auto lastLook = std::chrono::steady_clock::now();
        // A body that arrived ahead of time ends the attempt without waiting a frame.
        while (!_www->IsDone()) {
            co_await platform::NextFrame{};
            if (_www->IsDone()) break;
            // The time-out counts time without progress: a slow download that keeps moving never fails.
            // Bytes arriving are progress too (a body of unknown length has no fraction to show).
            const float progress = _www->Progress();
            const std::uint64_t bytes = _www->ReceivedBytes();
            // A frame's step may be simulated (batch runs step faster than the clock): the network gets
            // at least the real time that passed.
            const auto now = std::chrono::steady_clock::now();
            const double real = std::chrono::duration<double>(now - lastLook).count();
            lastLook = now;
            // Any change beyond the smallest float step counts, backwards too.
            if (std::abs(progress - curProgress) > std::numeric_limits<float>::denorm_min() ||
                bytes != received) {
                curProgress = progress;
                received = bytes;
                stalled = 0;
            } else {
                // The smaller of the two counts: a simulated step of 0.5 s that took 0.02 s adds
                // 0.02, while a 5 s hitch reported as a 0.3 s step adds 0.3.
                stalled += std::min(platform::Time::UnscaledDeltaTime(), real);
            }
            if (stalled > tryoutTime) {
                _error = OwnError{platform::web::Failure::TimedOut, std::string(kTimeout)};
                break;
            }
        }
        // Both tests are needed, since a timed-out request can still have an empty error text.
        if (!_error && _www->Error().empty()) {
            // The loop leaves without a last look, so this brings bytesDownloaded() up to the
            // final fraction.
            curProgress = _www->Progress();
            break;
        }
        Corvix::LogWriter::LuaPrint("down error " + std::to_string(uid) +
                                    " error:" + (_error ? _error->text : std::string()) +
                                    " werror:" + std::string(_www->Error()));
        // Retries follow at once, without a pause. After the last one the loop ends with the error
        // left in place for the callback to read.
        ++attempt;
    }
    // Keeps the guard from overwriting the outcome with "cancelled" when the frame is destroyed.
    guard.finished = true;
    Finish();
}

void HttpDownloader::Finish() {
    isDownloading = false;
    Corvix::LogWriter::LuaPrint("down finish " + std::to_string(uid));
    // Taken before the callback, because afterwards `this` may dangle and only this local can be
    // asked whether the job still exists.
    const platform::Handle<HttpDownloader> self(this);
    if (callback) callback(this);
    // The callback may have released the job; its destructor then left the scheduler already.
    if (self) DownloadManager::UnregisterDownload(this);
}

// The five defaults belong to the trailing five constructor parameters and repeat those in the
// header, so change both together. failure() and bodyMd5() are not registered here.
void HttpDownloader::Describe(platform::reflect::ClassBuilder<HttpDownloader>& c) {
    c.Name("HttpDownloader")
        .Constructor<std::string, platform::Component*, Callback, int, int, float, bool>(
            platform::reflect::Defaults(Callback(), 0, 0, 0.f, false))
        .StaticField("downloaderid", &HttpDownloader::downloaderid)
        .Method("DOStart", &HttpDownloader::DOStart)
        .Method("Dispose", &HttpDownloader::Dispose)
        .Property("IsDownloading", &HttpDownloader::IsDownloading, &HttpDownloader::SetIsDownloading)
        .Property("IsDone", &HttpDownloader::IsDone)
        .Property("Progress", &HttpDownloader::Progress)
        .Property("bytesDownloaded", &HttpDownloader::bytesDownloaded)
        .Property("error", &HttpDownloader::error)
        .Property("bytes", &HttpDownloader::bytes)
        .Property("text", &HttpDownloader::text)
        .Property("texture", &HttpDownloader::texture)
        .Property("assetBundle", &HttpDownloader::assetBundle)
        .Property("url", &HttpDownloader::Url)
        .Property("uid", &HttpDownloader::Uid);
}

#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/web/loggable_address.h"
#include "platform/web/transfer.h"

namespace platform::web {
namespace detail {
namespace {

// Large bodies arrive in fewer, bigger pieces; libcurl's default is 16 KiB.
constexpr long kReceiveBufferBytes = 512 * 1024;
// Without a body limit a server's announced length is trusted only this far for reserving memory up
// front: a hostile "Content-Length: 64 GiB" must not cost more than a small body would. With a limit,
// a longer announcement fails before anything is reserved.
constexpr curl_off_t kMaxUnlimitedReserveBytes = curl_off_t(16) << 20;
// A memory body starts this small, and its announced length is reserved only once this much arrived: a
// server that announces more than it sends costs no more than what it sent.
constexpr std::size_t kFirstReserveBytes = 64 * 1024;
constexpr std::size_t kTrustAnnouncedBytes = 1 << 20;
constexpr long kMaxRedirects = 10;
// The longest the I/O thread sleeps in libcurl without a reason; new work and shutdown wake it at once.
constexpr int kIoWaitMs = 1000;
// Transfers spread over this many I/O threads, so bodies are written and digested on several cores.
constexpr unsigned kIoThreads = 4;
// Local files are copied into a body file in pieces of this size.
constexpr std::size_t kCopyChunk = 256 * 1024;

// The content codings offered to servers: every one this libcurl decodes of gzip and zstd.
const char* AcceptedEncodings() {
    static const bool zstd = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_ZSTD) != 0;
    return zstd ? "zstd, gzip" : "gzip";
}

std::string_view StandardReason(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return {};
    }
}

// The fixed form callers match on; the standard reason wins so HTTP/2 (no reason phrase) reads the same.
std::string HttpErrorText(long status, std::string_view serverReason) {
    std::string_view reason = StandardReason(status);
    if (reason.empty()) reason = serverReason;
    std::string text = "HTTP/1.1 " + std::to_string(status);
    if (!reason.empty()) text.append(" ").append(reason);
    return text;
}

// Writes all of `bytes` to `fd`; false (errno set) on failure.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

// Opens (replacing) the body file, making its folder when missing; -1 with errno set on failure.
int OpenBodyFile(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int fd = ::open(path.c_str(), kFlags, 0644);
    if (fd >= 0 || errno != ENOENT) return fd;
    // The folder is made only when it is missing: most bodies land beside others.
    std::error_code ec;
    const std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return ::open(path.c_str(), kFlags, 0644);
}

// Runs on the transfer's I/O thread without a lock, like every libcurl callback.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<IoTransfer*>(user);
    if (t.abandoned.load(std::memory_order_relaxed)) return 0;  // nobody reads it any more: stop
    const size_t n = size * count;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);  // same element type: one memcpy
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Checked before anything is kept: a server may announce or send far more than the caller expects.
    // The limit is on the decoded body; an encoded response announces only what it sends.
    if (t.maxBodyBytes > 0 && ((length > 0 && !t.encoded && std::uint64_t(length) > t.maxBodyBytes) ||
                               t.kept + n > t.maxBodyBytes)) {
        t.tooLarge = true;
        // An error page keeps what fits: its status is the outcome, not its size.
        if (status >= 400) {
            t.body.insert(t.body.end(), bytes,
                          bytes + std::min<std::size_t>(n, t.maxBodyBytes - t.body.size()));
        }
        return 0;  // libcurl ends the transfer with a write error
    }
    // An error page always stays in memory: callers read it, and it is no body to keep.
    if (t.fd >= 0 && status < 400) {
        if (!WriteAll(t.fd, bytes, n)) {
            t.fileFailed = true;
            t.errorText = t.bodyFile + ": " + std::strerror(errno);
            return 0;
        }
    } else {
        try {
            // Grown by doubling, but never past the limit: a body of unknown length that runs up to it
            // holds no more than the limit (and, while it moves, the half before it). A body that has
            // shown it is large gets its announced length at once, so it is not copied as it grows.
            if (const std::size_t needed = t.body.size() + n; needed > t.body.capacity()) {
                std::size_t grown = std::max({needed, 2 * t.body.capacity(), kFirstReserveBytes});
                if (length > 0 && needed >= kTrustAnnouncedBytes) {
                    const curl_off_t cap =
                        t.maxBodyBytes > 0 ? curl_off_t(t.maxBodyBytes) : kMaxUnlimitedReserveBytes;
                    grown = std::max(grown, std::size_t(std::min(length, cap)));
                }
                if (t.maxBodyBytes > 0) grown = std::min<std::size_t>(grown, t.maxBodyBytes);
                t.body.reserve(std::max(grown, needed));
            }
            t.body.insert(t.body.end(), bytes, bytes + n);
        } catch (const std::bad_alloc&) {
            return 0;  // libcurl ends the transfer with a write error
        }
    }
    if (t.digest) t.digest->Add(bytes, n);
    t.kept += n;
    if (length > 0) {
        // An encoded body's announced length counts the bytes on the wire, and so does its progress.
        curl_off_t received = curl_off_t(t.kept);
        if (t.encoded) curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        t.arrivedProgress =
            std::max(t.arrivedProgress, std::min(1.0f, float(double(received) / double(length))));
    }
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<IoTransfer*>(user);
    const std::string_view line(data, size * count);
    // Each response (redirects and interim answers included) starts with its status line; the last wins.
    if (line.starts_with("HTTP/")) {
        t.encoded = false;
        const size_t code = line.find(' ');
        const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
        t.reason.clear();
        if (reason != std::string_view::npos) {
            std::string_view text = line.substr(reason + 1);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
                text.remove_suffix(1);
            t.reason = text;
        }
    } else if (constexpr std::string_view kCoding = "content-encoding:";
               line.size() > kCoding.size() &&
               strncasecmp(line.data(), kCoding.data(), kCoding.size()) == 0) {
        std::string_view value = line.substr(kCoding.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        t.encoded = !value.empty() && strncasecmp(value.data(), "identity", value.size()) != 0;
    }
    return size * count;
}

// Copies a local file into the request's body file, digesting on the way.
bool CopyIntoBodyFile(Transfer& t, std::FILE* file, Md5Stream* digest) {
    const int out = OpenBodyFile(t.bodyFile);
    if (out < 0) {
        t.Fail(Failure::LocalFile, t.bodyFile + ": " + std::strerror(errno));
        return false;
    }
    std::vector<std::uint8_t> chunk(kCopyChunk);
    bool ok = true;
    while (ok) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        if (got == 0) break;
        ok = WriteAll(out, chunk.data(), got);
        if (digest) digest->Add(chunk.data(), got);
        t.received += got;
    }
    const std::string reason = ok ? "read failed" : std::strerror(errno);
    ok = ::close(out) == 0 && ok && std::ferror(file) == 0;
    if (!ok) {
        ::unlink(t.bodyFile.c_str());
        t.Fail(Failure::LocalFile, *t.localPath + ": " + reason);
    }
    return ok;
}

void ReadLocalFile(Transfer& t) {
    const std::string& path = *t.localPath;
    // An empty path is simply missing (below); a climb or a NUL is never meant.
    if (!path.empty() && !platform::IsSafeFullPath(path)) {
        t.Fail(Failure::InvalidAddress, path + ": " + std::string(kErrorInvalidAddress));
        return;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        t.Fail(Failure::NotFound, path + ": " + std::string(kErrorNotFound));
        return;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        t.Fail(Failure::LocalFile, path + ": is a folder");
        return;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        t.Fail(Failure::LocalFile, path + ": " + std::strerror(errno));
        return;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fclose(file);
        t.Fail(Failure::LocalFile, path + ": " + ec.message());
        return;
    }
    if (t.maxBodyBytes > 0 && size > t.maxBodyBytes) {
        std::fclose(file);
        t.FailTooLarge();
        return;
    }
    std::optional<Md5Stream> digest;
    if (t.digestBody) digest.emplace();
    if (!t.bodyFile.empty()) {
        const bool copied = CopyIntoBodyFile(t, file, digest ? &*digest : nullptr);
        std::fclose(file);
        if (!copied) return;
    } else {
        ByteBuffer data(static_cast<size_t>(size));
        const size_t got = std::fread(data.data(), 1, data.size(), file);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            t.Fail(Failure::LocalFile, path + ": read failed");
            return;
        }
        data.resize(got);
        t.body = std::move(data);
        t.received = t.body.size();
        if (digest) digest->Add(t.body.data(), t.body.size());
    }
    if (digest) t.bodyMd5 = digest->Finish();
    t.progress = 1;
    t.phase = Phase::Done;
}

// Turns what the I/O thread recorded into the request's outcome (main thread).
void Complete(Transfer& t, IoTransfer& io) {
    t.received = io.kept;
    t.progress = std::max(t.progress, io.arrivedProgress);
    // What arrived stays readable, also after a failure.
    t.body = std::move(io.body);
    if (io.setupFailure != Failure::None) {
        t.Fail(io.setupFailure, io.errorText);
        return;
    }
    t.status = io.status;
    if (io.result == CURLE_OK || (io.tooLarge && io.status >= 400)) {
        t.phase = Phase::Done;
        t.progress = 1;
        if (io.status >= 400) {
            t.httpError = true;
            t.failure = io.status == 404 ? Failure::NotFound : Failure::HttpStatus;
            t.error = HttpErrorText(io.status, io.reason);
        } else {
            t.bodyMd5 = io.bodyMd5;
        }
        t.Detach();
        return;
    }
    if (io.tooLarge) {
        t.FailTooLarge();
        return;
    }
    if (io.fileFailed) {
        t.Fail(Failure::LocalFile, io.errorText);
        return;
    }
    std::string text = io.errorText.empty() ? std::string(curl_easy_strerror(io.result)) : io.errorText;
    if (io.result == CURLE_OPERATION_TIMEDOUT && text.find(kErrorTimedOut) == std::string::npos)
        text = "Operation " + std::string(kErrorTimedOut);
    t.Fail(io.result == CURLE_OPERATION_TIMEDOUT ? Failure::TimedOut : Failure::Network, std::move(text));
}

curl_slist* BuildHeaderList(const IoTransfer& t) {
    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (const auto& [name, value] : t.headers) {
        hasContentType |= strcasecmp(name.c_str(), "Content-Type") == 0;
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (t.method == WebRequest::Method::Post) {
        // No content type means none is sent (not libcurl's form default); bodies go without a
        // 100-continue round trip.
        if (!hasContentType) list = curl_slist_append(list, "Content-Type:");
        list = curl_slist_append(list, "Expect:");
    }
    return list;
}

// Sets up libcurl for one transfer; false with the failure recorded.
bool Configure(IoTransfer& t, CURLM* multi) {
    if (!t.bodyFile.empty()) {
        t.fd = OpenBodyFile(t.bodyFile);
        if (t.fd < 0) {
            t.setupFailure = Failure::LocalFile;
            t.errorText = t.bodyFile + ": " + std::strerror(errno);
            return false;
        }
    }
    CURL* easy = curl_easy_init();
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        t.setupFailure = Failure::Network;
        t.errorText = "web: libcurl is not available";
        return false;
    }
    t.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, AcceptedEncodings());
    if (t.timeoutSeconds > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(t.timeoutSeconds) * 1000L);
    if (t.method == WebRequest::Method::Post) {
        static const char kEmpty[] = "";
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // A null body pointer would make libcurl read the body from stdin.
        curl_easy_setopt(
            easy, CURLOPT_POSTFIELDS,
            t.requestBody.empty() ? kEmpty : reinterpret_cast<const char*>(t.requestBody.data()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.requestBody.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    t.headerList = BuildHeaderList(t);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
    if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
        t.setupFailure = Failure::Network;
        t.errorText = std::string("web: ") + curl_multi_strerror(added);
        return false;
    }
    return true;
}

// Every system alive, for the fork handlers: a child keeps the memory of the parent's I/O threads but not
// the threads, and shares the parent's connections.
std::mutex& SystemsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<SystemState*>& Systems() {
    static std::vector<SystemState*> systems;
    return systems;
}

void BeforeFork() {
    SystemsMutex().lock();
    for (SystemState* system : Systems()) system->mutex.lock();
}

void AfterForkInParent() {
    for (SystemState* system : Systems()) system->mutex.unlock();
    SystemsMutex().unlock();
}

void AfterForkInChild() {
    for (SystemState* system : Systems()) {
        system->ForgetParentThread();
        system->mutex.unlock();
    }
    SystemsMutex().unlock();
}

}  // namespace

Md5Stream::Md5Stream() : context_(EVP_MD_CTX_new()) {
    if (context_ && EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1)
        EVP_MD_CTX_free(std::exchange(context_, nullptr));
}

Md5Stream::~Md5Stream() {
    EVP_MD_CTX_free(context_);
}

void Md5Stream::Add(const std::uint8_t* bytes, std::size_t size) {
    if (context_) EVP_DigestUpdate(context_, bytes, size);
}

std::string Md5Stream::Finish() {
    if (!context_) return {};
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string hex;
    if (EVP_DigestFinal_ex(context_, value, &length) == 1) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            hex += kHex[value[i] >> 4];
            hex += kHex[value[i] & 15];
        }
    }
    EVP_MD_CTX_free(std::exchange(context_, nullptr));
    return hex;
}

IoTransfer::~IoTransfer() {
    Release();
}

void IoTransfer::Release() {
    if (easy) curl_easy_cleanup(std::exchange(easy, nullptr));
    if (headerList) curl_slist_free_all(std::exchange(headerList, nullptr));
    if (fd >= 0) ::close(std::exchange(fd, -1));
    digest.reset();
}

Transfer::~Transfer() {
    Detach();
}

void Transfer::Fail(Failure kind, std::string text) {
    phase = Phase::Done;
    networkError = true;
    failure = kind;
    error = std::move(text);
    Detach();
}

void Transfer::FailTooLarge() {
    ByteBuffer().swap(body);
    Fail(Failure::TooLarge,
         std::string(kErrorTooLarge) + ": more than " + std::to_string(maxBodyBytes) + " bytes");
}

void Transfer::Detach() {
    if (auto owner = system.lock()) {
        std::erase(owner->running, this);
        if (io) owner->Abandon(*io);
    }
    system.reset();
    io.reset();
}

SystemState::SystemState() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) LogError("web: libcurl failed to initialise");
    static const bool forkHandlers = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
    if (!forkHandlers) LogError("web: fork handlers could not be set");
    std::lock_guard lock(SystemsMutex());
    Systems().push_back(this);
}

void SystemState::ForgetParentThread() {
    // The threads and the connections stay the parent's: nothing of them is touched, joined or closed.
    // The condition variables may still count the parent's waiting threads, which never wake here.
    ::new (static_cast<void*>(&activity)) std::condition_variable();
    ::new (static_cast<void*>(&work)) std::condition_variable();
    for (auto& worker : workers) {
        ::new (static_cast<void*>(&worker->thread)) std::thread();
        for (const auto& io : worker->active) {
            io->easy = nullptr;
            io->headerList = nullptr;
            io->worker = nullptr;
            io->state = IoTransfer::State::Finished;
            io->setupFailure = Failure::Network;
            io->errorText = "web: the transfer stayed with the parent process";
        }
        static_cast<void>(worker.release());  // its multi handle and thread belong to the parent
    }
    workers.clear();
    ++generation;
}

SystemState::~SystemState() {
    {
        std::lock_guard lock(SystemsMutex());
        std::erase(Systems(), this);
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    WakeWorkers();
    for (auto& worker : workers) {
        if (worker->thread.joinable()) worker->thread.join();
        for (const auto& io : worker->active) {
            if (io->easy) curl_multi_remove_handle(worker->multi, io->easy);
            io->Release();
        }
        worker->active.clear();
        curl_multi_cleanup(worker->multi);
    }
    queued.clear();
    // Requests may outlive us: cut them loose first, so their own clean-up no longer reaches back here.
    for (Transfer* t : std::vector<Transfer*>(running)) {
        t->system.reset();
        t->io.reset();
        t->Fail(Failure::ShutDown, std::string(kErrorShutDown));
    }
    running.clear();
    if (!hookToken.expired())
        if (Engine* engine = Engine::Current()) engine->RemoveFrameHook(hookId);
}

void SystemState::WakeWorkers() {
    work.notify_all();
    for (const auto& worker : workers) curl_multi_wakeup(worker->multi);
}

void SystemState::Start(Transfer& t, WebRequest::Method method, std::shared_ptr<LaneState> lane) {
    running.push_back(&t);
    if (t.localPath) return;  // read by the next Poll
    if (t.url.find('\0') != std::string::npos) {
        t.deferredError = LoggableAddress(t.url) + ": " + std::string(kErrorInvalidAddress);
        t.deferredFailure = Failure::InvalidAddress;
        return;
    }
    auto io = std::make_shared<IoTransfer>();
    io->url = t.url;
    io->method = method;
    io->requestBody = std::move(t.requestBody);
    io->headers = t.headers;
    io->timeoutSeconds = t.timeoutSeconds;
    io->maxBodyBytes = t.maxBodyBytes;
    io->digestBody = t.digestBody;
    io->bodyFile = t.bodyFile;
    io->lane = std::move(lane);
    if (io->digestBody) io->digest = std::make_unique<Md5Stream>();
    t.io = io;
    std::lock_guard lock(mutex);
    // A request behind a full lane starts when a slot frees, and whoever frees it wakes the threads.
    const bool startsNow = !io->lane || io->lane->running + io->lane->waiting < io->lane->parallel;
    if (io->lane) ++io->lane->waiting;
    queued.push_back(std::move(io));
    if (workers.empty()) {
        for (unsigned i = 0; i < kIoThreads; ++i) {
            auto worker = std::make_unique<IoWorker>();
            worker->multi = curl_multi_init();
            worker->thread = std::thread([this, w = worker.get()] { IoLoop(*w); });
            workers.push_back(std::move(worker));
        }
    }
    if (!startsNow) return;
    // Only the thread that takes it needs to hear.
    work.notify_all();
    curl_multi_wakeup(NextToTake()->multi);
}

void SystemState::Abandon(IoTransfer& io) {
    std::lock_guard lock(mutex);
    if (io.state == IoTransfer::State::Finished) return;
    io.abandoned = true;
    if (io.worker)
        curl_multi_wakeup(io.worker->multi);
    else
        work.notify_all();  // a queued one is dropped by the next thread that looks
}

void SystemState::IoLoop(IoWorker& worker) {
    std::unique_lock lock(mutex);
    while (!stopping) {
        DropAbandoned(worker);
        StartQueued(worker);
        if (worker.active.empty()) {
            work.wait(lock, [&] { return stopping || HasWorkFor(worker); });
            continue;
        }
        lock.unlock();
        int stillRunning = 0;
        curl_multi_perform(worker.multi, &stillRunning);
        lock.lock();
        CollectDone(worker);
        for (const auto& io : worker.active) {
            io->received = io->kept;
            io->progress = io->arrivedProgress;
        }
        // Woken by arrivals and completions: a caller waiting in Poll looks again.
        ++generation;
        activity.notify_all();
        if (worker.active.empty() || HasWorkFor(worker)) continue;  // something to start or drop at once
        lock.unlock();
        curl_multi_poll(worker.multi, nullptr, 0, kIoWaitMs, nullptr);
        lock.lock();
    }
}

const IoWorker* SystemState::NextToTake() const {
    const IoWorker* chosen = workers.front().get();
    for (const auto& other : workers)
        if (other->active.size() < chosen->active.size()) chosen = other.get();
    return chosen;
}

bool SystemState::HasWorkFor(const IoWorker& worker) const {
    if (std::any_of(worker.active.begin(), worker.active.end(),
                    [](const auto& io) { return io->abandoned.load(); }))
        return true;
    return NextToTake() == &worker && AnyStartable();
}

bool SystemState::AnyStartable() const {
    return std::any_of(queued.begin(), queued.end(), [](const auto& io) {
        return io->abandoned || !io->lane || io->lane->running < io->lane->parallel;
    });
}

void SystemState::StartQueued(IoWorker& worker) {
    bool took = false;
    for (auto it = queued.begin(); it != queued.end();) {
        IoTransfer& t = **it;
        if (t.abandoned) {
            if (t.lane) --t.lane->waiting;
            it = queued.erase(it);
            continue;
        }
        if (t.lane && t.lane->running >= t.lane->parallel) {
            ++it;  // waits for its lane
            continue;
        }
        // Transfers spread over the threads, the first of the least busy taking the next: requests one
        // after the other stay on one thread and so on its connections.
        if (NextToTake() != &worker) break;
        std::shared_ptr<IoTransfer> io = std::move(*it);
        it = queued.erase(it);
        if (io->lane) --io->lane->waiting;
        if (!Configure(*io, worker.multi)) {
            io->Release();
            io->state = IoTransfer::State::Finished;
            ++generation;
            activity.notify_all();
            continue;
        }
        io->state = IoTransfer::State::Running;
        io->worker = &worker;
        if (io->lane) ++io->lane->running;
        worker.active.push_back(std::move(io));
        took = true;
    }
    // Another thread is now the least busy: it takes what is left.
    if (took && AnyStartable()) WakeWorkers();
}

void SystemState::DropAbandoned(IoWorker& worker) {
    std::erase_if(worker.active, [&](const auto& io) {
        if (!io->abandoned) return false;
        curl_multi_remove_handle(worker.multi, io->easy);
        io->Release();
        io->worker = nullptr;
        if (io->lane) --io->lane->running;
        return true;
    });
    WakeNextToTake(worker);  // a lane may have room again
}

void SystemState::CollectDone(IoWorker& worker) {
    int queuedMessages = 0;
    while (CURLMsg* message = curl_multi_info_read(worker.multi, &queuedMessages)) {
        if (message->msg != CURLMSG_DONE) continue;
        IoTransfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        if (!t) continue;
        t->result = message->data.result;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->status);
        const bool succeeded = t->result == CURLE_OK && t->status < 400;
        if (t->result != CURLE_OK && t->errorText.empty()) t->errorText = t->errorBuffer;
        if (succeeded && t->digest) t->bodyMd5 = t->digest->Finish();
        // The connection goes back to the multi handle's pool for the next request to the same host.
        curl_multi_remove_handle(worker.multi, t->easy);
        t->Release();
        // A failed body leaves no file behind (a request given up by its owner leaves that to the owner).
        if (!succeeded && !t->abandoned && !t->bodyFile.empty()) ::unlink(t->bodyFile.c_str());
        t->state = IoTransfer::State::Finished;
        t->worker = nullptr;
        if (t->lane) --t->lane->running;
        std::erase_if(worker.active, [t](const auto& io) { return io.get() == t; });
        WakeNextToTake(worker);  // its lane has room again
    }
}

void SystemState::WakeNextToTake(const IoWorker& self) {
    const IoWorker* next = NextToTake();
    if (next == &self || !AnyStartable()) return;
    work.notify_all();
    curl_multi_wakeup(next->multi);
}

void SystemState::Poll(int waitMs) {
    // Local files and requests refused at Send finish here, so every completion happens inside Poll.
    for (Transfer* t : std::vector<Transfer*>(running)) {
        if (t->io) continue;
        if (!t->deferredError.empty())
            t->Fail(t->deferredFailure, std::exchange(t->deferredError, {}));
        else
            ReadLocalFile(*t);
        t->Detach();
    }
    if (running.empty()) return;
    std::vector<Transfer*> finished;
    {
        std::unique_lock lock(mutex);
        if (waitMs > 0 && generation == seen)
            activity.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return generation != seen; });
        seen = generation;
        for (Transfer* t : running) {
            t->received = t->io->received;
            t->progress = std::max(t->progress, t->io->progress);
            if (t->io->state == IoTransfer::State::Finished) finished.push_back(t);
        }
    }
    // Finished transfers are no longer touched by any I/O thread.
    for (Transfer* t : finished) {
        const std::shared_ptr<IoTransfer> io = t->io;
        Complete(*t, *io);
    }
}

void SystemState::HookIntoEngine(const std::shared_ptr<SystemState>& self) {
    Engine* engine = Engine::Current();
    if (!engine || !hookToken.expired()) return;
    // The token dies with the hook (engine shut down or hook removed), which tells us to hook again.
    auto token = std::make_shared<char>();
    hookToken = token;
    hookId = engine->AddFrameHook(FramePhase::PollIo, [weak = std::weak_ptr(self), token] {
        if (auto state = weak.lock()) state->Poll(0);
    });
}

}  // namespace detail

RequestSystem::RequestSystem() : state_(std::make_shared<detail::SystemState>()) {}

RequestSystem::~RequestSystem() = default;

RequestSystem& RequestSystem::Shared() {
    static RequestSystem system;
    return system;
}

void RequestSystem::Poll(int waitMs) {
    state_->Poll(waitMs);
}

int RequestSystem::RunningCount() const {
    return int(state_->running.size());
}

RequestLane::RequestLane(int parallel) : state_(std::make_shared<detail::LaneState>()) {
    state_->parallel = std::max(parallel, 1);
}

}  // namespace platform::web

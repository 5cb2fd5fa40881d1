#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <strings.h>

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
constexpr long kMaxRedirects = 10;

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

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Checked before anything is kept: a server may announce or send far more than the caller expects.
    // The limit is on the decoded body; an encoded response announces only what it sends.
    if (t.maxBodyBytes > 0 && ((length > 0 && !t.encoded && std::uint64_t(length) > t.maxBodyBytes) ||
                               t.body.size() + n > t.maxBodyBytes)) {
        t.tooLarge = true;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        // An error page keeps what fits: its status is the outcome, not its size.
        if (status >= 400) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
            t.body.insert(t.body.end(), bytes,
                          bytes + std::min<std::size_t>(n, t.maxBodyBytes - t.body.size()));
        }
        return 0;  // libcurl ends the transfer with a write error
    }
    try {
        if (t.body.empty() && length > 0) {
            const curl_off_t cap =
                t.maxBodyBytes > 0 ? curl_off_t(t.maxBodyBytes) : kMaxUnlimitedReserveBytes;
            t.body.reserve(size_t(std::min(length, cap)));
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);  // same element type: one memcpy
        t.body.insert(t.body.end(), bytes, bytes + n);
        t.Digest(bytes, n);
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl ends the transfer with a write error
    }
    if (length > 0) {
        // An encoded body's announced length counts the bytes on the wire, and so does its progress.
        curl_off_t received = curl_off_t(t.body.size());
        if (t.encoded) curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        t.progress = std::max(t.progress, std::min(1.0f, float(double(received) / double(length))));
    }
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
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
    t.Digest(t.body.data(), t.body.size());
    t.FinishDigest();
    t.progress = 1;
    t.phase = Phase::Done;
}

void Complete(Transfer& t, CURLcode code) {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    if (code == CURLE_OK || (t.tooLarge && t.status >= 400)) {
        t.phase = Phase::Done;
        t.progress = 1;
        if (t.status >= 400) {
            t.httpError = true;
            t.failure = t.status == 404 ? Failure::NotFound : Failure::HttpStatus;
            t.error = HttpErrorText(t.status, t.reason);
        } else {
            t.FinishDigest();
        }
        t.Detach();
        return;
    }
    if (t.tooLarge) {
        t.FailTooLarge();
        return;
    }
    std::string text = t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT && text.find(kErrorTimedOut) == std::string::npos)
        text = "Operation " + std::string(kErrorTimedOut);
    t.Fail(code == CURLE_OPERATION_TIMEDOUT ? Failure::TimedOut : Failure::Network, std::move(text));
}

curl_slist* BuildHeaderList(const Transfer& t, WebRequest::Method method) {
    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (const auto& [name, value] : t.headers) {
        hasContentType |= strcasecmp(name.c_str(), "Content-Type") == 0;
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (method == WebRequest::Method::Post) {
        // No content type means none is sent (not libcurl's form default); bodies go without a
        // 100-continue round trip.
        if (!hasContentType) list = curl_slist_append(list, "Content-Type:");
        list = curl_slist_append(list, "Expect:");
    }
    return list;
}

}  // namespace

Transfer::~Transfer() {
    Detach();
    EVP_MD_CTX_free(digest);
}

void Transfer::StartDigest() {
    if (!digestBody || digest) return;
    digest = EVP_MD_CTX_new();
    if (digest && EVP_DigestInit_ex(digest, EVP_md5(), nullptr) != 1)
        EVP_MD_CTX_free(std::exchange(digest, nullptr));
}

void Transfer::Digest(const std::uint8_t* bytes, std::size_t size) {
    if (digest) EVP_DigestUpdate(digest, bytes, size);
}

void Transfer::FinishDigest() {
    if (!digest) return;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest, value, &length) == 1) {
        static constexpr char kHex[] = "0123456789abcdef";
        bodyMd5.clear();
        for (unsigned int i = 0; i < length; ++i) {
            bodyMd5 += kHex[value[i] >> 4];
            bodyMd5 += kHex[value[i] & 15];
        }
    }
    EVP_MD_CTX_free(std::exchange(digest, nullptr));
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
        if (easy) curl_multi_remove_handle(owner->multi, easy);
        std::erase(owner->running, this);
    }
    system.reset();
    if (easy) curl_easy_cleanup(std::exchange(easy, nullptr));
    if (headerList) curl_slist_free_all(std::exchange(headerList, nullptr));
}

SystemState::SystemState() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) LogError("web: libcurl failed to initialise");
    multi = curl_multi_init();
}

SystemState::~SystemState() {
    // Requests may outlive us: cut them loose first, so their own clean-up no longer reaches back here.
    for (Transfer* t : std::vector<Transfer*>(running)) {
        if (t->easy) curl_multi_remove_handle(multi, t->easy);
        t->system.reset();
        t->Fail(Failure::ShutDown, std::string(kErrorShutDown));
    }
    running.clear();
    if (!hookToken.expired())
        if (Engine* engine = Engine::Current()) engine->RemoveFrameHook(hookId);
    curl_multi_cleanup(multi);
}

void SystemState::Start(Transfer& t, WebRequest::Method method) {
    running.push_back(&t);
    t.StartDigest();
    if (t.localPath) return;  // read by the next Poll
    if (t.url.find('\0') != std::string::npos) {
        t.deferredError = LoggableAddress(t.url) + ": " + std::string(kErrorInvalidAddress);
        t.deferredFailure = Failure::InvalidAddress;
        return;
    }
    CURL* easy = curl_easy_init();
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        t.deferredError = "web: libcurl is not available";
        t.deferredFailure = Failure::Network;
        return;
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
    if (method == WebRequest::Method::Post) {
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
    t.headerList = BuildHeaderList(t, method);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
    if (const CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
        t.deferredError = std::string("web: ") + curl_multi_strerror(added);
        t.deferredFailure = Failure::Network;
        curl_easy_cleanup(std::exchange(t.easy, nullptr));
    }
}

void SystemState::Poll(int waitMs) {
    // Local files and requests refused at Send finish here, so every completion happens inside Poll.
    for (Transfer* t : std::vector<Transfer*>(running)) {
        if (t->easy) continue;
        if (!t->deferredError.empty())
            t->Fail(t->deferredFailure, std::exchange(t->deferredError, {}));
        else
            ReadLocalFile(*t);
        t->Detach();
    }
    if (running.empty()) return;
    if (waitMs > 0) curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
        const CURLcode result = message->data.result;
        if (t) Complete(*t, result);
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

}  // namespace platform::web

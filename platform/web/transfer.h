#pragma once
// Private to platform/web: the state of one request and of the system that moves it.
//
// Network transfers run on the system's I/O threads, local files on the main thread inside Poll. Each
// network request has two halves: Transfer, read and written by the main thread only, and IoTransfer,
// shared with the I/O thread that runs it. libcurl's callbacks run without any lock and touch only what
// that thread owns (the body, its file, its digest, its counts); everything else is guarded by
// the system's mutex, and what a callback wrote is read by the main thread only after the transfer was
// marked finished under that mutex. Poll copies what arrived from one half to the other.

#include <curl/curl.h>
#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/web/web_request.h"

namespace platform::web::detail {

enum class Phase { Configuring, Running, Done };

// How many requests of a lane may run at once, how many do and how many wait (under the system's mutex).
struct LaneState {
    int parallel = 1;
    int running = 0;
    int waiting = 0;
};

// An MD5 computed piece by piece.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void Add(const std::uint8_t* bytes, std::size_t size);
    // Lower-case hexadecimal; empty when the digest failed.
    std::string Finish();

private:
    EVP_MD_CTX* context_ = nullptr;
};

struct IoWorker;

// The I/O thread's half of a network request.
struct IoTransfer {
    ~IoTransfer();

    // Fixed at Send.
    std::string url;
    WebRequest::Method method = WebRequest::Method::Get;
    ByteBuffer requestBody;
    std::vector<std::pair<std::string, std::string>> headers;
    int timeoutSeconds = 0;
    std::uint64_t maxBodyBytes = 0;
    bool digestBody = false;
    std::string bodyFile;  // empty: the body is kept in memory
    std::shared_ptr<LaneState> lane;

    // Under SystemState::mutex.
    enum class State { Queued, Running, Finished };
    State state = State::Queued;
    IoWorker* worker = nullptr;  // the thread it runs on, while running

    // Published after each round of libcurl's work, so a caller never sees a complete body's progress
    // before the transfer is finished.
    std::uint64_t received = 0;
    float progress = 0;

    // The request went away: nothing more is written, and the transfer is freed once libcurl lets go.
    std::atomic<bool> abandoned{false};

    // Owned by the running thread; read by others once finished. Transport, while running.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<Md5Stream> digest;
    int fd = -1;  // the body file

    // What arrived so far.
    ByteBuffer body;            // a memory body, or an error page; handed over when finished
    std::uint64_t kept = 0;     // body bytes kept (in memory or in the file)
    float arrivedProgress = 0;  // 0..1, never decreasing
    bool encoded = false;       // the last response carries a content coding: its length is not the body's
    bool tooLarge = false;      // the body went over maxBodyBytes; the transfer was stopped
    bool fileFailed = false;
    std::string reason;  // reason phrase of the last status line

    // The outcome, once finished.
    CURLcode result = CURLE_OK;
    long status = 0;
    std::string bodyMd5;
    Failure setupFailure = Failure::None;  // a failure before any byte moved, with errorText
    std::string errorText;

    // Closes the body file and frees libcurl's handles (the caller removed them from the multi handle).
    void Release();
};

struct SystemState;

// The main thread's half of a request.
struct Transfer {
    ~Transfer();

    // Configuration, fixed at Send.
    std::string url;
    ByteBuffer requestBody;
    std::vector<std::pair<std::string, std::string>> headers;
    int timeoutSeconds = 0;
    std::uint64_t maxBodyBytes = 0;        // 0: no limit
    bool digestBody = false;               // compute the body's MD5 as it arrives
    std::string bodyFile;                  // stream the body here instead of memory
    std::optional<std::string> localPath;  // set for file addresses; empty optional for the network
    std::string deferredError;             // a failure found at Send, reported by the next Poll
    Failure deferredFailure = Failure::None;

    // Outcome, changed only inside Poll (or by Dispose and shutdown).
    Phase phase = Phase::Configuring;
    bool disposed = false;
    bool networkError = false;
    bool httpError = false;
    long status = 0;
    float progress = 0;
    std::uint64_t received = 0;
    std::string error;
    Failure failure = Failure::None;
    ByteBuffer body;
    std::string bodyMd5;  // lower-case hexadecimal, set when a digested request succeeds

    std::weak_ptr<SystemState> system;
    std::shared_ptr<IoTransfer> io;  // while a network transfer runs

    // Ends the request with a failure that has no response behind it.
    void Fail(Failure kind, std::string text);
    // Fails with kErrorTooLarge (Failure::TooLarge) and frees what was received.
    void FailTooLarge();
    // Leaves the system (if any), abandoning a transfer still on the I/O thread; the outcome stays readable.
    void Detach();
};

// One I/O thread with its own libcurl multi handle (and so its own pool of reusable connections).
struct IoWorker {
    CURLM* multi = nullptr;
    std::thread thread;
    std::vector<std::shared_ptr<IoTransfer>> active;  // in libcurl's hands; under SystemState::mutex
};

struct SystemState {
    SystemState();
    ~SystemState();

    // Queues the transfer; every failure is recorded on it and reported by a later Poll.
    void Start(Transfer& transfer, WebRequest::Method method, std::shared_ptr<LaneState> lane);
    void Poll(int waitMs);
    void HookIntoEngine(const std::shared_ptr<SystemState>& self);
    // Tells the I/O thread that `io` went away (the caller holds no lock).
    void Abandon(IoTransfer& io);
    // In a forked child, under `mutex`: the I/O thread is the parent's; a new one starts with the next
    // request, on a pool of its own.
    void ForgetParentThread();

    // Main thread only.
    std::vector<Transfer*> running;  // each removes itself when it finishes or is destroyed
    std::weak_ptr<void> hookToken;   // expires when the engine drops our hook
    FrameHookId hookId = 0;
    std::uint64_t seen = 0;  // the generation the last Poll published

    // Shared with the I/O threads, under `mutex`.
    std::mutex mutex;
    std::condition_variable activity;  // something arrived or finished
    std::condition_variable work;      // something to start or drop
    std::deque<std::shared_ptr<IoTransfer>> queued;
    std::uint64_t generation = 0;  // grows with every arrival and completion
    bool stopping = false;
    // Made with the first network request. Their multi handles are used by their own thread only, but for
    // curl_multi_wakeup.
    std::vector<std::unique_ptr<IoWorker>> workers;

private:
    void IoLoop(IoWorker& worker);
    // Under `mutex`, on the worker's thread. The first of the least busy threads takes the next request.
    const IoWorker* NextToTake() const;
    bool HasWorkFor(const IoWorker& worker) const;
    // A queued request to drop, or one whose lane has room.
    bool AnyStartable() const;
    // Wakes the thread that takes the next request, when it is another and there is one to take.
    void WakeNextToTake(const IoWorker& self);
    void StartQueued(IoWorker& worker);
    void DropAbandoned(IoWorker& worker);
    void CollectDone(IoWorker& worker);
    // Wakes every I/O thread (under `mutex` or not).
    void WakeWorkers();
};

}  // namespace platform::web::detail

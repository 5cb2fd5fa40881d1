#pragma once
// Private to platform/web: the state of one request and of the system that moves it.

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/web/web_request.h"

namespace platform::web::detail {

enum class Phase { Configuring, Running, Done };

struct Transfer {
    ~Transfer();

    // Configuration, fixed at Send.
    std::string url;
    ByteBuffer requestBody;
    std::vector<std::pair<std::string, std::string>> headers;
    int timeoutSeconds = 0;
    std::uint64_t maxBodyBytes = 0;        // 0: no limit
    bool digestBody = false;               // compute the body's MD5 as it arrives
    std::optional<std::string> localPath;  // set for file addresses; empty optional for the network
    std::string deferredError;             // a failure found at Send, reported by the next Poll
    Failure deferredFailure = Failure::None;

    // Outcome, changed only inside Poll (or by Dispose and shutdown).
    Phase phase = Phase::Configuring;
    bool disposed = false;
    bool networkError = false;
    bool httpError = false;
    bool tooLarge = false;  // the body went over maxBodyBytes; the transfer was stopped
    bool encoded = false;   // the last response carries a content coding: its length is not the body's
    long status = 0;
    float progress = 0;
    std::string error;
    Failure failure = Failure::None;
    std::string reason;  // reason phrase of the last status line
    ByteBuffer body;
    std::string bodyMd5;  // lower-case hexadecimal, set when a digested request succeeds

    // Transport while running.
    std::weak_ptr<SystemState> system;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    EVP_MD_CTX* digest = nullptr;  // while a digested body arrives

    // Starts the body's digest when one was asked for.
    void StartDigest();
    // Adds received body bytes to the digest.
    void Digest(const std::uint8_t* bytes, std::size_t size);
    // Ends the digest of a complete body into bodyMd5.
    void FinishDigest();

    // Ends the request with a failure that has no response behind it.
    void Fail(Failure kind, std::string text);
    // Fails with kErrorTooLarge (Failure::TooLarge) and frees what was received.
    void FailTooLarge();
    // Leaves the system (if any) and frees the transport; the outcome stays readable.
    void Detach();
};

struct SystemState {
    SystemState();
    ~SystemState();

    // Queues the transfer; every failure is recorded on it and reported by the next Poll.
    void Start(Transfer& transfer, WebRequest::Method method);
    void Poll(int waitMs);
    void HookIntoEngine(const std::shared_ptr<SystemState>& self);

    CURLM* multi = nullptr;
    std::vector<Transfer*> running;  // each removes itself when it finishes or is destroyed
    std::weak_ptr<void> hookToken;   // expires when the engine drops our hook
    FrameHookId hookId = 0;
};

}  // namespace platform::web::detail

#pragma once
// The byte stream under the realtime protocol: plain TCP or TLS over a connected non-blocking socket.
// TLS clients verify the server's certificate chain (system store or a CA file) and its host name.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/realtime/wire.h"

namespace platform::realtime {

// An OpenSSL context, shared by the streams made from it.
class TlsContext {
public:
    // Verifies servers against `caFile` (PEM), or the system store when it is empty. Nothing, with the
    // reason in `error`, when the file cannot be read.
    static std::shared_ptr<TlsContext> ForClient(const std::filesystem::path& caFile, std::string& error);
    // Presents the certificate chain `certFile` with its private key `keyFile` (both PEM). Nothing, with
    // the reason in `error`, when either cannot be read or they do not match.
    static std::shared_ptr<TlsContext> ForServer(const std::filesystem::path& certFile,
                                                 const std::filesystem::path& keyFile, std::string& error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

private:
    friend class Stream;
    struct Impl;
    explicit TlsContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes a new self-signed certificate for `hostName` (subject and alternative name; an IP address
// becomes an IP entry) valid for `days`, and its private key (readable by the owner only), both PEM.
// False, with the reason in `error`, on failure.
bool MakeSelfSignedPair(std::string_view hostName, const std::filesystem::path& certFile,
                        const std::filesystem::path& keyFile, std::string& error, int days = 365);

enum class IoStatus {
    Done,        // some bytes moved
    WouldBlock,  // nothing now; try again when the socket is ready
    Closed,      // the peer closed the stream in order
    Failed       // a socket or TLS failure; Error() says why
};

class Stream {
public:
    Stream();
    // A plain stream.
    explicit Stream(Socket socket);
    // A TLS stream over `socket`. A client names the host it verifies (`hostName` non-empty); a server
    // passes an empty name. The TLS handshake runs inside the first reads and writes.
    Stream(Socket socket, const std::shared_ptr<TlsContext>& tls, std::string_view hostName);
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    ~Stream();

    bool IsOpen() const { return socket_.IsOpen(); }
    int Fd() const { return socket_.Fd(); }
    // Reads up to `size` bytes into `data`; `got` is the count on Done.
    IoStatus Read(char* data, std::size_t size, std::size_t& got);
    // Writes up to `size` bytes; `sent` is the count on Done.
    IoStatus Write(const char* data, std::size_t size, std::size_t& sent);
    // True when TLS holds decrypted bytes the socket no longer shows as readable.
    bool HasPending() const;
    // True when TLS waits for the socket to become writable (a handshake under way).
    bool WantsWrite() const { return wantsWrite_; }
    // Why the last Failed happened.
    const std::string& Error() const { return error_; }
    // Closes the socket; Abort resets it instead.
    void Close();
    void Abort();

private:
    struct Tls;
    IoStatus TlsResult(int rc, std::size_t& count);

    Socket socket_;
    std::unique_ptr<Tls> tls_;
    bool wantsWrite_ = false;
    std::string error_;
};

}  // namespace platform::realtime

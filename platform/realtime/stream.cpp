/*
 * Moves bytes for the realtime protocol over one connected socket, either directly with recv and
 * send or through OpenSSL, and folds both into the same IoStatus results. A TlsContext holds the
 * certificates and settings; a TLS Stream makes its own SSL object from it and keeps the context
 * alive. Read and Write hand OpenSSL's return code to TlsResult, which sets the error text and the
 * wish to wait for writability. The OpenSSL error queue belongs to the thread, not to a stream, so
 * it is cleared before a TLS call whose outcome is judged by it. MakeSelfSignedPair writes a
 * certificate and key that ForServer can load.
 */
#include "platform/realtime/stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform::realtime {

namespace {

// The oldest error of this thread's OpenSSL queue (the queue is emptied).
std::string TlsError(std::string_view what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    // An empty queue is normal for failures that OpenSSL did not cause itself; the text is then
    // just `what`, with no colon.
    if (code == 0) return std::string(what);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE on a connection the peer closed. The
// signal is held back for the call and a SIGPIPE it caused is taken off the thread again.
class SigpipeGuard {
public:
    // Remembers whether a SIGPIPE was already waiting before the call. The destructor needs this
    // to tell a signal of ours from one that somebody else still has to receive.
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    // Takes the new SIGPIPE off first and restores the mask last: in the other order the waiting
    // signal would be delivered on unblocking and, by default, end the process.
    ~SigpipeGuard() {
        if (!pendingBefore_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                // The zero timeout makes this a poll, not a wait; it repeats only when another
                // signal interrupts it.
                while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool pendingBefore_ = false;
};

bool IsIpAddress(std::string_view host) {
    const std::string text(host);
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

struct SslCtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Settings common to clients and servers. Returns a context the caller owns, or null with `error`
// set.
SSL_CTX* NewContext(const SSL_METHOD* method, std::string& error) {
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (!ctx) {
        error = TlsError("cannot create a TLS context");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A peer that drops the connection without a TLS close is a closed connection, as with plain TCP.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Partial writes let Write report fewer bytes than it was given, as send does. The moving
    // buffer mode lets a write that would block be repeated from another address, for example
    // after the caller's output string was reallocated; the bytes themselves must still be the
    // same.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

}  // namespace

// Keeps the OpenSSL types out of the header.
struct TlsContext::Impl {
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
};

TlsContext::TlsContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying impl_ needs the complete Impl.
TlsContext::~TlsContext() = default;

std::shared_ptr<TlsContext> TlsContext::ForClient(const std::filesystem::path& caFile, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->ctx.reset(NewContext(TLS_client_method(), error));
    if (!impl->ctx) return nullptr;
    SSL_CTX* ctx = impl->ctx.get();
    // With this mode a client handshake fails when the server's chain does not verify. The host
    // name is not known to the shared context; each Stream sets it on its own SSL object.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const bool loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                       : SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) == 1;
    if (!loaded) {
        error = TlsError(caFile.empty() ? std::string("cannot load the system's certificates")
                                        : "cannot load the CA file " + caFile.string());
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<TlsContext>(new TlsContext(std::move(impl)));
}

std::shared_ptr<TlsContext> TlsContext::ForServer(const std::filesystem::path& certFile,
                                                  const std::filesystem::path& keyFile, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->ctx.reset(NewContext(TLS_server_method(), error));
    if (!impl->ctx) return nullptr;
    SSL_CTX* ctx = impl->ctx.get();
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1) {
        error = TlsError("cannot load the certificate " + certFile.string());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        error = TlsError("cannot load the private key " + keyFile.string());
        return nullptr;
    }
    // Needs both files loaded, since it compares the key with the certificate held by the context.
    if (SSL_CTX_check_private_key(ctx) != 1) {
        error = TlsError("the private key " + keyFile.string() + " does not match the certificate");
        return nullptr;
    }
    return std::shared_ptr<TlsContext>(new TlsContext(std::move(impl)));
}

// Builds the certificate in memory, signs it, and only then opens the files, so a failure up to
// that point leaves existing files untouched. `ok` carries the first failure through the later
// steps, which are then skipped.
bool MakeSelfSignedPair(std::string_view hostName, const std::filesystem::path& certFile,
                        const std::filesystem::path& keyFile, std::string& error, int days) {
    ERR_clear_error();
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertFree> cert(X509_new());
    if (!key || !cert) {
        error = TlsError("cannot make a key");
        return false;
    }
    const std::string host(hostName);
    const std::string altName = (IsIpAddress(host) ? "IP:" : "DNS:") + host;
    unsigned char serial[16];
    bool ok = RAND_bytes(serial, sizeof serial) == 1;
    serial[0] &= 0x7f;  // a positive serial number
    BIGNUM* number = ok ? BN_bin2bn(serial, sizeof serial, nullptr) : nullptr;
    ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(number);
    // This points into the certificate, so adding the CN below changes the subject in place. The
    // issuer is set from it afterwards, which makes both names equal, as a self-signed certificate
    // requires.
    X509_NAME* name = X509_get_subject_name(cert.get());
    // Validity starts 60 seconds in the past, so a peer whose clock is slightly behind still
    // accepts it. The days are widened to long before multiplying: 365 days give 31536000 seconds,
    // while 24856 days would already overflow a 32-bit int.
    ok = ok && X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
         X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60) != nullptr &&
         X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600) != nullptr &&
         X509_set_pubkey(cert.get(), key.get()) == 1 &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0) == 1 &&
         X509_set_issuer_name(cert.get(), name) == 1;
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // The certificate is passed as both issuer and subject, because it signs itself.
    X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Clients match the host against the alternative name. CA:TRUE marks the certificate as one
    // that may issue others, here itself.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, altName},
                                     std::pair{NID_basic_constraints, std::string("CA:TRUE")}}) {
        X509_EXTENSION* ext = ok ? X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str()) : nullptr;
        // X509_add_ext stores a copy, so the extension is freed in either case; freeing null does
        // nothing.
        ok = ext && X509_add_ext(cert.get(), ext, -1) == 1;
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    ok = ok && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) {
        error = TlsError("cannot make a certificate for " + host);
        return false;
    }
    const int keyFd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::unique_ptr<FILE, FileClose> keyOut(keyFd >= 0 ? ::fdopen(keyFd, "w") : nullptr);
    // Once fdopen succeeds, the FILE owns the descriptor and fclose closes it; only when fdopen
    // fails must it be closed here.
    if (!keyOut && keyFd >= 0) ::close(keyFd);
    std::unique_ptr<FILE, FileClose> certOut(std::fopen(certFile.c_str(), "w"));
    if (!keyOut || !certOut) {
        error = "cannot write " + (keyOut ? certFile : keyFile).string() + ": " + std::strerror(errno);
        return false;
    }
    // The flushes bring out write errors such as a full disk, which would otherwise first appear
    // in fclose, where the result is ignored.
    if (PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_X509(certOut.get(), cert.get()) != 1 || std::fflush(keyOut.get()) != 0 ||
        std::fflush(certOut.get()) != 0) {
        error = TlsError("cannot write the certificate and key");
        return false;
    }
    return true;
}

struct Stream::Tls {
    SSL* ssl = nullptr;
    std::shared_ptr<TlsContext> context;  // outlives the SSL object made from it
    // The body runs before the members are destroyed, so the SSL object goes before its context
    // reference. SSL_free does not close the descriptor, which stays with the Socket.
    ~Tls() { SSL_free(ssl); }
};

Stream::Stream() = default;
Stream::Stream(Socket socket) : socket_(std::move(socket)) {}

// `tls` must not be null. An empty host name selects the server side. No bytes are exchanged here;
// only the role and the name to check are set.
Stream::Stream(Socket socket, const std::shared_ptr<TlsContext>& tls, std::string_view hostName)
    : socket_(std::move(socket)), tls_(std::make_unique<Tls>()) {
    tls_->context = tls;
    ERR_clear_error();
    tls_->ssl = SSL_new(tls->impl_->ctx.get());
    SSL* ssl = tls_->ssl;
    bool ok = ssl && SSL_set_fd(ssl, socket_.Fd()) == 1;
    if (ok && hostName.empty()) {
        SSL_set_accept_state(ssl);
    } else if (ok) {
        const std::string host(hostName);
        SSL_set_connect_state(ssl);
        // An address is checked against the certificate's IP entries. It is not sent as a server
        // name, because that TLS extension carries DNS names only.
        if (IsIpAddress(host)) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
        } else {
            // The first call tells the server which name is wanted, so it can choose a
            // certificate; the second makes verification compare the certificate with that name.
            // Neither replaces the other.
            ok = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
        }
    }
    if (!ok) {
        // The first read or write reports it.
        error_ = TlsError("cannot set up TLS");
        tls_.reset();
        socket_.Close();
    }
}

Stream::Stream(Stream&&) noexcept = default;

// Closes the current connection first, so its peer still gets the TLS close notice. The SSL object
// stays valid after the move because it refers to the descriptor by number, and that does not
// change.
Stream& Stream::operator=(Stream&& o) noexcept {
    if (this != &o) {
        Close();
        socket_ = std::move(o.socket_);
        tls_ = std::move(o.tls_);
        wantsWrite_ = o.wantsWrite_;
        error_ = std::move(o.error_);
    }
    return *this;
}

Stream::~Stream() {
    Close();
}

// `size` must be above zero: on a plain socket recv answers 0 for an empty buffer, which would be
// taken for the peer closing. A failure leaves the socket open for the caller to close.
IoStatus Stream::Read(char* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (!socket_.IsOpen()) {
        if (error_.empty()) error_ = "not connected";
        return IoStatus::Failed;
    }
    if (tls_) {
        SigpipeGuard guard;
        ERR_clear_error();
        const int rc = SSL_read_ex(tls_->ssl, data, size, &got);
        // TlsResult runs before the guard's destructor, so it still sees the errno left by OpenSSL
        // and not one from the signal calls.
        return TlsResult(rc, got);
    }
    for (;;) {
        const ssize_t n = ::recv(socket_.Fd(), data, size, 0);
        if (n > 0) {
            got = std::size_t(n);
            return IoStatus::Done;
        }
        if (n == 0) return IoStatus::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::WouldBlock;
        error_ = std::strerror(errno);
        return IoStatus::Failed;
    }
}

IoStatus Stream::Write(const char* data, std::size_t size, std::size_t& sent) {
    sent = 0;
    if (!socket_.IsOpen()) {
        if (error_.empty()) error_ = "not connected";
        return IoStatus::Failed;
    }
    if (tls_) {
        SigpipeGuard guard;
        ERR_clear_error();
        const int rc = SSL_write_ex(tls_->ssl, data, size, &sent);
        return TlsResult(rc, sent);
    }
    for (;;) {
        const ssize_t n = ::send(socket_.Fd(), data, size, MSG_NOSIGNAL);
        if (n >= 0) {
            sent = std::size_t(n);
            return IoStatus::Done;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::WouldBlock;
        error_ = std::strerror(errno);
        return IoStatus::Failed;
    }
}

// Translates the result of the TLS call just made; it must follow directly, since it depends on
// errno and the error queue. The count is zeroed unless the call succeeded.
IoStatus Stream::TlsResult(int rc, std::size_t& count) {
    wantsWrite_ = false;
    if (rc == 1) return IoStatus::Done;
    count = 0;
    switch (SSL_get_error(tls_->ssl, rc)) {
        case SSL_ERROR_WANT_READ:
            // Can also follow a Write, when the handshake waits for the peer. WantsWrite then
            // stays false, and the caller should wait for readable data.
            return IoStatus::WouldBlock;
        case SSL_ERROR_WANT_WRITE:
            wantsWrite_ = true;
            return IoStatus::WouldBlock;
        case SSL_ERROR_ZERO_RETURN:
            return IoStatus::Closed;
        case SSL_ERROR_SYSCALL:
            error_ = errno != 0 ? std::string(std::strerror(errno)) : TlsError("TLS connection broken");
            ERR_clear_error();
            return IoStatus::Failed;
        default:
            // A refused certificate surfaces as a general TLS failure; the verification result
            // gives the more useful reason, such as an expired certificate or a wrong host name.
            if (const long verify = SSL_get_verify_result(tls_->ssl); verify != X509_V_OK) {
                error_ = std::string("TLS certificate refused: ") + X509_verify_cert_error_string(verify);
                ERR_clear_error();
            } else {
                error_ = TlsError("TLS failure");
            }
            return IoStatus::Failed;
    }
}

// Ask this before waiting on the socket. If a record of 16384 bytes is read into a 4096-byte
// buffer, 12288 bytes remain inside OpenSSL and the socket may never become readable for them.
bool Stream::HasPending() const {
    return tls_ && SSL_pending(tls_->ssl) > 0;
}

// Sends the notice while the socket is open, then frees the SSL object, then closes the
// descriptor. The notice is skipped during an unfinished handshake, where OpenSSL does not allow a
// shutdown. error_ is kept, so Error() still works afterwards, and a second call does nothing.
void Stream::Close() {
    if (tls_) {
        if (socket_.IsOpen() && SSL_is_init_finished(tls_->ssl)) {
            SigpipeGuard guard;
            SSL_shutdown(tls_->ssl);  // one try: the close notice goes out when the socket takes it
            ERR_clear_error();
        }
        tls_.reset();
    }
    socket_.Close();
    wantsWrite_ = false;
}

// Drops the TLS state without a close notice, since the connection is to end with a reset.
void Stream::Abort() {
    tls_.reset();
    socket_.Abort();
    wantsWrite_ = false;
}

}  // namespace platform::realtime

#pragma once
// The wire form shared by the client and the reference server: frames (a 4-byte big-endian length and
// one serialized wire::Frame), conversion of parameter objects, and the non-blocking socket basics.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/realtime/params.h"
#include "platform/realtime/realtime.pb.h"  // generated from realtime.proto

namespace platform::realtime {

inline constexpr int kProtocolVersion = 1;
inline constexpr std::size_t kDefaultMaxFrameBytes = 1 << 20;

// Parameters to and from their wire form. FromWire fails (nothing) on nesting deeper than kMaxParamDepth
// or on an entry without a value.
void ToWire(const Params& params, wire::Object& out);
std::optional<Params> FromWire(const wire::Object& object);
void ToWire(const ParamValue& value, wire::Param& out);
std::optional<ParamValue> FromWire(const wire::Param& param);

// Appends the length prefix and the serialized frame to `out`.
void AppendFrame(const wire::Frame& frame, std::string& out);

// Splits a byte stream into frames. After an error it stays failed and yields nothing more.
class FrameReader {
public:
    explicit FrameReader(std::size_t maxFrameBytes = kDefaultMaxFrameBytes) : max_(maxFrameBytes) {}
    // Adds bytes after those not yet taken (taken ones are dropped first, so the buffer holds at most an
    // unfinished frame and the new bytes).
    void Append(const char* data, std::size_t size);
    // Frames announced as longer fail from now on (those already whole are not checked again).
    void SetMaxFrameBytes(std::size_t maxFrameBytes) { max_ = maxFrameBytes; }
    // The next complete frame, or nothing when more bytes are needed or after an error.
    std::optional<wire::Frame> Next();
    // True when Next has something to say without more bytes: a whole frame, or a length over the limit.
    bool HasFrame() const;
    // The memory the reader holds for bytes not yet taken (its buffer, spare room included).
    std::size_t HeldBytes() const { return buffer_.capacity(); }
    // Empty while the stream is sound; otherwise why it is not (oversized or malformed frame).
    const std::string& Error() const { return error_; }

private:
    std::size_t max_;
    std::string buffer_;
    std::size_t offset_ = 0;
    std::string error_;
};

// An owned socket descriptor (closed at destruction).
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(o.Release()) {}
    Socket& operator=(Socket&& o) noexcept;
    ~Socket() { Close(); }
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Close();
    // Closes with a reset instead of an orderly shutdown (nothing unsent is delivered).
    void Abort();

private:
    int fd_ = -1;
};

bool SetNonBlocking(int fd);
// A non-blocking TCP listener on `host` (numeric) and `port` (0: a free one); nothing on failure, with
// the reason in `error`.
std::optional<Socket> Listen(std::string_view host, int port, std::string& error);
// The local port of a bound socket; 0 on failure.
int LocalPort(int fd);

}  // namespace platform::realtime

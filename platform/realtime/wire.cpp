/*
 * Converts parameter trees to and from protobuf messages, packs messages into length-prefixed
 * frames, and provides the basic socket operations. Conversion recurses in both directions, and a
 * single bad value on the way in rejects the whole tree. On the receiving side bytes enter a
 * FrameReader through Append and leave as frames through Next, which moves an offset forward
 * instead of shifting the buffer for each frame. Listen builds on Socket, so a listener that fails
 * halfway closes its descriptor by itself.
 */
#include "platform/realtime/wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::realtime {

namespace {

void ToWireAt(const Params& params, wire::Object& out);

// Chooses the wire field from the C++ type held by the variant, at compile time; the last branch
// takes arrays. Objects and arrays recurse through ToWireAt and this function.
void ToWireValue(const ParamValue& value, wire::Param& out) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                out.set_int_value(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                out.set_long_value(v);
            else if constexpr (std::is_same_v<T, double>)
                out.set_double_value(v);
            else if constexpr (std::is_same_v<T, bool>)
                out.set_bool_value(v);
            else if constexpr (std::is_same_v<T, std::string>)
                out.set_text_value(v);
            else if constexpr (std::is_same_v<T, Bytes>)
                out.set_bytes_value(std::string(v.begin(), v.end()));
            else if constexpr (std::is_same_v<T, Params>)
                ToWireAt(v, *out.mutable_object_value());
            else {
                // Fetching the mutable array selects the field even if no items follow. An empty
                // array thus arrives as an empty array, not as a missing value, which the reader
                // would reject.
                auto* array = out.mutable_array_value();
                for (const auto& item : v) ToWireValue(item, *array->add_items());
            }
        },
        value.data);
}

void ToWireAt(const Params& params, wire::Object& out) {
    for (const auto& e : params.Entries()) {
        auto* entry = out.add_entries();
        entry->set_key(e.key);
        ToWireValue(e.value, *entry->mutable_value());
    }
}

std::optional<Params> ObjectFromWire(const wire::Object& object, int depth);

// `depth` counts the containers already entered, and only objects and arrays are tested against
// the limit. If the limit were 2, containers at depths 0 and 1 would pass and one at depth 2 would
// fail, while a plain value at depth 2 is still accepted.
std::optional<ParamValue> ValueFromWire(const wire::Param& p, int depth) {
    switch (p.value_case()) {
        case wire::Param::kIntValue:
            return ParamValue{std::int32_t(p.int_value())};
        case wire::Param::kLongValue:
            return ParamValue{std::int64_t(p.long_value())};
        case wire::Param::kDoubleValue:
            return ParamValue{p.double_value()};
        case wire::Param::kBoolValue:
            return ParamValue{p.bool_value()};
        case wire::Param::kTextValue:
            return ParamValue{p.text_value()};
        case wire::Param::kBytesValue:
            return ParamValue{Bytes(p.bytes_value().begin(), p.bytes_value().end())};
        case wire::Param::kObjectValue: {
            if (depth >= kMaxParamDepth) return std::nullopt;
            auto object = ObjectFromWire(p.object_value(), depth + 1);
            if (!object) return std::nullopt;
            return ParamValue{std::move(*object)};
        }
        case wire::Param::kArrayValue: {
            if (depth >= kMaxParamDepth) return std::nullopt;
            ParamArray array;
            array.reserve(std::size_t(p.array_value().items_size()));
            for (const auto& item : p.array_value().items()) {
                auto v = ValueFromWire(item, depth + 1);
                if (!v) return std::nullopt;
                array.push_back(std::move(*v));
            }
            return ParamValue{std::move(array)};
        }
        // An entry without a value is an error, as is a kind of value this build does not know,
        // because protobuf leaves the case unset for it.
        case wire::Param::VALUE_NOT_SET:
            break;
    }
    return std::nullopt;
}

std::optional<Params> ObjectFromWire(const wire::Object& object, int depth) {
    Params out;
    for (const auto& e : object.entries()) {
        auto v = ValueFromWire(e.value(), depth);
        if (!v) return std::nullopt;
        out.Put(e.key(), std::move(*v));
    }
    return out;
}

}  // namespace

void ToWire(const Params& params, wire::Object& out) {
    ToWireAt(params, out);
}
void ToWire(const ParamValue& value, wire::Param& out) {
    ToWireValue(value, out);
}
std::optional<Params> FromWire(const wire::Object& object) {
    return ObjectFromWire(object, 0);
}
// Here a container passed in is itself tested at depth 0, whereas the outermost object of the
// other overload is not counted.
std::optional<ParamValue> FromWire(const wire::Param& param) {
    return ValueFromWire(param, 0);
}

// Serializes straight into `out` behind what it already holds, so several frames can be queued in
// one string. A frame of 300 bytes adds 304, starting with 00 00 01 2C.
void AppendFrame(const wire::Frame& frame, std::string& out) {
    const std::size_t size = frame.ByteSizeLong();
    const std::uint32_t prefix = htonl(std::uint32_t(size));
    const std::size_t at = out.size();
    out.resize(at + 4 + size);
    std::memcpy(out.data() + at, &prefix, 4);
    frame.SerializeToArray(out.data() + at + 4, int(size));
}

namespace {
// A drained reader keeps at most this much room for the next frames.
constexpr std::size_t kKeptBufferBytes = 4096;
}  // namespace

void FrameReader::Append(const char* data, std::size_t size) {
    // Taken bytes are dropped once per Append, not once per frame, so many small frames from one
    // read cost a single shift.
    if (offset_ > 0) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    buffer_.append(data, size);
}

std::optional<wire::Frame> FrameReader::Next() {
    if (!error_.empty()) return std::nullopt;
    const std::size_t available = buffer_.size() - offset_;
    if (available < 4) return std::nullopt;
    std::uint32_t prefix = 0;
    // Copied with memcpy because a frame can start at an unaligned position.
    std::memcpy(&prefix, buffer_.data() + offset_, 4);
    const std::size_t size = ntohl(prefix);
    // Tested before waiting for the body, so an oversized frame is refused from its four length
    // bytes and never collected in memory.
    if (size > max_) {
        error_ = "frame of " + std::to_string(size) + " bytes exceeds the limit of " + std::to_string(max_);
        return std::nullopt;
    }
    // With 10 bytes available, a length of 6 makes a complete frame (4 + 6); a length of 7 waits
    // for one more byte and leaves the offset alone.
    if (available < 4 + size) return std::nullopt;
    wire::Frame frame;
    // A length of 0 parses without complaint but yields a frame with no body, so it too ends up as
    // malformed.
    if (!frame.ParseFromArray(buffer_.data() + offset_ + 4, int(size)) ||
        frame.body_case() == wire::Frame::BODY_NOT_SET) {
        error_ = "malformed frame of " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    offset_ += 4 + size;
    if (offset_ == buffer_.size()) {
        // All taken: a buffer that grew for a large frame gives its memory back.
        buffer_.clear();
        offset_ = 0;
        if (buffer_.capacity() > kKeptBufferBytes) buffer_.shrink_to_fit();
    }
    return frame;
}

// Makes the same tests as Next without parsing, and has to change together with it. After an error
// it answers false, which lets a loop that runs while frames are waiting come to an end.
bool FrameReader::HasFrame() const {
    if (!error_.empty() || buffer_.size() - offset_ < 4) return false;
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, buffer_.data() + offset_, 4);
    const std::size_t size = ntohl(prefix);
    // An excessive length counts as true so that the caller goes on to Next, which records the
    // error.
    return size > max_ || buffer_.size() - offset_ >= 4 + size;
}

// Closes its own descriptor before taking the other one. Release leaves the source at -1, so only
// one Socket ever closes it.
Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.Release();
    }
    return *this;
}

void Socket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Socket::Abort() {
    if (fd_ >= 0) {
        // Lingering switched on with a time of zero makes close discard unsent data and send a
        // reset.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    Close();
}

// Reads the flags first so that the others on the descriptor are kept.
bool SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

namespace {
// As many waiting connections as the kernel allows: with a short queue a burst of players reconnecting
// at once loses its SYNs and each of them waits out a retransmission, a second or more.
constexpr int kListenBacklog = SOMAXCONN;
}  // namespace

std::optional<Socket> Listen(std::string_view host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric host and port only, so no name lookup can block here.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string hostText(host), portText = std::to_string(port);
    if (const int rc = ::getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &found); rc != 0) {
        error = "cannot use address " + hostText + ": " + ::gai_strerror(rc);
        return std::nullopt;
    }
    Socket s(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0));
    const int yes = 1;
    // The steps stop at the first failure. Address reuse has to be set before bind to have an
    // effect: it lets a restarted server take its port while old connections are still in
    // TIME_WAIT.
    bool ok = s.IsOpen() && ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
              ::bind(s.Fd(), found->ai_addr, found->ai_addrlen) == 0 &&
              ::listen(s.Fd(), kListenBacklog) == 0 && SetNonBlocking(s.Fd());
    // The text is made before the address list is freed, since a later call could change errno.
    if (!ok) error = "cannot listen on " + hostText + ":" + portText + ": " + std::strerror(errno);
    ::freeaddrinfo(found);
    if (!ok) return std::nullopt;
    return s;
}

// Tells which port the system chose after listening on port 0. The port is converted from network
// byte order; sockets of other families than IPv4 and IPv6 give 0.
int LocalPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

}  // namespace platform::realtime

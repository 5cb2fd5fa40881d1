#include "tests/support/rt_server.h"

#include <gtest/gtest.h>

namespace Corvix::test {

RtServer::RtServer(rtserver::ServerConfig config) : config_(std::move(config)) {
    config_.port = 0;
    if (!Start()) return;
    port_ = server_->Port();
    config_.port = port_;
}

RtServer::~RtServer() {
    Stop();
}

bool RtServer::Start() {
    if (server_) return true;
    std::string error;
    server_ = rtserver::Server::Create(config_, error);
    if (!server_) {
        ADD_FAILURE() << "the realtime server does not start: " << error;
        return false;
    }
    thread_ = std::thread([server = server_.get()] { server->Run(); });
    return true;
}

void RtServer::Stop() {
    if (!server_) return;
    server_->Stop();
    thread_.join();
    server_.reset();
}

}  // namespace Corvix::test

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace Corvix::test {

namespace {
constexpr int kWaitMs = 5000;

bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kWaitMs) > 0;
}
}  // namespace

RawPeer RawPeer::ConnectTo(int port) {
    platform::realtime::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s.Fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) s.Close();
    return RawPeer(std::move(s));
}

bool RawPeer::SendBytes(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket_.Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

bool RawPeer::SendFrame(const platform::realtime::wire::Frame& frame) {
    std::string bytes;
    platform::realtime::AppendFrame(frame, bytes);
    return SendBytes(bytes);
}

std::optional<platform::realtime::wire::Frame> RawPeer::ReadFrame() {
    char buffer[65536];
    for (;;) {
        if (auto frame = reader_.Next()) return frame;
        if (!reader_.Error().empty() || !socket_.IsOpen() || !WaitReadable(socket_.Fd())) return std::nullopt;
        const ssize_t n = ::recv(socket_.Fd(), buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        reader_.Append(buffer, std::size_t(n));
    }
}

bool RawPeer::WaitClosedByPeer() {
    char buffer[65536];
    while (socket_.IsOpen() && WaitReadable(socket_.Fd())) {
        const ssize_t n = ::recv(socket_.Fd(), buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR)) return true;
    }
    return false;
}

RawListener::RawListener() {
    std::string error;
    if (auto s = platform::realtime::Listen("127.0.0.1", 0, error)) {
        socket_ = std::move(*s);
        port_ = platform::realtime::LocalPort(socket_.Fd());
    } else {
        ADD_FAILURE() << error;
    }
}

RawPeer RawListener::Accept() {
    if (!socket_.IsOpen() || !WaitReadable(socket_.Fd())) return RawPeer(platform::realtime::Socket());
    return RawPeer(platform::realtime::Socket(::accept4(socket_.Fd(), nullptr, nullptr, SOCK_CLOEXEC)));
}

}  // namespace Corvix::test

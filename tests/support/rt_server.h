#pragma once
// The reference realtime server for one test: runs in-process on its own thread, on a free port of
// 127.0.0.1 from construction until destruction. Stop and Start let a test take it away mid-session and
// bring it back on the same port.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/realtime/wire.h"
#include "tools/corvix-rtserver/server.h"

namespace Corvix::test {

class RtServer {
public:
    // Starts at once; a configuration or script that does not load fails the test (ADD_FAILURE).
    explicit RtServer(rtserver::ServerConfig config = rtserver::DefaultConfig());
    ~RtServer();
    RtServer(const RtServer&) = delete;
    RtServer& operator=(const RtServer&) = delete;

    int Port() const { return port_; }
    bool IsRunning() const { return server_ != nullptr; }
    // What the running server holds (all zero while it is stopped).
    rtserver::ServerStats Stats() const { return server_ ? server_->Stats() : rtserver::ServerStats{}; }
    // Closes every connection and the listener; the port stays reserved for Start.
    void Stop();
    // Starts again (same configuration, same port, fresh state); false when it cannot.
    bool Start();

private:
    rtserver::ServerConfig config_;
    int port_ = 0;
    std::unique_ptr<rtserver::Server> server_;
    std::thread thread_;
};

// A raw blocking peer of the wire protocol, for playing a hostile client or server. Every wait is bounded
// (a few seconds on loopback) so a broken peer fails the test instead of hanging it.
class RawPeer {
public:
    // Connects to 127.0.0.1:port; IsOpen() is false on failure.
    static RawPeer ConnectTo(int port);
    explicit RawPeer(platform::realtime::Socket socket) : socket_(std::move(socket)) {}
    bool IsOpen() const { return socket_.IsOpen(); }
    bool SendBytes(std::string_view bytes);
    bool SendFrame(const platform::realtime::wire::Frame& frame);
    // The next frame, or nothing on close, error or time-out.
    std::optional<platform::realtime::wire::Frame> ReadFrame();
    // True when the other side closes the connection (end of stream or reset) within the bounded wait;
    // frames arriving meanwhile are skipped.
    bool WaitClosedByPeer();
    // Closes with a reset.
    void Abort() { socket_.Abort(); }

private:
    platform::realtime::Socket socket_;
    platform::realtime::FrameReader reader_;
};

// A listener on a free loopback port that hands out accepted connections as raw peers.
class RawListener {
public:
    RawListener();
    int Port() const { return port_; }
    // The next connection within the bounded wait; a closed peer when none came.
    RawPeer Accept();

private:
    platform::realtime::Socket socket_;
    int port_ = 0;
};

}  // namespace Corvix::test

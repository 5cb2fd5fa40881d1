#pragma once
// The reference realtime server: zones with login, users with variables, rooms with groups and variables,
// public and administrator messages, and extension commands handled by Lua scripts. One thread runs the
// whole server (Run); Stop may be called from any thread or a signal handler.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/realtime/params.h"

namespace Corvix::rtserver {

// A stored login: PBKDF2-HMAC-SHA256 of the password with a per-user salt.
struct Credential {
    std::string salt;  // hex
    std::string hash;  // hex
    int iterations = 0;
};
// A fresh credential with a random salt; nothing when the random source fails.
std::optional<Credential> MakeCredential(std::string_view password, int iterations = 100000);
// True when the password matches (compared in constant time).
bool VerifyPassword(const Credential& credential, std::string_view password);

struct RoomConfig {
    std::string name;
    int group = 0;
    int maxUsers = 0;  // 0: no limit
    platform::realtime::Params variables;
};

struct ZoneConfig {
    std::string name;
    // Empty: every user name and password is accepted (an empty name becomes a guest name).
    std::map<std::string, Credential, std::less<>> users;
    // After a login the user joins the first room of this group that has space; nothing when absent.
    std::optional<int> placeInGroup;
    std::vector<RoomConfig> rooms;
};

// Limits that keep one peer, or many, from taking the server: every connection must greet in time, keep
// talking, fit its frames and queues into its share, and waits its turn behind the others.
struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 0;                                  // 0: a free port
    std::optional<std::filesystem::path> scripts;  // every *.lua of the folder, in name order
    // The secret of the scripts' server.sign (a file holding it); absent: server.sign raises.
    std::optional<std::filesystem::path> signKey;
    // TLS with this certificate chain and private key (PEM); both absent: plain TCP.
    std::optional<std::filesystem::path> tlsCert, tlsKey;
    std::vector<ZoneConfig> zones;
    std::size_t maxFrameBytes = 1 << 20;
    std::size_t maxPreLoginFrameBytes = 64 << 10;  // frames before a login (handshake, login, heartbeat)
    std::size_t maxQueuedOutputBytes = 4u << 20;   // a slower reader is disconnected
    // Every connection's buffers together (frames coming in, answers going out); the connection whose
    // buffers would pass it is disconnected.
    std::size_t maxBufferedBytes = 64u << 20;
    // Connections beyond this are answered with a refused handshake ("server full") and closed. It is
    // also kept below the process's limit of open files.
    std::size_t maxConnections = 4096;
    std::chrono::milliseconds handshakeTimeout{10'000};  // from accepting to a good handshake
    std::chrono::milliseconds idleTimeout{120'000};      // since the last whole frame (heartbeats count)
};

// What the server holds, for tests and monitoring; safe to read from any thread.
struct ServerStats {
    std::size_t connections = 0;
    std::size_t bufferedBytes = 0;
    std::size_t peakBufferedBytes = 0;
    std::size_t refusedConnections = 0;   // turned away because the server was full
    std::size_t timedOutConnections = 0;  // closed for a missing handshake or silence
    std::size_t peakConnectionBytes = 0;  // the most one connection's buffers held (see below)
};

// The most the buffers of one connection hold at any time: its unread input (an unfinished frame of at
// most maxFrameBytes plus one read of 64 KiB) and its queued answers (at most maxQueuedOutputBytes), each
// with room for growth of up to as much again: 2 x (maxFrameBytes + 64 KiB + 4) + 2 x maxQueuedOutputBytes,
// 10.1 MiB with the defaults. An idle connection holds none. The TLS library's own record buffers
// (about 34 KiB) come on top; all connections together stay within maxBufferedBytes.
std::size_t MaxConnectionBufferBytes(const ServerConfig& config);

// Zone "Bingo", room "Lobby" (group 1), placement in group 1, every login accepted.
ServerConfig DefaultConfig();
// Reads a JSON configuration (documented in tools/corvix-rtserver/README.md); "usersFile" is relative to the
// configuration's folder. Nothing, with an error naming the file and the problem, on any fault
// (unknown keys included).
std::optional<ServerConfig> LoadConfig(const std::filesystem::path& file, std::string& error);

// Error codes of refused logins, joins and extension commands (error form: params {c, e, i}).
enum ErrorCode : int {
    kBadCredentials = 1,
    kZoneNotFound = 2,
    kAlreadyLoggedIn = 3,
    kNameTaken = 4,
    kNoRoom = 20,
    kNotLoggedIn = 30,
    kNotInRoom = 31,
    kUnknownCommand = 40,
    kScriptError = 41,
};

class Server {
public:
    // Loads the scripts and starts listening; nullptr with the reason in `error` on failure.
    static std::unique_ptr<Server> Create(ServerConfig config, std::string& error);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int Port() const;
    ServerStats Stats() const;
    // Serves until Stop; then closes every connection and the listener.
    void Run();
    // Makes Run return soon. Safe from other threads and from signal handlers.
    void Stop();

private:
    struct Impl;
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace Corvix::rtserver

#pragma once
// The realtime game-server client. Single-threaded: nothing happens between calls; ProcessEvents reads the
// socket, decodes frames, queues events and then dispatches them, one at a time, to the listeners.
//
// Life of a connection: Connect -> (handshake) -> "handshake", "connection" {success} -> Send(Login...)
// -> "login" -> "roomJoin" when the server places the user... An unexpected loss of an established
// connection starts up to ClientOptions::reconnectAttempts reconnections with doubling back-off:
// "connectionRetry", then "connectionResume" (a fresh server session: zone and rooms are forgotten, the
// listener logs in again) or, when every attempt failed, "connectionLost" {reason}.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/realtime/params.h"
#include "platform/realtime/stream.h"
#include "platform/realtime/wire.h"

namespace platform::realtime {

enum class EventType {
    Connection,
    ConnectionLost,
    ConnectionRetry,
    ConnectionResume,
    Handshake,
    Login,
    LoginError,
    Logout,
    ExtensionResponse,
    AdminMessage,
    UserVariablesUpdate,
    RoomJoin,
    RoomJoinError,
    RoomVariablesUpdate,
    PublicMessage
};
// The event names listeners and scripts see: "connection", "connectionLost", "connectionRetry",
// "connectionResume", "handshake", "login", "loginError", "logout", "extensionResponse", "adminMessage",
// "userVariablesUpdate", "roomJoin", "roomJoinError", "roomVariablesUpdate", "publicMessage".
std::string_view ToString(EventType type);

// Event parameter names.
namespace keys {
inline constexpr std::string_view kSuccess = "success";  // bool (connection)
inline constexpr std::string_view kReason = "reason";    // text (connectionLost)
inline constexpr std::string_view kErrorMessage =
    "errorMessage";  // text (loginError, roomJoinError, failed connection)
inline constexpr std::string_view kErrorCode = "errorCode";  // int (loginError, roomJoinError)
inline constexpr std::string_view kZone = "zone";            // text (login)
inline constexpr std::string_view kUser = "user";            // User (login, userVariablesUpdate)
inline constexpr std::string_view kData = "data";  // Params (login when the server sent one; publicMessage)
inline constexpr std::string_view kCmd = "cmd";    // text (extensionResponse)
inline constexpr std::string_view kParams = "params";  // Params (extensionResponse, when sent)
inline constexpr std::string_view kRoom =
    "room";  // Room (roomJoin, roomVariablesUpdate, extensionResponse and publicMessage in a room)
inline constexpr std::string_view kMessage = "message";  // text (adminMessage, publicMessage)
inline constexpr std::string_view kSender = "sender";    // User (publicMessage)
inline constexpr std::string_view kChangedVars =
    "changedVars";  // list of names (roomVariablesUpdate, userVariablesUpdate)
}  // namespace keys

// connectionLost reasons of the client itself.
namespace reasons {
inline constexpr std::string_view kManual = "manual";  // Disconnect
inline constexpr std::string_view kClosedByServer = "closed by server";
inline constexpr std::string_view kSocketError = "socket error";
inline constexpr std::string_view kProtocolError =
    "protocol error";  // malformed or oversized frame, output overflow
}  // namespace reasons

// The log texts the session layer watches for.
inline constexpr std::string_view kNotConnectedText = "You are not connected. Request cannot be sent";
inline constexpr std::string_view kReadErrorText = "General error reading data from socket";
inline constexpr std::string_view kConnectionErrorText = "Connection error";

struct Room {
    std::string name;
    int groupId = 0;
    std::map<std::string, ParamValue, std::less<>> variables;
    // nullptr when the room has no such variable.
    const ParamValue* Variable(std::string_view name) const;
};

struct User {
    std::string name;
    std::map<std::string, std::string, std::less<>> variables;
    // Empty when the user has no such variable.
    std::string Variable(std::string_view name) const;
};

using EventValue = std::variant<bool, std::int64_t, std::string, Params, std::shared_ptr<const Room>,
                                std::shared_ptr<const User>, std::vector<std::string>>;

struct Event {
    EventType type;
    std::map<std::string, EventValue, std::less<>> params;

    const EventValue* Find(std::string_view key) const;
    bool GetBool(std::string_view key) const;                              // false when absent
    std::int64_t GetInt(std::string_view key) const;                       // 0 when absent
    std::string GetText(std::string_view key) const;                       // empty when absent
    const Params* GetParams(std::string_view key) const;                   // nullptr when absent
    std::shared_ptr<const Room> GetRoom(std::string_view key) const;       // nullptr when absent
    std::shared_ptr<const User> GetUser(std::string_view key) const;       // nullptr when absent
    const std::vector<std::string>* GetNames(std::string_view key) const;  // nullptr when absent
};

// Requests. A room is named; an empty room name means the zone.
struct LoginRequest {
    std::string userName;
    std::string password;  // sent to the server, never logged
    std::string zone;
    Params params;
};
struct LogoutRequest {};
struct LeaveRoomRequest {
    std::string room;
};
struct ExtensionRequest {
    std::string cmd;
    Params params;
    std::string room;
};
struct PublicMessageRequest {
    std::string text;
    Params params;
    std::string room;
};
using Request =
    std::variant<LoginRequest, LogoutRequest, LeaveRoomRequest, ExtensionRequest, PublicMessageRequest>;

enum class LogLevel { Info, Warning, Error };

struct ClientOptions {
    // Seconds on a monotonic scale for the connect time-out and the back-off; empty: the steady clock.
    // Tests pass a clock they move themselves.
    std::function<double()> clock;
    double connectTimeout = 10;  // seconds for the TCP connect and the handshake together
    int reconnectAttempts = 3;   // after an unexpected loss; 0 reports the loss at once
    double reconnectDelay = 1;   // seconds before the first attempt, doubled for each further one
    std::size_t maxFrameBytes = kDefaultMaxFrameBytes;
    std::size_t maxQueuedOutputBytes = 8u << 20;
    // TLS over the connection, verifying the server's certificate and the host name given to Connect;
    // nullptr: plain TCP.
    std::shared_ptr<TlsContext> tls;
};

using ListenerId = std::uint64_t;
using EventListener = std::function<void(const Event&)>;
using LogListener = std::function<void(std::string_view message)>;

class Client {
public:
    explicit Client(ClientOptions options = {});
    // Closes the socket; a listener may destroy the client while it is being dispatched to.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts a non-blocking connection (the host name is resolved at once). The outcome arrives as
    // "connection" {success} during ProcessEvents; a failure (a TLS certificate or host name refused
    // among them, with the reason) also logs an error containing kConnectionErrorText. Ignored with a warning
    // while a connection exists or is being made.
    void Connect(std::string host, int port);
    // Closes the connection; the events not yet dispatched are dropped and "connectionLost" {reason
    // "manual"} follows. Nothing when not connected or connecting.
    void Disconnect();
    // Drops the socket at once, without any event and without reconnecting.
    void Kill();
    // Does the pending I/O and then dispatches every queued event and log line in order. A listener may
    // send, disconnect, kill or destroy the client; an exception from a listener is logged on the engine's
    // log stream and the remaining listeners and events still run. A nested call does nothing.
    void ProcessEvents();

    // Sends a request on an established connection (after "connection"). Without one: false and the
    // warning kNotConnectedText, given synchronously to the warning listeners (touching nothing after).
    bool Send(const Request& request);

    bool IsConnected() const;
    // Connecting, handshaking or waiting to reconnect.
    bool IsConnecting() const;
    // The zone of the accepted login; empty before, after a logout and after a loss.
    const std::string& CurrentZone() const { return zone_; }
    // The logged-in user; nullptr when not logged in.
    std::shared_ptr<const User> MySelf() const { return myself_; }
    // The room joined last (nullptr when none) and a joined room by name (nullptr when not joined).
    std::shared_ptr<const Room> LastJoinedRoom() const;
    std::shared_ptr<const Room> RoomByName(std::string_view name) const;

    // Listener ids are never 0; removing an unknown id does nothing.
    ListenerId AddEventListener(EventType type, EventListener listener);
    void RemoveEventListener(ListenerId id);
    void RemoveAllEventListeners();
    ListenerId AddLogListener(LogLevel level, LogListener listener);
    void RemoveLogListener(ListenerId id);

private:
    enum class State { Idle, Connecting, Handshaking, Connected, WaitingRetry, Closed };
    struct Listener;
    struct LogLine {
        LogLevel level;
        std::string text;
    };
    using Item = std::variant<Event, LogLine>;

    double Now() const;
    void StartAttempt();
    void AttemptFailed(const std::string& detail);
    void Lost(std::string_view reason, bool mayRetry);
    void GiveUp(std::string_view reason);
    void CloseSocket(bool abort);
    void ForgetSession();
    void Pump();
    void PollConnect();
    void ReadAvailable();
    void StreamFailed(std::string_view what);
    void HandleFrame(const wire::Frame& frame);
    void ProtocolError(const std::string& detail);
    void QueueFrame(const wire::Frame& frame);
    void Flush();
    void Queue(Event event) { queue_.emplace_back(std::move(event)); }
    void QueueLog(LogLevel level, std::string text) { queue_.emplace_back(LogLine{level, std::move(text)}); }
    void Deliver(const Item& item, const std::shared_ptr<bool>& alive);
    void Log(LogLevel level, std::string_view text);

    ClientOptions options_;
    std::shared_ptr<bool> alive_;
    State state_ = State::Idle;
    std::string host_;
    int port_ = 0;
    Stream stream_;
    FrameReader reader_;
    std::string output_;
    double deadline_ = 0;
    bool reconnecting_ = false;
    int attempt_ = 0;
    std::string lostReason_;
    bool dispatching_ = false;

    std::string zone_;
    std::shared_ptr<User> myself_;
    std::vector<std::shared_ptr<Room>> rooms_;
    std::shared_ptr<Room> lastJoined_;

    std::deque<Item> queue_;
    ListenerId nextId_ = 1;
    std::vector<std::shared_ptr<Listener>> eventListeners_;
    std::vector<std::shared_ptr<Listener>> logListeners_;
};

}  // namespace platform::realtime

/*
 * Runs a client connection as a state machine that advances when ProcessEvents is called. Pump
 * moves the connection on, reads and writes without blocking, and turns frames into queued events;
 * ProcessEvents then hands the queue to listeners, so network handling is finished before they
 * run. A connection goes from Connecting through Handshaking to Connected, and failures lead
 * either to WaitingRetry or to Closed. Sending is tried at once, and what the socket does not take
 * stays in output_ for a later pump. Listeners may call back into the client or destroy it, which
 * the shared alive_ flag makes detectable.
 */
#include "platform/realtime/client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/core/log.h"

namespace platform::realtime {

namespace {

// ToString indexes this table with the enumerator's number, so the order here must follow
// EventType, and a new event type needs its name at the matching place.
constexpr std::array<std::string_view, 15> kEventNames = {"connection",          "connectionLost",
                                                          "connectionRetry",     "connectionResume",
                                                          "handshake",           "login",
                                                          "loginError",          "logout",
                                                          "extensionResponse",   "adminMessage",
                                                          "userVariablesUpdate", "roomJoin",
                                                          "roomJoinError",       "roomVariablesUpdate",
                                                          "publicMessage"};

// Every line names its source, so the watched texts never open a line.
constexpr std::string_view kLogPrefix = "realtime: ";
// Bytes read per ProcessEvents at most, so a flooding peer cannot hold the frame.
constexpr std::size_t kMaxReadPerPump = 1 << 20;

// Null both for a missing key and for a value of another type, which is why the typed getters
// below fall back to false, 0, empty or null in either case. The type must match exactly: an int64
// is not found as a bool.
template <class T>
const T* FindAs(const Event& e, std::string_view key) {
    const EventValue* v = e.Find(key);
    return v ? std::get_if<T>(v) : nullptr;
}

// Builds a fresh user each time and keeps only the text variables; values of other types are
// skipped without an error.
std::shared_ptr<User> UserFromWire(const wire::User& u) {
    auto user = std::make_shared<User>();
    user->name = u.name();
    for (const auto& v : u.variables()) {
        if (v.value().value_case() == wire::Param::kTextValue)
            user->variables[v.name()] = v.value().text_value();
    }
    return user;
}

// Applies variables to a room; a variable without a value is deleted. False on a malformed value.
bool ApplyVariables(Room& room, const google::protobuf::RepeatedPtrField<wire::Variable>& vars,
                    std::vector<std::string>* changed) {
    // Variables are applied one by one, so those before a malformed value stay applied. Callers
    // answer a false result by closing the connection, so the half-updated room is not kept in the
    // client's list.
    for (const auto& v : vars) {
        if (v.value().value_case() == wire::Param::VALUE_NOT_SET) {
            room.variables.erase(v.name());
        } else {
            auto value = FromWire(v.value());
            if (!value) return false;
            room.variables.insert_or_assign(v.name(), std::move(*value));
        }
        // Deleted names are reported too, so a listener that finds a changed name missing from the
        // room knows it was removed.
        if (changed) changed->push_back(v.name());
    }
    return true;
}

void SetParams(const Params& params, wire::Object* out) {
    ToWire(params, *out);
}

}  // namespace

std::string_view ToString(EventType type) {
    return kEventNames[std::size_t(type)];
}

const ParamValue* Room::Variable(std::string_view name) const {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : &it->second;
}

std::string User::Variable(std::string_view name) const {
    auto it = variables.find(name);
    return it == variables.end() ? std::string() : it->second;
}

const EventValue* Event::Find(std::string_view key) const {
    auto it = params.find(key);
    return it == params.end() ? nullptr : &it->second;
}
bool Event::GetBool(std::string_view key) const {
    const auto* b = FindAs<bool>(*this, key);
    return b && *b;
}
std::int64_t Event::GetInt(std::string_view key) const {
    const auto* i = FindAs<std::int64_t>(*this, key);
    return i ? *i : 0;
}
std::string Event::GetText(std::string_view key) const {
    const auto* s = FindAs<std::string>(*this, key);
    return s ? *s : std::string();
}
const Params* Event::GetParams(std::string_view key) const {
    return FindAs<Params>(*this, key);
}
std::shared_ptr<const Room> Event::GetRoom(std::string_view key) const {
    const auto* r = FindAs<std::shared_ptr<const Room>>(*this, key);
    return r ? *r : nullptr;
}
std::shared_ptr<const User> Event::GetUser(std::string_view key) const {
    const auto* u = FindAs<std::shared_ptr<const User>>(*this, key);
    return u ? *u : nullptr;
}
const std::vector<std::string>* Event::GetNames(std::string_view key) const {
    return FindAs<std::vector<std::string>>(*this, key);
}

// Held by shared_ptr so that a snapshot in Deliver keeps a listener alive while it runs, even if
// it removes itself. `removed` tells such a snapshot to skip an entry that has left the list.
struct Client::Listener {
    ListenerId id;
    // Event and log listeners live in separate lists, so equal numbers from the two enums do not
    // mix.
    int kind;  // EventType or LogLevel
    EventListener onEvent;
    LogListener onLog;
    bool removed = false;
};

// alive_ is shared with the calls that run listeners: their copy of the pointer outlives the
// client and tells them whether members may still be touched.
Client::Client(ClientOptions options)
    : options_(std::move(options)), alive_(std::make_shared<bool>(true)), reader_(options_.maxFrameBytes) {}

// The flag is cleared first, so a Deliver further up the stack returns without touching the
// destroyed object.
Client::~Client() {
    *alive_ = false;
    CloseSocket(false);
}

// Seconds from an arbitrary start, usable only for differences and deadlines. The steady clock
// does not jump when the system time is set.
double Client::Now() const {
    if (options_.clock) return options_.clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Client::IsConnected() const {
    return state_ == State::Connected;
}

// Waiting for a retry counts as connecting, so between a loss and the outcome of the retries
// IsConnected is false and this is true.
bool Client::IsConnecting() const {
    return state_ == State::Connecting || state_ == State::Handshaking || state_ == State::WaitingRetry;
}

std::shared_ptr<const Room> Client::LastJoinedRoom() const {
    return lastJoined_;
}

// The result shares ownership with the client's list, so a caller's room stays valid after it is
// left or the session ends.
std::shared_ptr<const Room> Client::RoomByName(std::string_view name) const {
    for (const auto& r : rooms_) {
        if (r->name == name) return r;
    }
    return nullptr;
}

// Accepted only when idle or closed. Failures of the attempt are not returned but arrive as a
// queued Connection event with success false, so callers need to go on calling ProcessEvents.
void Client::Connect(std::string host, int port) {
    if (state_ != State::Idle && state_ != State::Closed) {
        // Log runs listeners at once and one of them may destroy the client, so nothing but the
        // return may follow.
        Log(LogLevel::Warning, "Connect ignored: a connection exists or is being made");
        return;
    }
    host_ = std::move(host);
    port_ = port;
    reconnecting_ = false;
    attempt_ = 0;
    // Events of an earlier connection that were not yet delivered are dropped, so they cannot be
    // taken for events of the new one.
    queue_.clear();
    StartAttempt();
}

// Used for the first attempt and for every retry. It replaces the frame reader so that a partial
// frame from the old connection cannot run into the new stream.
void Client::StartAttempt() {
    CloseSocket(false);
    reader_ = FrameReader(options_.maxFrameBytes);
    output_.clear();
    // The deadline is set before the name lookup and is not renewed for the handshake, so one
    // connectTimeout covers everything up to the handshake reply.
    deadline_ = Now() + options_.connectTimeout;
    state_ = State::Connecting;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string portText = std::to_string(port_);
    if (port_ <= 0 || port_ > 65535) return AttemptFailed("invalid port " + portText);
    if (const int rc = ::getaddrinfo(host_.c_str(), portText.c_str(), &hints, &found); rc != 0) {
        return AttemptFailed("cannot resolve " + host_ + ": " + ::gai_strerror(rc));
    }
    Socket socket(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int rc = -1;
    // errno is saved right after each call because freeaddrinfo may change it before the check
    // below.
    int error = errno;
    if (socket.IsOpen()) {
        const int yes = 1;
        ::setsockopt(socket.Fd(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        rc = ::connect(socket.Fd(), found->ai_addr, found->ai_addrlen);
        error = errno;
    }
    ::freeaddrinfo(found);
    // EINPROGRESS is the normal answer of a non-blocking connect; PollConnect picks up the result
    // later.
    if (rc != 0 && error != EINPROGRESS) return AttemptFailed(std::strerror(error));
    // The TLS handshake runs in the first reads and writes once TCP is connected.
    stream_ = options_.tls ? Stream(std::move(socket), options_.tls, host_) : Stream(std::move(socket));
    if (!stream_.IsOpen()) return AttemptFailed(stream_.Error());
    if (rc == 0) PollConnect();
}

// Ends an attempt that never reached Connected. During a reconnection it schedules the next try or
// gives up; for a first connection it reports the failure and does not retry.
void Client::AttemptFailed(const std::string& detail) {
    CloseSocket(false);
    if (reconnecting_) {
        QueueLog(LogLevel::Info,
                 "reconnection attempt " + std::to_string(attempt_ + 1) + " failed: " + detail);
        // attempt_ counts failed tries and the delay doubles with it. With a delay of 1 s and
        // three attempts, the tries start after waits of 1, 2 and 4 s, the first wait being set in
        // Lost; the third failure gives up.
        if (++attempt_ < options_.reconnectAttempts) {
            state_ = State::WaitingRetry;
            deadline_ = Now() + options_.reconnectDelay * std::pow(2.0, attempt_);
            return;
        }
        // Listeners get the reason for the original loss, not the error of the last retry, which
        // is only logged.
        return GiveUp(lostReason_);
    }
    state_ = State::Closed;
    QueueLog(LogLevel::Error,
             std::string(kConnectionErrorText) + ": " + host_ + ":" + std::to_string(port_) + ": " + detail);
    Queue({EventType::Connection,
           {{std::string(keys::kSuccess), false}, {std::string(keys::kErrorMessage), detail}}});
}

// Handles the end of a connection. Before Connected it counts as a failed attempt; afterwards the
// session is forgotten and, if allowed, retries begin with a single ConnectionRetry event for the
// whole series.
void Client::Lost(std::string_view reason, bool mayRetry) {
    const bool established = state_ == State::Connected;
    if (!established) return AttemptFailed(std::string(reason));
    CloseSocket(false);
    ForgetSession();
    if (mayRetry && options_.reconnectAttempts > 0) {
        reconnecting_ = true;
        attempt_ = 0;
        lostReason_ = reason;
        state_ = State::WaitingRetry;
        deadline_ = Now() + options_.reconnectDelay;
        Queue({EventType::ConnectionRetry, {}});
        return;
    }
    GiveUp(reason);
}

// Closes on input that breaks the protocol or on too much waiting output. An established
// connection is lost without a retry, because Lost gets false.
void Client::ProtocolError(const std::string& detail) {
    QueueLog(LogLevel::Error, "closing the connection: " + detail);
    if (state_ == State::Connected) return Lost(reasons::kProtocolError, false);
    if (reconnecting_) return GiveUp(reasons::kProtocolError);  // a peer that speaks garbage is not retried
    AttemptFailed(detail);
}

// The final end of a connection that was once established; the ConnectionLost event is queued here
// and not when retries start.
void Client::GiveUp(std::string_view reason) {
    CloseSocket(false);
    state_ = State::Closed;
    reconnecting_ = false;
    Queue({EventType::ConnectionLost, {{std::string(keys::kReason), std::string(reason)}}});
}

// Waiting output goes with the socket, because it may begin in the middle of a frame and would
// corrupt the stream of the next connection.
void Client::CloseSocket(bool abort) {
    if (abort)
        stream_.Abort();
    else
        stream_.Close();
    output_.clear();
}

// Drops only the client's own references. Users and rooms held by queued events or listeners stay
// valid.
void Client::ForgetSession() {
    zone_.clear();
    myself_.reset();
    rooms_.clear();
    lastJoined_.reset();
}

// Also cancels a connection attempt or a pending retry. Undelivered events are discarded first, so
// the manual ConnectionLost is the next one listeners get.
void Client::Disconnect() {
    if (state_ == State::Idle || state_ == State::Closed) return;
    CloseSocket(false);
    ForgetSession();
    state_ = State::Closed;
    reconnecting_ = false;
    queue_.clear();
    Queue({EventType::ConnectionLost, {{std::string(keys::kReason), std::string(reasons::kManual)}}});
}

// Unlike Disconnect this queues no event and aborts the stream. A client that was never connected
// stays Idle.
void Client::Kill() {
    CloseSocket(true);
    ForgetSession();
    if (state_ != State::Idle) state_ = State::Closed;
    reconnecting_ = false;
    queue_.clear();
}

// A call from inside a listener returns at once, which keeps delivery in queue order. Events
// queued by a listener are still delivered by the outer loop in the same call.
void Client::ProcessEvents() {
    if (dispatching_) return;
    auto alive = alive_;
    Pump();
    dispatching_ = true;
    while (!queue_.empty()) {
        // Moved out of the queue before delivery, so a listener that clears the queue through
        // Disconnect, Kill or Connect does not destroy the item being delivered.
        const Item item = std::move(queue_.front());
        queue_.pop_front();
        Deliver(item, alive);
        // The client is gone, so even resetting dispatching_ would write to freed memory.
        if (!*alive) return;
    }
    dispatching_ = false;
}

void Client::Pump() {
    // The steps read state_ anew, so one call can start a retry, find it connected and go on to
    // the handshake.
    if (state_ == State::WaitingRetry && Now() >= deadline_) StartAttempt();
    if (state_ == State::Connecting) PollConnect();
    if ((state_ == State::Connecting || state_ == State::Handshaking) && Now() >= deadline_) {
        return AttemptFailed("timed out after " + std::to_string(options_.connectTimeout) + " s");
    }
    if (state_ == State::Handshaking || state_ == State::Connected) {
        // Writing comes first. If it fails the stream is closed, and ReadAvailable then does
        // nothing.
        Flush();
        ReadAvailable();
    }
}

void Client::PollConnect() {
    pollfd p{stream_.Fd(), POLLOUT, 0};
    // The zero timeout makes this a check instead of a wait; a result of 0 means the connect is
    // still under way.
    if (::poll(&p, 1, 0) <= 0) return;
    int error = 0;
    socklen_t len = sizeof error;
    // A failed connect makes the socket ready as well, so only SO_ERROR tells success from
    // failure.
    if (::getsockopt(stream_.Fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) return AttemptFailed(std::strerror(error));
    // The state changes before the hello is queued, because QueueFrame flushes at once and a
    // failure there acts on the current state.
    state_ = State::Handshaking;
    wire::Frame hello;
    hello.mutable_handshake()->set_version(kProtocolVersion);
    QueueFrame(hello);
}

void Client::ReadAvailable() {
    std::array<char, 65536> buffer;
    std::size_t total = 0;
    // Handling a frame may close the stream, so this loop and the inner one check it before going
    // on. Data beyond the read limit waits for the next pump.
    while (stream_.IsOpen() && total < kMaxReadPerPump) {
        std::size_t n = 0;
        switch (stream_.Read(buffer.data(), buffer.size(), n)) {
            case IoStatus::Done:
                total += n;
                reader_.Append(buffer.data(), n);
                // One read may hold several frames or only part of one. Complete frames are taken
                // out here, and the reader keeps the rest until more bytes are appended.
                while (stream_.IsOpen()) {
                    auto frame = reader_.Next();
                    if (!frame) break;
                    HandleFrame(*frame);
                }
                // Checked after the loop because Next gives no frame both when bytes are missing
                // and when the data is bad.
                if (!reader_.Error().empty()) return ProtocolError(reader_.Error());
                continue;
            case IoStatus::WouldBlock:
                return;
            case IoStatus::Closed:
                return Lost(reasons::kClosedByServer, true);
            case IoStatus::Failed:
                return StreamFailed(kReadErrorText);
        }
    }
}

void Client::StreamFailed(std::string_view what) {
    // Before the protocol handshake it is the connection attempt that failed (a refused certificate, say).
    if (state_ != State::Connected) return AttemptFailed(stream_.Error());
    QueueLog(LogLevel::Error, std::string(what) + ": " + stream_.Error());
    Lost(reasons::kSocketError, true);
}

// Turns one frame into state changes and queued events. It runs no listeners, so shared rooms and
// users may change again before an event about them is delivered.
void Client::HandleFrame(const wire::Frame& frame) {
    using F = wire::Frame;
    if (state_ == State::Handshaking) {
        if (frame.body_case() != F::kHandshakeReply) return ProtocolError("expected the handshake reply");
        if (!frame.handshake_reply().ok()) {
            const std::string why = "handshake refused: " + frame.handshake_reply().message();
            QueueLog(LogLevel::Error, why);
            // A refusal during a reconnection ends the retries, while on a first connection it is
            // reported as a failed Connection event.
            return reconnecting_ ? GiveUp(why) : AttemptFailed(why);
        }
        state_ = State::Connected;
        if (reconnecting_) {
            reconnecting_ = false;
            // The session was forgotten when the connection was lost, so after a resume there is
            // no user or room until the server's replies to a new login and join.
            Queue({EventType::ConnectionResume, {}});
        } else {
            Queue({EventType::Handshake, {}});
            Queue({EventType::Connection, {{std::string(keys::kSuccess), true}}});
        }
        return;
    }
    auto named = [](std::string_view key, EventValue v) { return std::pair{std::string(key), std::move(v)}; };
    switch (frame.body_case()) {
        case F::kLoginReply: {
            const auto& r = frame.login_reply();
            if (!r.ok()) {
                Queue({EventType::LoginError,
                       {named(keys::kErrorMessage, r.error_message()),
                        named(keys::kErrorCode, std::int64_t(r.error_code()))}});
                return;
            }
            // The data is checked before zone_ and myself_ change, so a malformed reply does not
            // leave a half-made login.
            auto data = FromWire(r.data());
            if (!data) return ProtocolError("malformed login data");
            zone_ = r.zone();
            myself_ = UserFromWire(r.user());
            Event e{EventType::Login,
                    {named(keys::kZone, zone_), named(keys::kUser, std::shared_ptr<const User>(myself_))}};
            if (r.has_data()) e.params.insert(named(keys::kData, std::move(*data)));
            return Queue(std::move(e));
        }
        case F::kLogoutReply:
            ForgetSession();
            return Queue({EventType::Logout, {}});
        case F::kRoomJoin: {
            auto room = std::make_shared<Room>();
            room->name = frame.room_join().room().name();
            room->groupId = frame.room_join().room().group_id();
            if (!ApplyVariables(*room, frame.room_join().room().variables(), nullptr)) {
                return ProtocolError("malformed room variables");
            }
            // Joining a room again replaces the old object, which keeps names unique in the list.
            // Holders of the old pointer keep its last state and get no more updates.
            std::erase_if(rooms_, [&](const auto& r) { return r->name == room->name; });
            rooms_.push_back(room);
            lastJoined_ = room;
            return Queue({EventType::RoomJoin, {named(keys::kRoom, std::shared_ptr<const Room>(room))}});
        }
        case F::kRoomJoinError: {
            const auto& r = frame.room_join_error();
            return Queue({EventType::RoomJoinError,
                          {named(keys::kErrorMessage, r.error_message()),
                           named(keys::kErrorCode, std::int64_t(r.error_code()))}});
        }
        case F::kRoomVariablesUpdate: {
            const auto& u = frame.room_variables_update();
            // The cast is valid because rooms are created as non-const objects. The room is
            // changed in place, so everyone holding it sees the new values.
            auto room = std::const_pointer_cast<Room>(RoomByName(u.room()));
            if (!room) return;  // a room we left meanwhile
            std::vector<std::string> changed;
            if (!ApplyVariables(*room, u.changed(), &changed))
                return ProtocolError("malformed room variables");
            return Queue({EventType::RoomVariablesUpdate,
                          {named(keys::kRoom, std::shared_ptr<const Room>(room)),
                           named(keys::kChangedVars, std::move(changed))}});
        }
        case F::kUserVariablesUpdate: {
            const auto& u = frame.user_variables_update();
            auto user = UserFromWire(u.user());
            if (myself_ && myself_->name == user->name) {
                // The update carries the full set, so the old variables are replaced, not merged
                // as they are for rooms. The existing object is kept so that pointers handed out
                // at login stay current.
                myself_->variables = user->variables;
                user = myself_;
            }
            std::vector<std::string> changed(u.changed().begin(), u.changed().end());
            return Queue({EventType::UserVariablesUpdate,
                          {named(keys::kUser, std::shared_ptr<const User>(user)),
                           named(keys::kChangedVars, std::move(changed))}});
        }
        case F::kExtensionResponse: {
            const auto& r = frame.extension_response();
            Event e{EventType::ExtensionResponse, {named(keys::kCmd, r.cmd())}};
            if (r.has_params()) {
                auto params = FromWire(r.params());
                if (!params) return ProtocolError("malformed extension parameters");
                e.params.insert(named(keys::kParams, std::move(*params)));
            }
            // The room parameter is added only when the response names a room the client knows.
            if (auto room = RoomByName(r.room()); room && !r.room().empty())
                e.params.insert(named(keys::kRoom, room));
            return Queue(std::move(e));
        }
        case F::kAdminMessage:
            return Queue({EventType::AdminMessage, {named(keys::kMessage, frame.admin_message().message())}});
        case F::kPublicMessageEvent: {
            const auto& m = frame.public_message_event();
            auto data = FromWire(m.params());
            if (!data) return ProtocolError("malformed message data");
            Event e{EventType::PublicMessage,
                    {named(keys::kSender, std::shared_ptr<const User>(UserFromWire(m.sender()))),
                     named(keys::kMessage, m.text()), named(keys::kData, std::move(*data))}};
            if (auto room = RoomByName(m.room())) e.params.insert(named(keys::kRoom, room));
            return Queue(std::move(e));
        }
        // Also reached by a second handshake reply or a frame without a body, both of which close
        // the connection.
        default:
            return ProtocolError("unexpected frame type " + std::to_string(int(frame.body_case())));
    }
}

// False means the client was not connected and nothing was queued; true does not mean that the
// server has received the request.
bool Client::Send(const Request& request) {
    if (state_ != State::Connected) {
        Log(LogLevel::Warning, kNotConnectedText);
        return false;
    }
    wire::Frame frame;
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, LoginRequest>) {
                auto* m = frame.mutable_login();
                m->set_user_name(r.userName);
                m->set_password(r.password);
                m->set_zone(r.zone);
                SetParams(r.params, m->mutable_params());
            } else if constexpr (std::is_same_v<T, LogoutRequest>) {
                frame.mutable_logout();
            } else if constexpr (std::is_same_v<T, LeaveRoomRequest>) {
                frame.mutable_leave_room()->set_room(r.room);
                // The room is dropped at once without waiting for an answer, so later variable
                // updates for it find no room and are ignored.
                std::erase_if(rooms_, [&](const auto& room) { return room->name == r.room; });
                if (lastJoined_ && lastJoined_->name == r.room) lastJoined_.reset();
            } else if constexpr (std::is_same_v<T, ExtensionRequest>) {
                auto* m = frame.mutable_extension();
                m->set_cmd(r.cmd);
                m->set_room(r.room);
                SetParams(r.params, m->mutable_params());
            } else {
                auto* m = frame.mutable_public_message();
                m->set_text(r.text);
                m->set_room(r.room);
                SetParams(r.params, m->mutable_params());
            }
        },
        request);
    QueueFrame(frame);
    return true;
}

void Client::QueueFrame(const wire::Frame& frame) {
    // The frame is added behind what is already waiting, so frames leave in the order they were
    // queued. The limit then applies to the old bytes and the new frame together.
    AppendFrame(frame, output_);
    if (output_.size() > options_.maxQueuedOutputBytes) {
        return ProtocolError("more than " + std::to_string(options_.maxQueuedOutputBytes) +
                             " bytes wait to be sent");
    }
    Flush();
}

// Writes until the output is gone or the socket would block. With 100 bytes waiting and writes of
// 60 and then none, the last 40 stay for the next call.
void Client::Flush() {
    std::size_t sent = 0;
    while (sent < output_.size()) {
        std::size_t n = 0;
        const IoStatus status = stream_.Write(output_.data() + sent, output_.size() - sent, n);
        if (status == IoStatus::Done) {
            sent += n;
            continue;
        }
        if (status == IoStatus::WouldBlock) break;
        // The failure path closes the stream and clears output_, so there is nothing left to
        // erase.
        return StreamFailed("error writing to the socket");
    }
    output_.erase(0, sent);
}

ListenerId Client::AddEventListener(EventType type, EventListener listener) {
    // Event and log listeners draw from the same counter, so an id is unique across both lists.
    const ListenerId id = nextId_++;
    eventListeners_.push_back(std::make_shared<Listener>(Listener{id, int(type), std::move(listener), {}}));
    return id;
}

ListenerId Client::AddLogListener(LogLevel level, LogListener listener) {
    const ListenerId id = nextId_++;
    logListeners_.push_back(std::make_shared<Listener>(Listener{id, int(level), {}, std::move(listener)}));
    return id;
}

void Client::RemoveEventListener(ListenerId id) {
    // The assignment in the predicate is intended: it marks the entry as it is erased, so a
    // delivery in progress skips it.
    std::erase_if(eventListeners_, [id](const auto& l) { return l->id == id && (l->removed = true); });
}

void Client::RemoveAllEventListeners() {
    for (auto& l : eventListeners_) l->removed = true;
    eventListeners_.clear();
}

void Client::RemoveLogListener(ListenerId id) {
    std::erase_if(logListeners_, [id](const auto& l) { return l->id == id && (l->removed = true); });
}

// Bypasses the queue and runs the log listeners before returning, unlike QueueLog, whose lines
// wait their turn among the events.
void Client::Log(LogLevel level, std::string_view text) {
    const auto alive = alive_;  // the member dies with the client if a listener destroys it
    Deliver(LogLine{level, std::string(text)}, alive);
}

// Runs the listeners of the item's kind in the order they were added. Item and flag must belong to
// the caller and not to the client, since both are used after a listener may have destroyed it.
void Client::Deliver(const Item& item, const std::shared_ptr<bool>& alive) {
    const auto* event = std::get_if<Event>(&item);
    const auto* line = std::get_if<LogLine>(&item);
    const int kind = event ? int(event->type) : int(line->level);
    const std::string text = line ? std::string(kLogPrefix) + line->text : std::string();
    // A snapshot, so listeners may add and remove listeners (or destroy the client) while it runs.
    const auto snapshot = event ? eventListeners_ : logListeners_;
    for (const auto& l : snapshot) {
        // A listener removed by an earlier one in this round is skipped; one added meanwhile is
        // not in the snapshot and first hears the next item.
        if (l->removed || l->kind != kind) continue;
        try {
            if (event)
                l->onEvent(*event);
            else
                l->onLog(text);
        } catch (const std::exception& e) {
            // An exception ends only that listener's call and the rest still run. It goes to the
            // platform log, not to the log listeners, so a failing log listener cannot trigger
            // itself.
            platform::LogError(std::string(kLogPrefix) + "a listener failed: " + e.what());
        } catch (...) {
            platform::LogError(std::string(kLogPrefix) + "a listener failed");
        }
        if (!*alive) return;
    }
}

}  // namespace platform::realtime

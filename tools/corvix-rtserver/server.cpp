/*
 * Runs an extension server on one thread around a poll loop, for peers over plain TCP or TLS.
 * Bytes read from a connection go into its frame reader, whole frames are dispatched to the login,
 * room and script handlers, and their answers are queued on the connections and written later in
 * the round. Handlers never remove a connection: they mark it dead, and the end of the round logs
 * it out and frees it. Create must succeed before Run can be called; Stop and Stats touch only
 * atomics and the wake-up descriptor, so another thread may call them while Run is looping.
 */
#include "tools/corvix-rtserver/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "platform/realtime/stream.h"
#include "platform/realtime/wire.h"
#include "tools/corvix-rtserver/scripts.h"

namespace Corvix::rtserver {

namespace {

namespace rt = platform::realtime;
namespace wire = rt::wire;
using rt::Params;

using Clock = std::chrono::steady_clock;

// The server answers this command itself, before the login check and before scripts are asked, so
// a script handler registered under the same name is not reached from a client.
constexpr std::string_view kHeartbeatCmd = "hb";
constexpr std::string_view kServerFull = "server full";
// One turn of a connection: at most one read of this many bytes and this many frames handled, so a peer
// that floods waits behind everyone else instead of holding the loop.
constexpr std::size_t kTurnBytes = 64 * 1024;
constexpr int kTurnFrames = 64;
// An emptied output queue keeps at most this much room.
constexpr std::size_t kKeptOutputBytes = 4096;
// Descriptors kept free for the listener, the wake-up, scripts and the log.
constexpr rlim_t kSpareFiles = 64;

void Log(std::string_view text) {
    std::cerr << "rtserver: " << text << '\n';
}

// One accepted peer, which moves from greeting to optional login and may log out and in again.
// Setting dead only stops further work on it. The object stays in the map until Reap, so
// references held further up the call chain remain valid.
struct Conn {
    std::uint64_t id = 0;
    rt::Stream stream;
    rt::FrameReader reader;
    std::string out;
    bool handshaken = false;
    bool dead = false;
    int zone = -1;  // index into the zones once logged in
    std::string user;
    Clock::time_point accepted;
    // Moves on only when a whole frame has been taken from the reader, so a peer trickling bytes
    // of an unfinished frame still counts as silent.
    Clock::time_point lastFrame;
    std::size_t held = 0;  // buffer bytes last counted against the server's budget
};

// A user who is logged in now; the entry, variables included, goes away at logout.
struct UserState {
    std::string name;
    UserVariables variables;
    // An id rather than a pointer: ids are not reused, so one that outlives its connection simply
    // finds nothing.
    std::uint64_t conn = 0;
};

// The config here is a private copy whose variables are live state: scripts change them through
// setRoomVariables, and later joiners are sent the changed values.
struct RoomState {
    RoomConfig config;
    std::vector<std::uint64_t> members;  // connection ids
};

struct ZoneState {
    ZoneConfig config;
    std::map<std::string, UserState, std::less<>> users;
    // Filled in Create and not resized afterwards, which is what lets handlers and script requests
    // hold pointers to rooms and their variables.
    std::vector<RoomState> rooms;
};

// The signing secret: the file's first line, which must not be empty.
bool ReadKey(const std::filesystem::path& file, std::string& key, std::string& error) {
    std::ifstream in(file);
    if (!in || !std::getline(in, key) || key.empty()) {
        error = file.string() + ": cannot read a signing key";
        return false;
    }
    return true;
}

// Appends to the message's variable list, so it expects a fresh one. User variables always travel
// as text, unlike room variables, which keep their own type.
void UserToWire(const UserState& user, wire::User& out) {
    out.set_name(user.name);
    for (const auto& [name, value] : user.variables) {
        auto* v = out.add_variables();
        v->set_name(name);
        v->mutable_value()->set_text_value(value);
    }
}

// Describes the room and its current variables, but not who is in it.
void RoomToWire(const RoomState& room, wire::Room& out) {
    out.set_name(room.config.name);
    out.set_group_id(room.config.group);
    for (const auto& e : room.config.variables.Entries()) {
        auto* v = out.add_variables();
        v->set_name(e.key);
        rt::ToWire(e.value, *v->mutable_value());
    }
}

}  // namespace

// The whole state of the server. Apart from the atomics, it belongs to the thread in Run. The
// script actions capture its address, so it must stay where Create allocated it.
struct Server::Impl {
    ServerConfig config;
    rt::Socket listener;
    rt::Socket wake;
    std::atomic<bool> stopping{false};
    // Keyed by rising id, so walking the map visits connections in the order they were accepted.
    std::map<std::uint64_t, std::unique_ptr<Conn>> conns;
    std::size_t connectionCap = 0;
    std::size_t heldTotal = 0;  // every connection's buffers, as last counted
    // Copies of the loop's figures for Stats, kept as atomics so that a reader needs no access to
    // the map or the buffers.
    struct {
        std::atomic<std::size_t> connections{0}, buffered{0}, peak{0}, refused{0}, timedOut{0},
            peakConnection{0};
    } stats;
    std::uint64_t nextConn = 1;
    // Counts over all zones and does not go back, so a guest name made from it is not handed out a
    // second time.
    std::uint64_t guests = 0;
    std::vector<ZoneState> zones;
    std::unique_ptr<ScriptHost> scripts;
    std::shared_ptr<rt::TlsContext> tls;  // nullptr: plain TCP
    int scriptZone = -1;                  // the zone of the command a script is handling

    // Treats a dead connection as absent, so room sends and script actions skip peers that are
    // waiting for Reap.
    Conn* Find(std::uint64_t id) {
        auto it = conns.find(id);
        return it == conns.end() || it->second->dead ? nullptr : it->second.get();
    }

    // Counts the connection's buffers against the server's budget; one that would pass it is dropped.
    void Account(Conn& c) {
        // Counts capacity rather than size for the output, since that is the memory really taken.
        const std::size_t now = c.reader.HeldBytes() + c.out.capacity();
        // Keeps the total equal to the sum of every connection's held value. With a total of 1000
        // and 200 held before, a count of 500 now gives 1000 - 200 + 500 = 1300. A dropped
        // connection's bytes stay in the total until Reap takes them off.
        heldTotal = heldTotal - c.held + now;
        c.held = now;
        if (!c.dead && heldTotal > config.maxBufferedBytes) {
            Log("connection " + std::to_string(c.id) + ": the server's buffers are full; disconnected");
            c.dead = true;
        }
        stats.buffered.store(heldTotal);
        if (heldTotal > stats.peak.load()) stats.peak.store(heldTotal);
        if (now > stats.peakConnection.load()) stats.peakConnection.store(now);
    }

    // Queues the frame; queues are written at the end of each round of turns. A frame that would take
    // the queue past its limit is not queued: the reader is too slow, and goes.
    void Send(Conn& c, const wire::Frame& frame) {
        if (c.dead) return;
        // Tested before appending, so the queue never holds part of a refused frame. With a limit
        // of 1000 and 900 bytes queued, a 96-byte body still fits (900 + 4 + 96 = 1000), while one
        // of 97 bytes disconnects the reader.
        if (c.out.size() + 4 + frame.ByteSizeLong() > config.maxQueuedOutputBytes) {
            Log("connection " + std::to_string(c.id) + " reads too slowly; disconnected");
            c.dead = true;
            return;
        }
        rt::AppendFrame(frame, c.out);
        // This can mark the connection dead even though the frame was queued, so callers can't
        // assume it is still alive after Send.
        Account(c);
    }

    // Writes until the queue is empty, the socket takes no more or the stream fails. What is left
    // waits for the next POLLOUT, which Run asks for as long as the queue is not empty.
    void Flush(Conn& c) {
        std::size_t sent = 0;
        while (sent < c.out.size() && !c.dead) {
            std::size_t n = 0;
            const rt::IoStatus status = c.stream.Write(c.out.data() + sent, c.out.size() - sent, n);
            if (status == rt::IoStatus::Done) {
                sent += n;
            } else if (status == rt::IoStatus::WouldBlock) {
                break;
            } else {
                c.dead = true;
            }
        }
        // Keeps the unsent tail at the front: of 10000 queued bytes with 6000 written, the last
        // 4000 remain and go out first next time.
        c.out.erase(0, sent);
        // Because Account charges capacity, a queue that once held a large burst would otherwise
        // weigh on the shared budget while empty.
        if (c.out.empty() && c.out.capacity() > kKeptOutputBytes) c.out.shrink_to_fit();
        Account(c);
    }

    RoomState* FindRoom(int zone, std::string_view name) {
        // Zone -1 stands both for a connection that is not logged in and for no script zone, so
        // callers get nullptr in either case without checking first.
        if (zone < 0) return nullptr;
        for (auto& r : zones[std::size_t(zone)].rooms) {
            if (r.config.name == name) return &r;
        }
        return nullptr;
    }

    bool IsMember(const RoomState& room, std::uint64_t conn) const {
        return std::find(room.members.begin(), room.members.end(), conn) != room.members.end();
    }

    void SendToRoom(const RoomState& room, const wire::Frame& frame) {
        for (auto id : room.members) {
            if (Conn* c = Find(id)) Send(*c, frame);
        }
    }

    // Does nothing when the connection is not logged in, so Reap and the shutdown can call it on
    // any connection. The user entry is erased by name, which must happen before the name is
    // cleared.
    void LogOut(Conn& c) {
        if (c.zone < 0) return;
        for (auto& r : zones[std::size_t(c.zone)].rooms) std::erase(r.members, c.id);
        zones[std::size_t(c.zone)].users.erase(c.user);
        c.zone = -1;
        c.user.clear();
    }

    // Errors travel as an ordinary response to the same command and room: "c" holds the code, "e"
    // the text, and "i" repeats the request's number so the client can match it to its call.
    void ErrorAnswer(Conn& c, const std::string& cmd, const std::string& room, int code,
                     const std::string& text, int requestId) {
        wire::Frame f;
        auto* r = f.mutable_extension_response();
        r->set_cmd(cmd);
        r->set_room(room);
        Params p;
        p.PutInt("c", code).PutText("e", text).PutInt("i", requestId);
        rt::ToWire(p, *r->mutable_params());
        Send(c, f);
    }

    // Checks run from the connection to the zone, the credentials and the name, and nothing is
    // changed on the connection or zone until all have passed. A refusal leaves the connection
    // open for another try.
    void HandleLogin(Conn& c, const wire::Login& login) {
        wire::Frame f;
        auto* reply = f.mutable_login_reply();
        auto refuse = [&](int code, std::string text) {
            reply->set_ok(false);
            reply->set_error_code(code);
            reply->set_error_message(std::move(text));
            Send(c, f);
        };
        if (c.zone >= 0) return refuse(kAlreadyLoggedIn, "already logged in");
        auto zone = std::find_if(zones.begin(), zones.end(),
                                 [&](const ZoneState& z) { return z.config.name == login.zone(); });
        if (zone == zones.end()) return refuse(kZoneNotFound, "zone not found");
        std::string name = login.user_name();
        // A zone without configured users is open: any name is taken as given and an empty one
        // becomes a guest name, the first being guest_1. With configured users, the name must be
        // listed and its password must match.
        if (zone->config.users.empty()) {
            if (name.empty()) name = "guest_" + std::to_string(++guests);
        } else {
            auto known = zone->config.users.find(name);
            // The same answer for an unknown name and a wrong password.
            if (known == zone->config.users.end() || !VerifyPassword(known->second, login.password())) {
                return refuse(kBadCredentials, "wrong user name or password");
            }
        }
        // Applies to open zones too, so a name held by another connection, even by one marked dead
        // but not yet reaped, is refused.
        if (zone->users.count(name)) return refuse(kNameTaken, "user name already logged in");
        c.zone = int(zone - zones.begin());
        c.user = name;
        // Until here the reader was held to the smaller pre-login limit, which bounds what a
        // stranger can make the server buffer.
        c.reader.SetMaxFrameBytes(config.maxFrameBytes);
        UserState& user = zone->users[name];
        user.name = name;
        user.conn = c.id;
        reply->set_ok(true);
        reply->set_zone(zone->config.name);
        UserToWire(user, *reply->mutable_user());
        Send(c, f);
        // Runs after the login reply is queued, so the client learns that it is logged in before
        // it hears of a room.
        if (zone->config.placeInGroup) Place(c, *zone, *zone->config.placeInGroup);
    }

    // The placement rule: the first room of the group that has space.
    void Place(Conn& c, ZoneState& zone, int group) {
        wire::Frame f;
        for (auto& room : zone.rooms) {
            // A maxUsers of zero or less means no limit. If the group has two rooms for 4 users,
            // holding 4 and 1, the first is passed over and the user joins the second.
            const bool full = room.config.maxUsers > 0 && int(room.members.size()) >= room.config.maxUsers;
            if (room.config.group != group || full) continue;
            room.members.push_back(c.id);
            RoomToWire(room, *f.mutable_room_join()->mutable_room());
            return Send(c, f);
        }
        f.mutable_room_join_error()->set_error_code(kNoRoom);
        f.mutable_room_join_error()->set_error_message("no room with space in group " +
                                                       std::to_string(group));
        Send(c, f);
    }

    // Malformed parameters end the connection, while a well-formed request that can't be served
    // gets an error answer. The checks go from login to room membership to a known command, so a
    // script sees only requests from logged-in users, and a room only if the user is in it.
    void HandleExtension(Conn& c, const wire::Extension& ext) {
        auto params = rt::FromWire(ext.params());
        if (!params) {
            c.dead = true;
            return;
        }
        const int requestId = params->GetInt("i");
        wire::Frame f;
        auto* r = f.mutable_extension_response();
        r->set_cmd(ext.cmd());
        r->set_room(ext.room());
        if (ext.cmd() == kHeartbeatCmd) {
            Params answer;
            // The number is echoed only if the client sent one; the answer is otherwise empty.
            if (params->Contains("i")) answer.PutInt("i", requestId);
            rt::ToWire(answer, *r->mutable_params());
            return Send(c, f);
        }
        if (c.zone < 0)
            return ErrorAnswer(c, ext.cmd(), ext.room(), kNotLoggedIn, "not logged in", requestId);
        RoomState* room = nullptr;
        if (!ext.room().empty()) {
            room = FindRoom(c.zone, ext.room());
            if (!room || !IsMember(*room, c.id)) {
                return ErrorAnswer(c, ext.cmd(), ext.room(), kNotInRoom, "not in room " + ext.room(),
                                   requestId);
            }
        }
        if (!scripts || !scripts->Handles(ext.cmd())) {
            return ErrorAnswer(c, ext.cmd(), ext.room(), kUnknownCommand, "unknown command " + ext.cmd(),
                               requestId);
        }
        ZoneState& zone = zones[std::size_t(c.zone)];
        // The request points at the local parameters and at live user and room variables, not at
        // copies. A handler that changes variables through the actions therefore changes what
        // these pointers show.
        ScriptRequest request{ext.cmd(), &*params, c.user, &zone.users[c.user].variables, std::nullopt};
        if (room) request.room = ScriptRoom{room->config.name, room->config.group, &room->config.variables};
        // The actions work in whatever zone is set here, so it has to be set before the handler
        // runs. Resetting it afterwards makes actions called outside a command or timer find no
        // room.
        scriptZone = c.zone;
        auto answer = scripts->Handle(request);
        scriptZone = -1;
        if (!answer.error.empty()) {
            // The detail stays in the server log; the client learns only that the script failed.
            Log("command " + ext.cmd() + ": " + answer.error);
            return ErrorAnswer(c, ext.cmd(), ext.room(), kScriptError, "script error", requestId);
        }
        // A handler that answers nil sends the client nothing, not even an acknowledgement.
        if (!answer.params) return;
        // A script that sets "i" itself keeps its own value.
        if (!answer.params->Contains("i")) answer.params->PutInt("i", requestId);
        rt::ToWire(*answer.params, *r->mutable_params());
        Send(c, f);
    }

    void HandlePublicMessage(Conn& c, const wire::PublicMessage& m) {
        RoomState* room = FindRoom(c.zone, m.room());
        // Dropped without an answer if the sender is not in the room or the parameters don't
        // decode. The decoding serves only as a check, so that members are not sent parameters the
        // server could not read; the original message is what gets forwarded.
        if (!room || !IsMember(*room, c.id) || !rt::FromWire(m.params())) return;
        wire::Frame f;
        auto* e = f.mutable_public_message_event();
        UserToWire(zones[std::size_t(c.zone)].users[c.user], *e->mutable_sender());
        e->set_text(m.text());
        *e->mutable_params() = m.params();
        e->set_room(m.room());
        // The sender is a member as well, so it receives its own message back.
        SendToRoom(*room, f);
    }

    // Until a handshake succeeds, any other frame ends the connection. After that, login is
    // checked by the handlers themselves rather than here.
    void Handle(Conn& c, const wire::Frame& frame) {
        using F = wire::Frame;
        if (!c.handshaken) {
            if (frame.body_case() != F::kHandshake) {
                c.dead = true;
                return;
            }
            wire::Frame reply;
            const bool ok = frame.handshake().version() == rt::kProtocolVersion;
            reply.mutable_handshake_reply()->set_ok(ok);
            if (!ok) reply.mutable_handshake_reply()->set_message("unsupported protocol version");
            Send(c, reply);
            // A peer with the wrong version gets its reply but stays ungreeted, so the handshake
            // timeout keeps running for it.
            c.handshaken = ok;
            return;
        }
        switch (frame.body_case()) {
            case F::kLogin:
                return HandleLogin(c, frame.login());
            case F::kLogout: {
                LogOut(c);
                wire::Frame reply;
                reply.mutable_logout_reply();
                return Send(c, reply);
            }
            case F::kLeaveRoom:
                // Leaving is not answered, and a room that is unknown or that the user is not in
                // changes nothing.
                if (RoomState* room = FindRoom(c.zone, frame.leave_room().room()))
                    std::erase(room->members, c.id);
                return;
            case F::kExtension:
                return HandleExtension(c, frame.extension());
            case F::kPublicMessage:
                return HandlePublicMessage(c, frame.public_message());
            default:
                c.dead = true;  // a frame only a server sends, or a second handshake
        }
    }

    // One read per turn, and none while whole frames still wait: a flooding peer meets the kernel's
    // back-pressure instead of filling our memory.
    void ReadTurn(Conn& c) {
        if (c.dead || c.reader.HasFrame()) return;
        char buffer[kTurnBytes];
        std::size_t n = 0;
        const rt::IoStatus status = c.stream.Read(buffer, sizeof buffer, n);
        // Failures before the greeting, such as a broken TLS handshake, are logged with their
        // reason; later ones and plain closes end the connection quietly.
        if (status == rt::IoStatus::Failed && !c.handshaken) {
            Log("connection " + std::to_string(c.id) + ": " + c.stream.Error() + "; closed");
        }
        if (status == rt::IoStatus::Closed || status == rt::IoStatus::Failed) {
            c.dead = true;
            return;
        }
        if (status == rt::IoStatus::WouldBlock) return;
        c.reader.Append(buffer, n);
        Account(c);
    }

    void HandleTurn(Conn& c, Clock::time_point now) {
        // Frames beyond the limit stay in the reader for later rounds: 200 waiting frames take
        // four turns, of 64, 64, 64 and 8.
        for (int i = 0; i < kTurnFrames && !c.dead; ++i) {
            auto frame = c.reader.Next();
            if (!frame) break;
            c.lastFrame = now;
            Handle(c, *frame);
        }
        // Looked at only after the loop, so the frames that Next did yield are handled before a
        // reader error ends the connection.
        if (!c.dead && !c.reader.Error().empty()) {
            Log("connection " + std::to_string(c.id) + ": " + c.reader.Error() + "; disconnected");
            c.dead = true;
        }
        Account(c);
    }

    // A refused handshake, sent without waiting: the peer reads why before it sees the close.
    static void Refuse(const rt::Socket& s) {
        wire::Frame f;
        f.mutable_handshake_reply()->set_ok(false);
        f.mutable_handshake_reply()->set_message(std::string(kServerFull));
        std::string bytes;
        rt::AppendFrame(f, bytes);
        [[maybe_unused]] const ssize_t n =
            ::send(s.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void Accept(Clock::time_point now) {
        // Takes waiting connections until accept4 returns an error. Each descriptor goes straight
        // into a Socket that owns it, so the paths that leave early need no close of their own.
        for (;;) {
            const int fd = ::accept4(listener.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            rt::Socket s(fd);
            if (conns.size() >= connectionCap) {
                if (!tls) Refuse(s);  // a TLS peer could not read the plain answer
                ++stats.refused;
                continue;  // closed at once
            }
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Conn>();
            c->id = nextConn++;
            c->stream = tls ? rt::Stream(std::move(s), tls, "") : rt::Stream(std::move(s));
            // The smaller of the two limits, so that a pre-login setting above the general one
            // can't widen it.
            c->reader = rt::FrameReader(std::min(config.maxPreLoginFrameBytes, config.maxFrameBytes));
            c->accepted = c->lastFrame = now;
            conns.emplace(c->id, std::move(c));
        }
    }

    // Closes connections that did not greet in time or went silent.
    void Expire(Clock::time_point now) {
        // Only marks connections, so the map can be walked without being changed; Reap follows in
        // the same round.
        for (auto& [id, c] : conns) {
            if (c->dead) continue;
            const bool late = !c->handshaken && now - c->accepted > config.handshakeTimeout;
            const bool silent = now - c->lastFrame > config.idleTimeout;
            if (!late && !silent) continue;
            Log("connection " + std::to_string(id) +
                (late ? " sent no handshake in time" : " was silent too long") + "; closed");
            c->dead = true;
            ++stats.timedOut;
        }
    }

    // Milliseconds until the next connection runs out of time or the next script timer is due; -1 when
    // neither can happen.
    int NextDeadlineMs(Clock::time_point now) const {
        std::optional<Clock::time_point> next = scripts ? scripts->NextTimer() : std::nullopt;
        for (const auto& [id, c] : conns) {
            Clock::time_point at = c->lastFrame + config.idleTimeout;
            // An ungreeted connection has two deadlines, and the nearer one counts.
            if (!c->handshaken) at = std::min(at, c->accepted + config.handshakeTimeout);
            if (!next || at < *next) next = at;
        }
        if (!next) return -1;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count();
        // The cast drops the fraction, so 1 is added to keep poll from waking just before the
        // deadline: 1500.4 ms left becomes 1501. A deadline 5 ms past gives -4, raised to 0.
        // Anything over a minute is cut to 60000 and worked out again on the next round.
        return int(std::clamp<long long>(ms + 1, 0, 60'000));
    }

    // The only place where connections are erased while the loop runs. It must come after the
    // round's turns, since the loop holds plain pointers to them.
    void Reap() {
        for (auto it = conns.begin(); it != conns.end();) {
            if (it->second->dead) {
                LogOut(*it->second);
                heldTotal -= it->second->held;
                it = conns.erase(it);
            } else {
                ++it;
            }
        }
        stats.connections.store(conns.size());
        stats.buffered.store(heldTotal);
    }

    // Builds the functions scripts act through. They look up rooms and users in scriptZone at the
    // moment of the call, and unknown names give a log line, false or nothing rather than an
    // exception.
    ScriptActions Actions() {
        ScriptActions a;
        a.setRoomVariables = [this](const std::string& name, const Params& vars) {
            RoomState* room = FindRoom(scriptZone, name);
            if (!room) return Log("set_room_vars: no room " + name);
            wire::Frame f;
            auto* u = f.mutable_room_variables_update();
            u->set_room(name);
            for (const auto& e : vars.Entries()) {
                // Merges into the room's variables: names not mentioned keep their values, and
                // members are sent only the changed ones.
                room->config.variables.Put(e.key, e.value);
                auto* v = u->add_changed();
                v->set_name(e.key);
                rt::ToWire(e.value, *v->mutable_value());
            }
            SendToRoom(*room, f);
        };
        a.setUserVariables = [this](const std::string& name, const UserVariables& vars) {
            if (scriptZone < 0) return;
            auto& users = zones[std::size_t(scriptZone)].users;
            auto user = users.find(name);
            if (user == users.end()) return Log("set_user_vars: no user " + name);
            wire::Frame f;
            auto* u = f.mutable_user_variables_update();
            for (const auto& [k, v] : vars) {
                // Also a merge. The update lists the changed names but carries all of the user's
                // variables, and it goes to that user alone, not to the rest of the room.
                user->second.variables[k] = v;
                u->add_changed(k);
            }
            UserToWire(user->second, *u->mutable_user());
            if (Conn* c = Find(user->second.conn)) Send(*c, f);
        };
        a.broadcast = [this](const std::string& name, const std::string& cmd, const Params& params) {
            RoomState* room = FindRoom(scriptZone, name);
            if (!room) return Log("broadcast: no room " + name);
            wire::Frame f;
            auto* r = f.mutable_extension_response();
            r->set_cmd(cmd);
            r->set_room(name);
            rt::ToWire(params, *r->mutable_params());
            SendToRoom(*room, f);
        };
        a.adminMessage = [this](const std::string& text) {
            wire::Frame f;
            f.mutable_admin_message()->set_message(text);
            for (auto& [id, c] : conns) {
                // Reaches logged-in users of every zone, whichever zone the script is working in.
                if (c->zone >= 0) Send(*c, f);
            }
        };
        a.joinRoom = [this](const std::string& userName, const std::string& name) {
            RoomState* room = FindRoom(scriptZone, name);
            if (!room) return false;
            auto& users = zones[std::size_t(scriptZone)].users;
            const auto user = users.find(userName);
            Conn* c = user == users.end() ? nullptr : Find(user->second.conn);
            if (!c) return false;
            // Checked before the room's capacity, so a user already in a full room gets true, with
            // no second join frame.
            if (IsMember(*room, c->id)) return true;
            // Must come before the user is taken out of the other rooms, so a failed move leaves
            // them where they were.
            if (room->config.maxUsers > 0 && int(room->members.size()) >= room->config.maxUsers) return false;
            for (auto& r : zones[std::size_t(scriptZone)].rooms) std::erase(r.members, c->id);
            room->members.push_back(c->id);
            wire::Frame f;
            RoomToWire(*room, *f.mutable_room_join()->mutable_room());
            Send(*c, f);
            return true;
        };
        a.rooms = [this] {
            std::vector<ScriptRoom> rooms;
            if (scriptZone < 0) return rooms;
            for (const auto& r : zones[std::size_t(scriptZone)].rooms)
                rooms.push_back({r.config.name, r.config.group, &r.config.variables});
            return rooms;
        };
        a.roomUsers = [this](const std::string& name) -> std::optional<std::vector<std::string>> {
            RoomState* room = FindRoom(scriptZone, name);
            if (!room) return std::nullopt;
            std::vector<std::string> names;
            for (auto id : room->members) {
                if (Conn* c = Find(id)) names.push_back(c->user);
            }
            return names;
        };
        a.zone = [this] { return scriptZone; };
        a.setZone = [this](int zone) { scriptZone = zone; };
        return a;
    }
};

// An upper bound on what one connection's buffers may take. With 1 MiB for both frames and output,
// it is 2 * (1048576 + 65536 + 4) + 2 * 1048576 = 4325384 bytes.
std::size_t MaxConnectionBufferBytes(const ServerConfig& config) {
    // std::string grows to at most twice what it must hold.
    return 2 * (config.maxFrameBytes + kTurnBytes + 4) + 2 * config.maxQueuedOutputBytes;
}

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

// Sets everything up in the order it is needed and returns nullptr with the error filled in on the
// first failure. Zones come first because scripts may use them while loading, and the listener
// opens only once scripts and TLS are ready.
std::unique_ptr<Server> Server::Create(ServerConfig config, std::string& error) {
    auto impl = std::make_unique<Impl>();
    for (auto& z : config.zones) {
        ZoneState zone;
        zone.config = z;
        for (const auto& r : z.rooms) zone.rooms.push_back({r, {}});
        impl->zones.push_back(std::move(zone));
    }
    impl->config = std::move(config);
    if (impl->config.scripts) {
        std::string key;
        if (impl->config.signKey && !ReadKey(*impl->config.signKey, key, error)) return nullptr;
        // Timers set while the scripts load act in the first zone.
        impl->scriptZone = impl->zones.empty() ? -1 : 0;
        impl->scripts = ScriptHost::Load(*impl->config.scripts, impl->Actions(), std::move(key), error);
        impl->scriptZone = -1;
        if (!impl->scripts) return nullptr;
    }
    if (impl->config.tlsCert || impl->config.tlsKey) {
        if (!impl->config.tlsCert || !impl->config.tlsKey) {
            error = "TLS needs both a certificate and its key";
            return nullptr;
        }
        impl->tls = rt::TlsContext::ForServer(*impl->config.tlsCert, *impl->config.tlsKey, error);
        if (!impl->tls) return nullptr;
    }
    auto listener = rt::Listen(impl->config.host, impl->config.port, error);
    if (!listener) return nullptr;
    impl->listener = std::move(*listener);
    impl->wake = rt::Socket(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!impl->wake.IsOpen()) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    // Past the limit of open files accept fails and the listener stays readable: refuse before that.
    rlimit files{};
    impl->connectionCap = impl->config.maxConnections;
    // With a limit of 1024 open files the cap is at most 1024 - 64 = 960. A limit of 64 or less
    // gives 0, and every connection is refused.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        impl->connectionCap = std::min<std::size_t>(
            impl->connectionCap, files.rlim_cur > kSpareFiles ? files.rlim_cur - kSpareFiles : 0);
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int Server::Port() const {
    return rt::LocalPort(impl_->listener.Fd());
}

ServerStats Server::Stats() const {
    const auto& s = impl_->stats;
    return {s.connections.load(), s.buffered.load(), s.peak.load(),
            s.refused.load(),     s.timedOut.load(), s.peakConnection.load()};
}

void Server::Stop() {
    // Set before the wake-up, so that when poll returns because of the write, Run already sees the
    // flag. The descriptor is not read back, as the loop ends there.
    impl_->stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->wake.Fd(), &one, sizeof one);
}

void Server::Run() {
    Impl& s = *impl_;
    std::vector<pollfd> fds;
    std::vector<Conn*> order;
    while (!s.stopping.load()) {
        // The first two entries are fixed, so the connection at index i of order has its events at
        // i + 2.
        fds.assign({{s.wake.Fd(), POLLIN, 0}, {s.listener.Fd(), POLLIN, 0}});
        order.clear();
        bool waiting = false;  // whole frames wait in some reader: no time to sleep
        for (auto& [id, c] : s.conns) {
            const bool hasFrame = c->reader.HasFrame();
            // Bytes TLS decrypted already no longer show on the socket.
            waiting |= hasFrame || c->stream.HasPending();
            const bool wantsOut = !c->out.empty() || c->stream.WantsWrite();
            // Input is not asked for while a whole frame waits, as ReadTurn would not read it and
            // poll would keep reporting it.
            fds.push_back({c->stream.Fd(), short((hasFrame ? 0 : POLLIN) | (wantsOut ? POLLOUT : 0)), 0});
            order.push_back(c.get());
        }
        const int timeout = waiting ? 0 : s.NextDeadlineMs(Clock::now());
        // An interrupted poll goes on with the round: the events are still zero from the setup
        // above, so only frames and bytes already buffered are worked on.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (s.stopping.load()) break;
        const auto now = Clock::now();
        // Each connection gets one turn a round, in a fixed order.
        for (std::size_t i = 0; i < order.size(); ++i) {
            Conn& c = *order[i];
            const short ev = fds[i + 2].revents;
            if (ev & POLLOUT) s.Flush(c);
            // A TLS handshake moves on through reads, also when it waited for the socket to take output.
            if ((ev & (POLLIN | POLLHUP | POLLERR)) || c.stream.HasPending() ||
                ((ev & POLLOUT) && c.stream.WantsWrite()))
                s.ReadTurn(c);
            // Called even without events, since frames left from an earlier round cause none.
            s.HandleTurn(c, now);
        }
        if (s.scripts) {
            for (const auto& error : s.scripts->RunTimers(Clock::now())) Log(error);
        }
        for (auto& [id, c] : s.conns)
            if (!c->out.empty() && !c->dead) s.Flush(*c);
        // Accepting after the turns keeps new connections out of this round; they are first polled
        // in the next one.
        if (fds[1].revents & POLLIN) s.Accept(now);
        s.Expire(now);
        s.Reap();
    }
    // Clears zone members and users before the connections are destroyed, so no room keeps ids of
    // peers that are gone.
    for (auto& [id, c] : s.conns) s.LogOut(*c);
    s.conns.clear();
    s.listener.Close();
}

}  // namespace Corvix::rtserver

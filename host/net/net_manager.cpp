/*
 * Runs one realtime session and a bounded queue of HTTP calls, and reports the outcome of both to
 * a single script listener. An update pumps the client's events, whose handlers adjust the joined
 * room and the heartbeat state and mostly end in Deliver; the heartbeat timers are judged
 * afterwards. Connecting first tears down the former session, because the event ids, room and
 * timers kept here belong to one client. HTTP calls pass from RequestAPI through checkQueue into
 * the running or the waiting list, and FinishRequest frees a slot, starts waiting calls and
 * delivers the result.
 */
#include "host/net/net_manager.h"

#include <algorithm>

#include "host/net/api_request.h"
#include "host/startup/address.h"
#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/core/time.h"
#include "platform/realtime/scripting.h"
#include "platform/reflect/registry.h"

namespace rt = platform::realtime;
namespace reflect = platform::reflect;
using Corvix::AppConst;
using Corvix::Util;
using platform::reflect::Value;

namespace {

// Event names of the session that the client does not name itself.
constexpr std::string_view kConnectionLost = "connectionLost";
// These names reach scripts as the listener's first argument, so changing one breaks a script that
// compares against it.
constexpr std::string_view kRoomJoin = "roomJoin";
constexpr std::string_view kRoomVariablesUpdate = "roomVariablesUpdate";
constexpr std::string_view kPublicMessage = "public_message";
constexpr std::string_view kAdminBroadcast = "AdminBroadcast";
constexpr std::string_view kHeartBeatTimeOut = "hb-timeout";
constexpr std::string_view kSendError = "sendError";

// Lost-connection reasons decided here.
constexpr std::string_view kReasonConnectionFail = "connection fail";
// The same text as kHeartBeatTimeOut in another role: this one is the reason inside a
// connectionLost table, delivered after the last tolerated timeout.
constexpr std::string_view kReasonHeartBeat = "hb-timeout";
constexpr std::string_view kReasonPoorConnection = "poor connection";
constexpr std::string_view kReasonReadError = "read error";
constexpr std::string_view kReasonConnectionError = "connection error";

// Reasons for the sendError table, which carries them beside the cmd of the refused request.
constexpr std::string_view kNotConnectedReason = "Connect Invalid for SendMessage!!";
constexpr std::string_view kNoRoomReason = "No room for ExMessage";
constexpr std::string_view kNoRoomForLeave = "No room for leaveRoom";
constexpr std::string_view kNoRoomForChat = "No room for ChatMessage";

// The client's log lines start with its own prefix, so a watched text that opens the line is not the
// client speaking about its connection.
bool FoundAfterStart(std::string_view message, std::string_view text) {
    // Only the first occurrence counts: a line that opens with the text and repeats it later still
    // gives false, because find returns 0.
    const std::size_t at = message.find(text);
    return at != std::string_view::npos && at > 0;
}

// A room variable as a script value: scalars as themselves, objects and arrays in their lossless shape.
Value ToScript(const rt::ParamValue& v) {
    // The last branch passes v and not x: the remaining alternatives are converted from the whole
    // ParamValue, while a Params has a conversion of its own.
    return std::visit(
        [&](const auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                return Value(int(x));
            else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                               std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                               std::is_same_v<T, rt::Bytes>)
                return Value(x);
            else if constexpr (std::is_same_v<T, rt::Params>)
                return rt::ToValue(x);
            else
                return rt::ToValue(v);
        },
        v.data);
}

// A parameters object given by a script: the realtime client's own (Realtime.Params), or a table of the
// same shape (nil: an empty one); nothing, with a log line, for anything else.
std::optional<rt::Params> ParamsArg(std::string_view operation, const Value& value) {
    // Nil is tested first, so an argument the script left out sends empty parameters instead of
    // being refused as a bad object.
    if (value.IsNil()) return rt::Params{};
    // The parameters are copied out of the script's object, so the request does not depend on how
    // long that object lives.
    if (const auto* object = dynamic_cast<const rt::ParamsObject*>(value.AsObject())) return object->params;
    auto params = rt::ParamsFromValue(value);
    if (params) return std::move(params.Get());
    Corvix::Util::LogError("NetManager." + std::string(operation) +
                           ": bad parameters object: " + std::string(params.Error()));
    return std::nullopt;
}

// An event parameter as a script value: rooms and users by name, parameters objects in their table form.
Value EventValueToScript(const rt::EventValue& v) {
    // A null room or user pointer becomes an empty value instead of being dereferenced for its
    // name.
    return std::visit(
        [](const auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, rt::Params>)
                return rt::ToValue(x);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const rt::Room>> ||
                               std::is_same_v<T, std::shared_ptr<const rt::User>>)
                return x ? Value(x->name) : Value();
            else if constexpr (std::is_same_v<T, std::vector<std::string>>)
                return reflect::ToValue(x);
            else
                return Value(x);
        },
        v);
}

// Name-value texts given by a script as a table of named texts; nothing (logged) for another shape.
std::optional<StringPairs> PairsArg(std::string_view what, const Value& value) {
    // Resetting fields inside the loop ends it through the loop condition and then selects the
    // error path below, so one value that is not text rejects the whole table. Nil and an empty
    // table both pass and give no pairs.
    auto fields = NetManager::Fields(value);
    StringPairs pairs;
    for (std::size_t i = 0; fields && i < fields->size(); ++i) {
        const std::string* text = (*fields)[i].second.As<std::string>();
        if (!text)
            fields.reset();
        else
            pairs.emplace_back(std::move((*fields)[i].first), *text);
    }
    if (fields) return pairs;
    Corvix::Util::LogError("NetManager.RequestAPI: bad " + std::string(what) +
                           ": expected a table of named texts");
    return std::nullopt;
}

// A form section given by a script as a table of {name, data, fileName, contentType} fields (data a
// string or bytes, the others texts); nothing for another shape.
std::optional<platform::web::FormSection> SectionArg(const Value& value) {
    // None of the four fields is required: an empty table gives a section with its default
    // members.
    const auto fields = NetManager::Fields(value);
    if (!fields) return std::nullopt;
    platform::web::FormSection section;
    for (const auto& [name, v] : *fields) {
        const std::string* text = v.As<std::string>();
        // Bytes are looked for before the text check, because data is the one field that may hold
        // something other than a string. After that check text can be dereferenced; any other
        // field without text, and any unknown name, rejects the section.
        if (name == "data" && v.As<Value::Bytes>())
            section.data = *v.As<Value::Bytes>();
        else if (!text)
            return std::nullopt;
        else if (name == "data")
            section.data.assign(text->begin(), text->end());
        else if (name == "name")
            section.name = *text;
        else if (name == "fileName")
            section.fileName = *text;
        else if (name == "contentType")
            section.contentType = *text;
        else
            return std::nullopt;
    }
    return section;
}

// The file sections (a table of sections by key) and the data section of RequestAPI; nil gives
// none. False, logged, for a bad shape.
bool SectionsArg(const Value& files, const Value& data, std::optional<FileSections>& fileSections,
                 std::optional<platform::web::FormSection>& dataSection) {
    if (!files.IsNil()) {
        auto fields = NetManager::Fields(files);
        // Set before the entries are read, so an empty table gives an empty list while nil leaves
        // the optional unset, and RequestAPI passes that difference on.
        fileSections.emplace();
        for (std::size_t i = 0; fields && i < fields->size(); ++i) {
            auto section = SectionArg((*fields)[i].second);
            if (!section)
                fields.reset();
            else
                fileSections->emplace_back(std::move((*fields)[i].first), std::move(*section));
        }
        // Reached both when files is no table and when one section was refused, since the loop
        // clears fields then. fileSections may already hold the sections before the bad one; the
        // caller returns without using them.
        if (!fields) {
            Corvix::Util::LogError("NetManager.RequestAPI: bad file sections");
            return false;
        }
    }
    // The assignment runs only for a value that is not nil, so a data section left out stays unset
    // and is not taken for a bad one.
    if (!data.IsNil() && !(dataSection = SectionArg(data))) {
        Corvix::Util::LogError("NetManager.RequestAPI: bad data section");
        return false;
    }
    return true;
}

// A listener given by a script: a function, or nil for none.
void SetListener(NetManager& manager, const Value& f) {
    if (const auto* callable = f.As<reflect::Callable>()) return manager.RegisterRcvListener(*callable);
    if (f.IsNil()) return manager.RegisterRcvListener({});
    // A value of another type changes nothing: the listener registered before stays in place.
    Corvix::Util::LogError("NetManager.RegisterRcvListener: expected a function, got " +
                           reflect::Describe(f));
}

}  // namespace

namespace Corvix {

// Exposes state queries only. Sending and disconnecting go through NetManager, which keeps the
// heartbeat in step with the connection.
void SessionClient::Describe(reflect::ClassBuilder<SessionClient>& c) {
    c.Name("Corvix.SessionClient")
        .Method("IsConnected", [](const SessionClient& s) { return s.client.IsConnected(); })
        .Method("IsConnecting", [](const SessionClient& s) { return s.client.IsConnecting(); })
        .Method("CurrentZone", [](const SessionClient& s) { return s.client.CurrentZone(); });
}

}  // namespace Corvix

// Takes the vector by value so that names and values can be moved into the map, whose size is
// reserved up front.
Value NetManager::Table(std::vector<std::pair<std::string, Value>> fields) {
    Value::Map map;
    map.Reserve(fields.size());
    for (auto& [name, value] : fields) map.Set(std::move(name), std::move(value));
    return Value(std::move(map));
}

// Has three outcomes that callers must keep apart: an empty vector for nil or an empty table, the
// pairs of a keyed table, and no value for anything else, including a list with elements. Testing
// only for emptiness of the vector would miss the last one.
std::optional<std::vector<std::pair<std::string, Value>>> NetManager::Fields(const Value& table) {
    std::vector<std::pair<std::string, Value>> fields;
    if (table.IsNil()) return fields;
    if (const auto* list = table.As<Value::List>()) {
        if (list->empty()) return fields;  // an empty script table
        return std::nullopt;
    }
    const auto* map = table.As<Value::Map>();
    if (!map) return std::nullopt;
    // The pairs are copied, so PairsArg and SectionsArg can move the names out of the result
    // without touching the script's own table.
    fields.assign(map->begin(), map->end());
    return fields;
}

// Publishes this manager for static access; a manager created later takes the place of the earlier
// one.
void NetManager::OnCreate() {
    Instance = this;
}

// The order matters: events are pumped first, so a heartbeat answer that arrives in this update
// closes the wait before the timeout is judged, and only then is the next beat sent.
void NetManager::OnUpdate() {
    if (enableFixUpdate) {
        const int taken = fixUpdateCount;
        // With fix updates on, every second call does the work: counts 0, 2 and 4 go on, 1 and 3
        // return. The count advances before the test, so skipped calls move it too, and the wrap
        // from the largest int to the smallest goes from odd to even and keeps the rhythm.
        fixUpdateCount = int(unsigned(fixUpdateCount) + 1u);  // wraps instead of overflowing
        if (taken & 1) return;
    }
    // Taken before the events run, because their handlers call the script listener; afterwards it
    // can be tested without reading a member of an object that may be gone.
    const platform::Handle<NetManager> self(this);
    if (sessionClient) sessionClient->client.ProcessEvents();
    if (!self) return;  // a handler destroyed the manager
    if (waitForHeartBeat) {
        // This timer adds DeltaTime and the sending timer below adds UnscaledDeltaTime, so the two
        // can advance at different rates.
        waitForHeartBeatTimer += float(platform::Time::DeltaTime());
        if (waitForHeartBeatTimer >= HEART_BEAT_TIMEOUT_INTERVAL) HeartBeatTimeOut();
    }
    if (heartBeatEnabled) {
        heartBeatTimer += float(platform::Time::UnscaledDeltaTime());
        if (heartBeatTimer >= HEART_BEAT_INTERVAL) {
            // Each beat restarts the wait, even one still open. While both clocks run alike,
            // HEART_BEAT_TIMEOUT_INTERVAL must therefore not exceed HEART_BEAT_INTERVAL: with a
            // timeout of 5 and an interval of 10, say, the wait is judged before the next beat
            // restarts it; with 15 and 10 it would start over each time and never run out.
            RequestHeartBeat();
            heartBeatTimer = 0;
            waitForHeartBeat = true;
            waitForHeartBeatTimer = 0;
        }
    }
}

// --- delivery

void NetManager::Deliver(std::vector<Value> args) {
    // Without a listener the event is dropped; it is not kept for one registered later.
    if (!m_luaRcvListener) return;
    const reflect::Callable listener = m_luaRcvListener;  // the call may replace it
    auto result = listener(args);
    // A script error ends here as a log line, so callers go on with the state changes that follow
    // their delivery.
    if (!result) Util::LogError("NetManager listener failed: " + std::string(result.Error()));
}

// The arguments are positional: the event name, then bytes or an error table, then a constant 0,
// and last the joined room's groupId as text, present only when there is a room. A listener
// therefore gets three or four arguments.
void NetManager::DeliverGeneric(const rt::Event& event) {
    std::vector<Value> args{Value(rt::ToString(event.type))};
    if (const rt::Params* data = event.GetParams(rt::keys::kData)) {
        const rt::Bytes* m = data->GetBytes("m");
        // Data without an "m" entry still gives a byte string, an empty one, so the type of the
        // second argument tells a script which branch was taken.
        args.emplace_back(m ? *m : rt::Bytes{});
    } else {
        std::vector<std::pair<std::string, Value>> fields;
        if (event.Find(rt::keys::kErrorMessage))
            fields.emplace_back("errormsg", event.GetText(rt::keys::kErrorMessage));
        // The code goes out as text, so 28 becomes "28", and an event without one gives
        // NO_ERROR_CODE. The errorcode field is thus present in both cases, while errormsg appears
        // only when the event carries a message.
        const bool hasCode = event.Find(rt::keys::kErrorCode) != nullptr;
        fields.emplace_back("errorcode", hasCode ? std::to_string(event.GetInt(rt::keys::kErrorCode))
                                                 : std::string(NO_ERROR_CODE));
        args.push_back(Table(std::move(fields)));
    }
    args.emplace_back(0);
    if (m_lastJoinedRoom) args.emplace_back(std::to_string(m_lastJoinedRoom->groupId));
    Deliver(std::move(args));
}

// Delivers one of three shapes: the command alone when the event has no parameters; the command,
// bytes, "i", group id and "g" when "m" holds bytes; or the command, an error table and "i" when
// it does not.
void NetManager::DeliverExtension(const rt::Event& event) {
    std::vector<Value> args{Value(event.GetText(rt::keys::kCmd))};
    if (const rt::Params* params = event.GetParams(rt::keys::kParams)) {
        if (const rt::Bytes* m = params->GetBytes("m")) {
            args.emplace_back(*m);
            args.emplace_back(params->GetInt("i"));
            // A number here, and 0 without a room, so that "g" keeps its position; DeliverGeneric
            // sends the group id as text and leaves it out instead.
            args.emplace_back(m_lastJoinedRoom ? m_lastJoinedRoom->groupId : 0);
            args.emplace_back(params->GetInt("g"));
        } else {
            // Missing "m" bytes are what marks a failure. Unlike in DeliverGeneric, errorcode is a
            // number in this table.
            args.push_back(
                Table({{"errorcode", Value(params->GetInt("c"))}, {"errormsg", params->GetText("e")}}));
            args.emplace_back(params->GetInt("i"));
        }
    }
    Deliver(std::move(args));
}

// Runs the listener at once, inside the call that tried to send, so a script can see the sendError
// before its own send call returns. The uid lets it match the error to the request.
void NetManager::DeliverSendError(std::string_view cmd, std::string_view reason, int uid) {
    Deliver(
        {Value(kSendError), Table({{"cmd", Value(cmd)}, {"reason", Value(reason)}, {"uid", Value(uid)}})});
}

// --- connection

void NetManager::RegisterRcvListener(reflect::Callable luaFunction) {
    // An empty callable removes the listener, since Deliver then returns early.
    m_luaRcvListener = std::move(luaFunction);
}

// Needs sessionClient to exist. The lambda holds a bare pointer to this manager, so the returned
// id is kept for Reset to detach it.
void NetManager::Listen(rt::EventType type, void (NetManager::*handler)(const rt::Event&)) {
    m_eventListeners.push_back(sessionClient->client.AddEventListener(
        type, [this, handler](const rt::Event& e) { (this->*handler)(e); }));
}

void NetManager::ConnectedToServer(int) {
    // Ends any former session first, so the id lists start empty and no old client goes on calling
    // these handlers.
    Unload();
    Util::Log("Connect to game server " + AppConst::SocketAddress + ":" +
              std::to_string(AppConst::SocketPort));
    rt::ClientOptions options;
    // The connect time-out and the reconnection back-off follow the engine's clock, so tests drive them.
    options.clock = [] { return platform::Time::RealTimeSinceStartup(); };
    // Plain TCP only to a game server on this machine or the local network, by the rule plain HTTP
    // follows; everywhere else, and wherever a CA file is configured, the login travels over TLS.
    const std::string& address = AppConst::SocketAddress;
    // An address with a colon is an IPv6 literal and gets the brackets it would have as a URL
    // host; names and IPv4 addresses go in unchanged.
    const bool local =
        Corvix::IsLocalAddress(address.find(':') == std::string::npos ? address : "[" + address + "]");
    if (!local || !AppConst::SocketCaFile.empty()) {
        std::string error;
        options.tls = rt::TlsContext::ForClient(AppConst::SocketCaFile, error);
        // A TLS context that cannot be made stops the attempt instead of falling back to a plain
        // connection. Unload has already dropped the old client, so NetStatus gives IsConnectLost
        // and the listener receives the error text as the reason.
        if (!options.tls) {
            Util::LogError(error);
            return OnConnectionLost(error);
        }
    }
    sessionClient = std::make_unique<Corvix::SessionClient>(std::move(options));
    using E = rt::EventType;
    Listen(E::Connection, &NetManager::OnConnection);
    Listen(E::ConnectionLost, &NetManager::OnConnectionLostEvent);
    Listen(E::ConnectionResume, &NetManager::OnConnectionResume);
    Listen(E::ConnectionRetry, &NetManager::OnConnectionRetry);
    Listen(E::Login, &NetManager::OnGeneric);
    Listen(E::LoginError, &NetManager::OnLoginError);
    Listen(E::Logout, &NetManager::OnLogout);
    Listen(E::ExtensionResponse, &NetManager::OnExtensionResponse);
    Listen(E::AdminMessage, &NetManager::OnAdminMessage);
    Listen(E::UserVariablesUpdate, &NetManager::OnGeneric);
    Listen(E::RoomJoin, &NetManager::OnRoomJoin);
    Listen(E::RoomJoinError, &NetManager::OnRoomJoinError);
    Listen(E::RoomVariablesUpdate, &NetManager::OnRoomVariablesUpdate);
    Listen(E::PublicMessage, &NetManager::OnPublicMessage);
    auto& client = sessionClient->client;
    // Log lines are watched as well as events, because OnWarnMessage and OnErrorMessage derive
    // lost-connection reasons from their text. Their ids need a list of their own, as the client
    // removes them by a different call.
    m_logListeners.push_back(
        client.AddLogListener(rt::LogLevel::Info, [this](std::string_view m) { OnInfoMessage(m); }));
    m_logListeners.push_back(
        client.AddLogListener(rt::LogLevel::Warning, [this](std::string_view m) { OnWarnMessage(m); }));
    m_logListeners.push_back(
        client.AddLogListener(rt::LogLevel::Error, [this](std::string_view m) { OnErrorMessage(m); }));
    // Comes after all the listeners are attached, so that an event or log line raised during the
    // call already reaches them.
    client.Connect(AppConst::SocketAddress, AppConst::SocketPort);
}

// Keeps the client, its listeners and the joined room, unlike Unload, so events the client raises
// about the disconnect can still be delivered.
void NetManager::DisconnectedFromServer() {
    heartBeatEnabled = false;
    if (sessionClient) sessionClient->client.Disconnect();
}

// The disconnect comes before Reset because Reset destroys the client. Without a session both
// steps pass over it, so ConnectedToServer can call this the first time too.
void NetManager::Unload() {
    heartBeatEnabled = false;
    if (sessionClient) sessionClient->client.Disconnect();
    Reset();
    Util::Log("NetManager Unload");
}

void NetManager::Reset() {
    if (sessionClient) {
        // Listeners are detached before the leave and logout requests below, so nothing the client
        // raises while sending them comes back to these handlers.
        for (auto id : m_eventListeners) sessionClient->client.RemoveEventListener(id);
        for (auto id : m_logListeners) sessionClient->client.RemoveLogListener(id);
    }
    m_eventListeners.clear();
    m_logListeners.clear();
    ClearHeartBeatWait();
    // A repeated call ends here: the clearing above can be done again, but the requests below need
    // a client to go through.
    if (!sessionClient) return;
    if (m_lastJoinedRoom) {
        // The request reads the room's name, so the room is dropped only afterwards, and the
        // client only after the logout. If the client is no longer connected, both requests end as
        // sendError calls to the listener.
        RequestLeaveRoom();
        m_lastJoinedRoom.reset();
    }
    RequestLogoutOut();
    sessionClient.reset();
}

// Leaves the client object, its listeners and the joined room in place, and delivers nothing
// itself; HeartBeatTimeOut follows it with OnConnectionLost.
void NetManager::KillConnection() {
    if (sessionClient) {
        Util::Log("KillConnection");
        sessionClient->client.Kill();
    }
    heartBeatEnabled = false;
}

// The shared end of several paths: the client's own event, a failed connect, a TLS setup error, a
// watched log line and repeated heartbeat timeouts. It reports the loss but closes no client, and
// then drops the open wait so that old timeouts do not count against the next connection.
void NetManager::OnConnectionLost(const std::string& reason) {
    Deliver({Value(kConnectionLost), Table({{"reason", Value(reason)}})});
    ClearHeartBeatWait();
}

::NetStatus NetManager::NetStatus() const {
    if (!sessionClient) return ::NetStatus::IsConnectLost;
    const auto& client = sessionClient->client;
    // The states are tested from the furthest one back. A client in a zone can also be connected,
    // so asking IsConnected first would hide IsLogined.
    if (!client.CurrentZone().empty()) return ::NetStatus::IsLogined;
    if (client.IsConnected()) return ::NetStatus::IsConnected;
    if (client.IsConnecting()) return ::NetStatus::IsConnecting;
    return ::NetStatus::IsConnectLost;
}

// --- sending

bool NetManager::SendMessage(const rt::Request& request, std::string_view cmd, int uid) {
    // Testing the pointer first lets scripts send before any connection was made: they get a
    // sendError and false. When connected, the result is that of the client's Send, and a false
    // from it is not reported to the listener here.
    if (sessionClient && sessionClient->client.IsConnected()) return sessionClient->client.Send(request);
    DeliverSendError(cmd, kNotConnectedReason, uid);
    return false;
}

void NetManager::SendExMessage(const std::string& strCmd, const Params& parameters, bool inRoom) {
    // Read before the checks, so that either refusal can hand the caller's id back in its
    // sendError.
    const int uid = parameters.GetInt("i");
    // The room is checked before the connection, so a call that lacks both is reported with
    // kNoRoomReason. The check also makes the room's name below valid to read.
    if (inRoom && !m_lastJoinedRoom) return DeliverSendError(strCmd, kNoRoomReason, uid);
    SendMessage(rt::ExtensionRequest{strCmd, parameters, inRoom ? m_lastJoinedRoom->name : std::string()},
                strCmd, uid);
}

void NetManager::RequestLogin(const std::string& name, const std::string& password,
                              const Params& parameters) {
    // The zone comes from AppConst at each login and cannot be chosen by the script. With no
    // caller id for a login, a refused one reports uid 0.
    SendMessage(rt::LoginRequest{name, password, AppConst::Zone, parameters}, "login", 0);
}

void NetManager::RequestLogoutOut() {
    SendMessage(rt::LogoutRequest{}, "logout", 0);
    // Logged even when the send was refused; a logout confirmed by the client arrives separately
    // in OnLogout.
    Util::Log("Logout!");
}

void NetManager::RequestLeaveRoom() {
    // Leaving "no room" would ask the server to leave the zone-level room list; refuse it plainly.
    if (!m_lastJoinedRoom) return DeliverSendError("leaveRoom", kNoRoomForLeave, 0);
    // The joined room is not cleared by sending this; Reset does that itself after the call.
    SendMessage(rt::LeaveRoomRequest{m_lastJoinedRoom->name}, "leaveRoom", 0);
}

void NetManager::SendRoomChatMessage(const std::string& message, const Params& parameters) {
    // An empty message or a missing session is dropped without a word, while a missing room is
    // reported. The message then goes straight to the client, so the connection check and
    // sendError of SendMessage do not apply to it.
    if (message.empty() || !sessionClient) return;
    if (!m_lastJoinedRoom) return DeliverSendError("publicMessage", kNoRoomForChat, 0);
    sessionClient->client.Send(rt::PublicMessageRequest{message, parameters, m_lastJoinedRoom->name});
}

void NetManager::GetRoomVariable(const std::vector<std::string>& changedVars) {
    std::vector<std::pair<std::string, Value>> fields;
    // Names the room does not have are left out of the table. Without a room the table is empty,
    // but it is still delivered, so a script that asked gets an answer.
    if (m_lastJoinedRoom) {
        for (const auto& name : changedVars)
            if (const rt::ParamValue* v = m_lastJoinedRoom->Variable(name))
                fields.emplace_back(name, ToScript(*v));
    }
    Deliver({Value(kRoomVariablesUpdate), Table(std::move(fields))});
}

// The result is null for a missing key. Treat it as part of the event and use it only while the
// event exists, as the script binding does by converting it at once.
const rt::EventValue* NetManager::GetParam(const rt::Event& event, std::string_view key) {
    return event.Find(key);
}

bool NetManager::CallMethod(std::string_view func, const std::vector<Value>& args) {
    return Util::CallMethod("Network", func, args);
}

// --- heartbeat

void NetManager::RequestHeartBeat() {
    // Sent with no room, so it works before any room is joined. Without a connection it ends as a
    // sendError whose cmd is HEART_BEAT_CMD.
    SendExMessage(std::string(HEART_BEAT_CMD), Params{}, false);
}

// Opens a wait even when nothing is sent, so a heartbeat answer is then due within
// HEART_BEAT_TIMEOUT_INTERVAL or a timeout counts. It does not touch heartBeatEnabled, which alone
// decides whether OnUpdate sends further beats.
void NetManager::StartHeartBeat(bool send) {
    if (send) RequestHeartBeat();
    heartBeatTimer = 0;
    waitForHeartBeat = true;
    waitForHeartBeatTimer = 0;
}

void NetManager::ResetHeartBeat() {
    ClearHeartBeatWait();
}

// Leaves heartBeatEnabled and heartBeatTimer alone, so beats go on at their pace while the
// tolerance for timeouts starts afresh.
void NetManager::ClearHeartBeatWait() {
    waitForHeartBeat = false;
    waitForHeartBeatTimer = 0;
    heartBeatOutCount = 0;
}

void NetManager::HeartBeatTimeOut() {
    // The wait is closed before the listener runs, so a listener that calls StartHeartBeat opens a
    // new wait which is not wiped afterwards.
    waitForHeartBeat = false;
    waitForHeartBeatTimer = 0;
    Util::Log("this.heartBeatOutCount " + std::to_string(heartBeatOutCount));
    Deliver({Value(kHeartBeatTimeOut), Table({{"count", Value(heartBeatOutCount)}})});
    // The count is raised after delivery, so the first timeout reports 0. With
    // HEART_BEAT_OUT_TIMES at 3, say, the listener gets 0, 1 and 2, and the third timeout goes on
    // to close the connection.
    if (++heartBeatOutCount < HEART_BEAT_OUT_TIMES) return;
    heartBeatOutCount = 0;
    // Killed before the loss is reported: a listener may reconnect at once, and killing afterwards
    // would hit the new client.
    KillConnection();
    OnConnectionLost(std::string(kReasonHeartBeat));
}

// --- HTTP API calls

void NetManager::RequestAPI(std::string _url, std::string _key, std::string _postData,
                            const StringPairs& _suffixParams, StringPairs _headers, int _uid, int _priority,
                            int _retryTimes, int _timeOut, const std::optional<FileSections>& fileSectionDic,
                            const std::optional<platform::web::FormSection>& dataSection) {
    // The arguments are packed into one shared setting, because the waiting or running list and
    // the request itself hold on to it.
    checkQueue(std::make_shared<APIRequestSetting>(std::move(_url), std::move(_key), std::move(_postData),
                                                   _suffixParams, std::move(_headers), _uid, _priority,
                                                   _retryTimes, _timeOut, fileSectionDic, dataSection));
}

// A scan over a short list: checkQueue admits calls only below MAX_REQUEST_COUNT plus, at most,
// MAX_OVERHEAT_COUNT. The list form also gives GetRequestSetting its positions.
bool NetManager::IsRunning(std::string_view key) const {
    return std::any_of(RequestingDict.begin(), RequestingDict.end(),
                       [&](const auto& entry) { return entry.first == key; });
}

void NetManager::checkQueue(std::shared_ptr<APIRequestSetting> setting) {
    const std::string& key = setting->_reqKey;
    const bool waiting = std::any_of(RequestingQueue.begin(), RequestingQueue.end(),
                                     [&](const auto& s) { return s->_reqKey == key; });
    // A call whose key is already waiting or running is dropped without a log line or a delivery;
    // the listener hears only the result of the earlier one.
    if (waiting || IsRunning(key)) return;
    // A negative priority may use extra slots. With limits of 5 and 3, say, a call of priority -1
    // starts while fewer than 8 are running, and one of priority 0 or more only while fewer than 5
    // are.
    const int limit = MAX_REQUEST_COUNT + (setting->_priority < 0 ? MAX_OVERHEAT_COUNT : 0);
    if (GetRequestingCount() < limit) return _startRequest(std::move(setting));
    Util::Log("_addWaitQueue " + key);
    RequestingQueue.push_back(std::move(setting));
    // Lower numbers go first, and the stable sort keeps arrival order among equals: A with 1, B
    // with 0 and C with 1 wait as B, A, C.
    std::stable_sort(RequestingQueue.begin(), RequestingQueue.end(),
                     [](const auto& a, const auto& b) { return a->_priority < b->_priority; });
}

void NetManager::_startRequest(std::shared_ptr<APIRequestSetting> setting) {
    if (IsRunning(setting->_reqKey)) return FinishRequest(setting->_reqKey, nullptr, true);
    // Recorded before it starts: a call without attempts finishes inside Start and must not stay running.
    RequestingDict.emplace_back(setting->_reqKey, setting);
    // The pointer is moved only now, since the list entry above needed its own copy to compare
    // against in FinishRequest.
    APIRequest::Start(std::move(setting), *this);
}

void NetManager::FinishRequest(const std::string& _key, APIRequest* _req, bool _duped) {
    // Only the request's own entry: after ClearSchedule a new call may run under the same key.
    const auto running = std::find_if(RequestingDict.begin(), RequestingDict.end(), [&](const auto& entry) {
        return entry.first == _key && (!_req || entry.second == _req->Setting());
    });
    // Only a freed entry lets waiting calls start. A request whose entry ClearSchedule removed
    // frees no slot, but its result is still delivered below.
    if (running != RequestingDict.end()) {
        RequestingDict.erase(running);
        // Waiting calls get the ordinary slots only, whatever their priority. With a limit of 5, a
        // finish that leaves 6 running starts nothing; one that leaves 4 starts one call.
        while (GetRequestingCount() < MAX_REQUEST_COUNT && !RequestingQueue.empty()) {
            auto next = std::move(RequestingQueue.front());
            // Removed before it starts, because a call that finishes inside Start enters this
            // method again and changes both lists; the loop condition then reads the new counts.
            RequestingQueue.erase(RequestingQueue.begin());
            _startRequest(std::move(next));
        }
    }
    // The slot and key are already free at this point, so the listener may request the same key
    // again from inside its callback.
    if (_duped || !_req) return;
    std::vector<std::pair<std::string, Value>> result;
    // The errorcode field is present only when the request has an error text, so a script tests
    // for the field itself; content and responseCode are given either way.
    if (std::string error = _req->Error(); !error.empty()) result.emplace_back("errorcode", std::move(error));
    result.emplace_back("content", _req->text());
    result.emplace_back("responseCode", Value(std::int64_t(_req->responseCode())));
    result.emplace_back("is_http", Value(true));
    Deliver({Value(_key), Table(std::move(result)), Value(_req->UID())});
    // Comes last, because the table and the uid above are read from the request.
    _req->Dispose();
}

// Cancels no request. One that finishes later finds no entry of its own and still delivers its
// result, and since the running count is back at 0, new calls can start beside it.
void NetManager::ClearSchedule() {
    RequestingDict.clear();
    RequestingQueue.clear();
}

// Index 0 is the next call to start. An index outside the queue gives a default setting instead of
// null; m_outsideSetting owns it until the next outside index, here or in GetRequestSetting,
// replaces it.
platform::Handle<APIRequestSetting> NetManager::GetWaitSetting(int idx) {
    if (idx >= 0 && idx < GetWaitCount()) return RequestingQueue[std::size_t(idx)].get();
    m_outsideSetting = std::make_unique<APIRequestSetting>();
    return m_outsideSetting.get();
}

// Positions follow starting order and move down when an earlier call finishes, so an index holds
// only until the running list changes.
platform::Handle<APIRequestSetting> NetManager::GetRequestSetting(int idx) {
    if (idx >= 0 && idx < GetRequestingCount()) return RequestingDict[std::size_t(idx)].second.get();
    m_outsideSetting = std::make_unique<APIRequestSetting>();
    return m_outsideSetting.get();
}

// --- event handlers

void NetManager::OnConnection(const rt::Event& event) {
    // Drops a wait and count left from an earlier connection, whether this attempt succeeded or
    // not.
    ClearHeartBeatWait();
    if (event.GetBool(rt::keys::kSuccess)) {
        // Set before delivery, so a listener that turns heartBeatEnabled off has the last word.
        heartBeatEnabled = true;
        DeliverGeneric(event);
        Util::Log("Connect Success");
    } else {
        // A failed attempt reaches scripts as connectionLost with kReasonConnectionFail, not under
        // the name of the connection event.
        OnConnectionLost(std::string(kReasonConnectionFail));
        Util::Log("Connect Fail");
    }
}

void NetManager::OnConnectionLostEvent(const rt::Event& event) {
    OnConnectionLost(event.GetText(rt::keys::kReason));
}

void NetManager::OnConnectionResume(const rt::Event& event) {
    // Timeouts counted before the interruption must not add to those after it, or the resumed
    // connection would be closed too early.
    ClearHeartBeatWait();
    heartBeatEnabled = true;
    DeliverGeneric(event);
}

void NetManager::OnConnectionRetry(const rt::Event& event) {
    // An open wait would otherwise run out while the client is still reconnecting, and enough of
    // those timeouts would kill the connection it is restoring.
    ClearHeartBeatWait();
    DeliverGeneric(event);
}

void NetManager::OnGeneric(const rt::Event& event) {
    DeliverGeneric(event);
}

void NetManager::OnLoginError(const rt::Event& event) {
    DeliverGeneric(event);
    Util::LogError("Login Fail!");
}

void NetManager::OnLogout(const rt::Event& event) {
    DeliverGeneric(event);
    // Set after delivery, so unlike in OnConnection the listener cannot keep the beats running
    // from its callback.
    heartBeatEnabled = false;
    Util::Log("LoginOut Sucess!");
}

void NetManager::OnExtensionResponse(const rt::Event& event) {
    if (event.GetText(rt::keys::kCmd) == HEART_BEAT_CMD) {
        // Even a late answer clears the count, so only timeouts with no answer between them add up
        // to HEART_BEAT_OUT_TIMES. The answer is then delivered to the listener like any other
        // response.
        waitForHeartBeat = false;
        waitForHeartBeatTimer = 0;
        heartBeatOutCount = 0;
    }
    DeliverExtension(event);
}

void NetManager::OnAdminMessage(const rt::Event& event) {
    Deliver({Value(kAdminBroadcast), Table({{"content", event.GetText(rt::keys::kMessage)}})});
}

void NetManager::OnRoomJoin(const rt::Event& event) {
    // Stored before delivery, so the listener can send to the room at once. An event without a
    // room clears the former one and gives an empty roomId; otherwise roomId holds the room's
    // name, not its groupId.
    m_lastJoinedRoom = event.GetRoom(rt::keys::kRoom);
    Deliver(
        {Value(kRoomJoin), Table({{"roomId", m_lastJoinedRoom ? m_lastJoinedRoom->name : std::string()}})});
}

void NetManager::OnRoomJoinError(const rt::Event& event) {
    // Cleared before delivery, so DeliverGeneric adds no group id and room requests made from the
    // listener are refused for want of a room.
    m_lastJoinedRoom.reset();
    DeliverGeneric(event);
}

void NetManager::OnRoomVariablesUpdate(const rt::Event& event) {
    // Nothing is delivered without a joined room, since the values are looked up there and the
    // event supplies only the changed names.
    if (!m_lastJoinedRoom) return;
    std::vector<std::pair<std::string, Value>> fields;
    if (const auto* names = event.GetNames(rt::keys::kChangedVars)) {
        for (const auto& name : *names) {
            const rt::ParamValue* v = m_lastJoinedRoom->Variable(name);
            // A changed name the room holds no value for is passed on with an empty value, where
            // GetRoomVariable would leave it out.
            fields.emplace_back(name, v ? ToScript(*v) : Value());
        }
    }
    Deliver({Value(kRoomVariablesUpdate), Table(std::move(fields))});
}

void NetManager::OnPublicMessage(const rt::Event& event) {
    // Sender and data may each be missing: the texts are then empty and frame is 0, so the table
    // is built with the same five fields either way. The user's own name goes out as userid, while
    // name comes from the variable "n".
    const auto sender = event.GetUser(rt::keys::kSender);
    const rt::Params* data = event.GetParams(rt::keys::kData);
    Deliver({Value(kPublicMessage), Table({{"msg", event.GetText(rt::keys::kMessage)},
                                           {"userid", sender ? sender->name : std::string()},
                                           {"name", sender ? sender->Variable("n") : std::string()},
                                           {"icon", sender ? sender->Variable("i") : std::string()},
                                           {"frame", Value(data ? data->GetInt("frame") : 0)}})});
}

void NetManager::OnInfoMessage(std::string_view) {}

void NetManager::OnWarnMessage(std::string_view message) {
    // A warning that holds this text past its first character is treated as a lost connection with
    // kReasonPoorConnection. Every warning is logged afterwards, whether it matched or not.
    if (FoundAfterStart(message, rt::kNotConnectedText)) OnConnectionLost(std::string(kReasonPoorConnection));
    Util::LogWarning(message);
}

void NetManager::OnErrorMessage(std::string_view message) {
    if (message.empty()) return;
    // One line gives at most one reason. The read error is tested first, so a line that holds both
    // texts counts as a read error.
    if (FoundAfterStart(message, rt::kReadErrorText))
        OnConnectionLost(std::string(kReasonReadError));
    else if (FoundAfterStart(message, rt::kConnectionErrorText))
        OnConnectionLost(std::string(kReasonConnectionError));
    Util::LogError(message);
}

// --- scripts

void NetManager::Describe(reflect::ClassBuilder<NetManager>& c) {
    reflect::RegisterEnum<::NetStatus>("NetStatus", {{"IsConnected", ::NetStatus::IsConnected},
                                                     {"IsConnecting", ::NetStatus::IsConnecting},
                                                     {"IsLogined", ::NetStatus::IsLogined},
                                                     {"IsConnectLost", ::NetStatus::IsConnectLost}});
    c.Name("NetManager")
        .Base<Corvix::Manager>()
        .Property(
            "sessionClient",
            [](const NetManager& m) {
                // The handle does not own the client: Reset destroys it even while a script still
                // keeps the handle.
                return platform::Handle<Corvix::SessionClient>(m.sessionClient.get());
            },
            // Only the manager makes clients: scripts may clear the field (dropping the client) or keep it.
            [](NetManager& m, platform::Handle<Corvix::SessionClient> client) {
                // Assigning the present client changes nothing, and neither does nil when there is
                // none, so Reset below runs only for nil while a client exists.
                if (client.Get() == m.sessionClient.get()) return;
                if (client) return Util::LogError("NetManager.sessionClient: only nil can be assigned");
                // A full reset instead of just releasing the pointer, so the listeners are
                // detached and the leave and logout requests are made first.
                m.Reset();
            })
        .Field("heartBeatTimer", &NetManager::heartBeatTimer)
        .Field("heartBeatEnabled", &NetManager::heartBeatEnabled)
        .Field("heartBeatOutCount", &NetManager::heartBeatOutCount)
        .Field("waitForHeartBeat", &NetManager::waitForHeartBeat)
        .Field("waitForHeartBeatTimer", &NetManager::waitForHeartBeatTimer)
        .Field("enableFixUpdate", &NetManager::enableFixUpdate)
        .Field("fixUpdateCount", &NetManager::fixUpdateCount)
        .StaticProperty("HEART_BEAT_CMD", [] { return std::string(HEART_BEAT_CMD); })
        .Field("HEART_BEAT_OUT_TIMES", &NetManager::HEART_BEAT_OUT_TIMES)
        .Field("HEART_BEAT_INTERVAL", &NetManager::HEART_BEAT_INTERVAL)
        .Field("HEART_BEAT_TIMEOUT_INTERVAL", &NetManager::HEART_BEAT_TIMEOUT_INTERVAL)
        .Property(
            "m_luaRcvListener",
            [](const NetManager& m) { return m.m_luaRcvListener ? Value(m.m_luaRcvListener) : Value(); },
            [](NetManager& m, Value f) { SetListener(m, f); })
        .StaticField("Instance", &NetManager::Instance)
        .Property("NetStatus", &NetManager::NetStatus)
        .Method("RegisterRcvListener", [](NetManager& m, Value f) { SetListener(m, f); })
        .Method("ConnectedToServer", &NetManager::ConnectedToServer, reflect::Defaults(0))
        .Method("DisconnectedFromServer", &NetManager::DisconnectedFromServer)
        .Method("Unload", &NetManager::Unload)
        .Method("Reset", &NetManager::Reset)
        .Method(
            "RequestLogin",
            [](NetManager& m, std::string name, std::string password, Value parameters) {
                // ParamsArg has already logged the cause when it gives nothing, so the login is
                // dropped here without a sendError.
                if (auto p = ParamsArg("RequestLogin", parameters)) m.RequestLogin(name, password, *p);
            },
            reflect::Defaults(Value()))
        .Method("RequestLogoutOut", &NetManager::RequestLogoutOut)
        .Method("RequestLeaveRoom", &NetManager::RequestLeaveRoom)
        .Method(
            "SendExMessage",
            [](NetManager& m, std::string cmd, Value parameters, bool inRoom) {
                // The default covers inRoom only, so a script passes the parameters itself, though
                // nil there counts as an empty object.
                if (auto p = ParamsArg("SendExMessage", parameters)) m.SendExMessage(cmd, *p, inRoom);
            },
            reflect::Defaults(false))
        .Method(
            "SendRoomChatMessage",
            [](NetManager& m, std::string message, Value parameters) {
                if (auto p = ParamsArg("SendRoomChatMessage", parameters)) m.SendRoomChatMessage(message, *p);
            },
            reflect::Defaults(Value()))
        .Method("GetRoomVariable", &NetManager::GetRoomVariable)
        .Method(
            "SendMessage",
            [](NetManager& m, rt::RequestObject* request, std::string cmd, int uid) {
                if (request) return m.SendMessage(request->ToRequest(), cmd, uid);
                // A missing request is only logged, with no sendError to the listener; the script
                // sees the same false as for a refused send.
                Util::LogError("NetManager.SendMessage: no request to send for " + cmd);
                return false;
            },
            reflect::Defaults(0))
        .StaticMethod("GetParam",
                      [](rt::EventObject* event, std::string key) {
                          // A null event is accepted and gives the same empty value as a key the
                          // event lacks.
                          const rt::EventValue* v = event ? GetParam(event->event, key) : nullptr;
                          return v ? EventValueToScript(*v) : Value();
                      })
        .Method("OnConnectionLost", &NetManager::OnConnectionLost)
        .Method("KillConnection", &NetManager::KillConnection)
        .Method("OnInfoMessage", &NetManager::OnInfoMessage)
        .Method("OnWarnMessage", &NetManager::OnWarnMessage)
        .Method("OnErrorMessage", &NetManager::OnErrorMessage)
        .Method("RequestHeartBeat", &NetManager::RequestHeartBeat)
        .Method("StartHeartBeat", &NetManager::StartHeartBeat, reflect::Defaults(false))
        .Method("ResetHeartBeat", &NetManager::ResetHeartBeat)
        .Method("EnableHeartBeatService", &NetManager::EnableHeartBeatService)
        .Method("DisableHeartBeatService", &NetManager::DisableHeartBeatService)
        .Method("EnableFixUpdate", &NetManager::EnableFixUpdate)
        .Method("CallMethod", &NetManager::CallMethod)
        .StaticField("MAX_REQUEST_COUNT", &NetManager::MAX_REQUEST_COUNT)
        .StaticField("MAX_OVERHEAT_COUNT", &NetManager::MAX_OVERHEAT_COUNT)
        .Method(
            "RequestAPI",
            [](NetManager& m, std::string url, std::string key, std::string postData, Value params,
               Value headers, int uid, int priority, int retryTimes, int timeOut, Value files, Value data) {
                // Parameters and headers are both converted before either is tested, so one call
                // logs mistakes in both; the sections are looked at only if these two are good.
                // The defaults at the end cover the last five arguments: priority 1, retryTimes 3,
                // timeOut 10, and no files or data.
                auto query = PairsArg("parameters", params);
                auto requestHeaders = PairsArg("headers", headers);
                std::optional<FileSections> fileSections;
                std::optional<platform::web::FormSection> dataSection;
                // A bad argument ends the call before checkQueue sees it, so its key is not taken
                // and no result is delivered for it.
                if (!query || !requestHeaders || !SectionsArg(files, data, fileSections, dataSection)) return;
                m.RequestAPI(std::move(url), std::move(key), std::move(postData), *query,
                             std::move(*requestHeaders), uid, priority, retryTimes, timeOut, fileSections,
                             dataSection);
            },
            reflect::Defaults(1, 3, 10, Value(), Value()))
        .Method("GetWaitCount", &NetManager::GetWaitCount)
        .Method("GetWaitSetting", &NetManager::GetWaitSetting)
        .Method("GetRequestingCount", &NetManager::GetRequestingCount)
        .Method("GetRequestSetting", &NetManager::GetRequestSetting)
        .Method("FinishRequest", &NetManager::FinishRequest, reflect::Defaults(false))
        .Method("ClearSchedule", &NetManager::ClearSchedule);
}

#pragma once
// The network manager's game-server session: one realtime client at a time, a heartbeat that detects dead
// connections, and the delivery of every server event to one script listener.
//
// Everything runs on the main thread: the per-frame step lets the client dispatch its queued events, and
// the handlers below turn them into listener calls (event name, arguments...).
//
// The manager also queues the scripts' HTTP API calls: a few run at once, the rest wait by priority, a key
// already running or waiting is dropped, and each result reaches the same listener as (key, table, uid).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/net/api_request_setting.h"
#include "host/startup/base.h"
#include "platform/realtime/client.h"
#include "platform/reflect/fwd.h"
#include "platform/reflect/value.h"

// The session's state as scripts read it from NetManager.NetStatus.
enum class NetStatus { IsConnected = 0, IsConnecting = 1, IsLogined = 2, IsConnectLost = 3 };

namespace Corvix {

// The realtime client as scripts see it: owned by the manager (a new one per connect); scripts may test
// it and ask it a few things, and clear NetManager.sessionClient to drop it.
class SessionClient : public platform::Object {
public:
    explicit SessionClient(platform::realtime::ClientOptions options) : client(std::move(options)) {}
    static void Describe(platform::reflect::ClassBuilder<SessionClient>& c);

    platform::realtime::Client client;
};

}  // namespace Corvix

class APIRequest;

// Scripts reach it as the global class NetManager (registered as "NetworkManager").
class NetManager : public Corvix::Manager {
public:
    using Params = platform::realtime::Params;
    using Value = platform::reflect::Value;

    static void Describe(platform::reflect::ClassBuilder<NetManager>& c);

    // A script table with named fields as it reaches the listener: a map in the given order (a repeated
    // name keeps its first place and its last value). The one place that knows this form.
    static Value Table(std::vector<std::pair<std::string, Value>> fields);
    // Reads a table of that form back in its order (nil and an empty table give no fields); nothing when
    // the shape is another.
    static std::optional<std::vector<std::pair<std::string, Value>>> Fields(const Value& table);

    // The manager created last; empty once it is destroyed.
    static inline platform::Handle<NetManager> Instance;

    static constexpr std::string_view HEART_BEAT_CMD = "hb";
    // The value of the generic error code when an event carries none.
    static constexpr std::string_view NO_ERROR_CODE = "-10086";

    // --- fields, in their declared order
    std::unique_ptr<Corvix::SessionClient> sessionClient;
    float heartBeatTimer = 0;  // unscaled seconds since the last heartbeat went out
    bool heartBeatEnabled = false;
    int heartBeatOutCount = 0;  // heartbeat time-outs in a row
    bool waitForHeartBeat = false;
    float waitForHeartBeatTimer = 0;  // game seconds spent waiting for the answer
    bool enableFixUpdate = false;     // process the session every other frame only
    int fixUpdateCount = 0;
    int HEART_BEAT_OUT_TIMES = 6;
    float HEART_BEAT_INTERVAL = 15;
    float HEART_BEAT_TIMEOUT_INTERVAL = 10;
    platform::reflect::Callable m_luaRcvListener;
    std::shared_ptr<const platform::realtime::Room> m_lastJoinedRoom;

    // Stores the listener of every session event, replacing (and releasing) the previous one.
    void RegisterRcvListener(platform::reflect::Callable luaFunction);
    // Unloads any previous session, then connects a new client to AppConst's SocketAddress and
    // SocketPort, over TLS unless the address is local and no SocketCaFile is set. The outcome arrives
    // as "connection" or "connectionLost" {reason "connection fail"}; a refused certificate also logs
    // the connection error with its reason.
    void ConnectedToServer(int wstype = 0);
    // Stops the heartbeat clock and disconnects ("connectionLost" {reason "manual"} follows).
    void DisconnectedFromServer();
    // Stops the heartbeat clock, disconnects and resets; a joined room and the login are given up with
    // requests that, on the closed connection, come back as "sendError".
    void Unload();
    // Forgets the connection's listeners, the heartbeat wait and the joined room, and drops the client.
    void Reset();

    // Requests. Each answers nothing; what could not be sent is delivered as "sendError".
    void RequestLogin(const std::string& name, const std::string& password, const Params& parameters);
    void RequestLogoutOut();
    void RequestLeaveRoom();
    // An extension command to the joined room (inRoom) or the zone; "sendError" {reason "No room for
    // ExMessage"} when inRoom and no room is joined.
    void SendExMessage(const std::string& strCmd, const Params& parameters, bool inRoom = false);
    // Sends when the client is connected; otherwise "sendError" {cmd, reason, uid} and false.
    bool SendMessage(const platform::realtime::Request& request, std::string_view cmd, int uid = 0);
    // A public chat message to the joined room; an empty message sends nothing.
    void SendRoomChatMessage(const std::string& message, const Params& parameters);
    // Delivers "roomVariablesUpdate" with the joined room's values of those names that exist.
    void GetRoomVariable(const std::vector<std::string>& changedVars);
    // The event's parameter named key; nullptr when it has none.
    static const platform::realtime::EventValue* GetParam(const platform::realtime::Event& event,
                                                          std::string_view key);

    // Delivers "connectionLost" {reason} and clears the heartbeat wait (the heartbeat clock keeps going).
    void OnConnectionLost(const std::string& reason);
    // Drops the socket at once, without any event; stops the heartbeat clock.
    void KillConnection();
    // The client's log lines. Information is not acted on. A warning that names a request sent without
    // a connection reports a lost connection ("poor connection"); an error naming a socket read error or
    // a connection error reports "read error" or "connection error". Warnings and errors are logged.
    void OnInfoMessage(std::string_view message);
    void OnWarnMessage(std::string_view message);
    void OnErrorMessage(std::string_view message);

    void RequestHeartBeat();
    // Optionally sends a heartbeat, then waits for an answer from now on.
    void StartHeartBeat(bool send = false);
    void ResetHeartBeat();
    void EnableHeartBeatService() { heartBeatEnabled = true; }
    void DisableHeartBeatService() { heartBeatEnabled = false; }
    void EnableFixUpdate() { enableFixUpdate = true; }

    // Calls the script function Network.<func>(args...); false when there is none or it failed.
    bool CallMethod(std::string_view func, const std::vector<Value>& args);
    ::NetStatus NetStatus() const;

    // --- HTTP API calls
    // Running calls allowed, and extra running calls allowed when a call of negative priority arrives.
    static inline int MAX_REQUEST_COUNT = 3;
    static inline int MAX_OVERHEAT_COUNT = 2;
    // Waiting calls in ascending priority, and running calls by key (in the order they started).
    std::vector<std::shared_ptr<APIRequestSetting>> RequestingQueue;
    std::vector<std::pair<std::string, std::shared_ptr<APIRequestSetting>>> RequestingDict;

    // Builds a setting (address = _url + _key + the escaped params) and submits it: dropped silently when
    // its key is running or waiting; started when fewer than MAX_REQUEST_COUNT run (MAX_REQUEST_COUNT +
    // MAX_OVERHEAT_COUNT for a negative priority); queued by priority otherwise.
    void RequestAPI(std::string _url, std::string _key, std::string _postData,
                    const StringPairs& _suffixParams, StringPairs _headers, int _uid, int _priority = 1,
                    int _retryTimes = 3, int _timeOut = 10,
                    const std::optional<FileSections>& fileSectionDic = std::nullopt,
                    const std::optional<platform::web::FormSection>& dataSection = std::nullopt);
    // Submits a ready setting, as RequestAPI does.
    void checkQueue(std::shared_ptr<APIRequestSetting> setting);
    int GetWaitCount() const { return int(RequestingQueue.size()); }
    int GetRequestingCount() const { return int(RequestingDict.size()); }
    // The waiting (running) call at that position; outside the list a new default setting, which lives
    // until the next such answer.
    platform::Handle<APIRequestSetting> GetWaitSetting(int idx);
    platform::Handle<APIRequestSetting> GetRequestSetting(int idx);
    // Ends the running call of that key (only when it is `_req`'s call, or any with a null `_req`) and
    // refills the freed slots from the queue up to MAX_REQUEST_COUNT. Then, unless `_duped` or without a
    // `_req`, delivers (key, {errorcode (only on error), content, responseCode, is_http = true}, uid) to
    // the listener and releases the request's web request.
    void FinishRequest(const std::string& _key, APIRequest* _req, bool _duped = false);
    // Forgets every running and waiting call. Calls in flight still deliver, but free no slot.
    void ClearSchedule();

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void Deliver(std::vector<Value> args);
    void DeliverGeneric(const platform::realtime::Event& event);
    void DeliverExtension(const platform::realtime::Event& event);
    void DeliverSendError(std::string_view cmd, std::string_view reason, int uid);
    void HeartBeatTimeOut();
    void ClearHeartBeatWait();
    void Listen(platform::realtime::EventType type,
                void (NetManager::*handler)(const platform::realtime::Event&));

    void OnConnection(const platform::realtime::Event& event);
    void OnConnectionLostEvent(const platform::realtime::Event& event);
    void OnConnectionResume(const platform::realtime::Event& event);
    void OnConnectionRetry(const platform::realtime::Event& event);
    void OnGeneric(const platform::realtime::Event& event);
    void OnLoginError(const platform::realtime::Event& event);
    void OnLogout(const platform::realtime::Event& event);
    void OnExtensionResponse(const platform::realtime::Event& event);
    void OnAdminMessage(const platform::realtime::Event& event);
    void OnRoomJoin(const platform::realtime::Event& event);
    void OnRoomJoinError(const platform::realtime::Event& event);
    void OnRoomVariablesUpdate(const platform::realtime::Event& event);
    void OnPublicMessage(const platform::realtime::Event& event);

    void _startRequest(std::shared_ptr<APIRequestSetting> setting);
    bool IsRunning(std::string_view key) const;

    std::vector<platform::realtime::ListenerId> m_eventListeners;
    std::vector<platform::realtime::ListenerId> m_logListeners;
    std::unique_ptr<APIRequestSetting> m_outsideSetting;  // the answer for positions outside the lists
};

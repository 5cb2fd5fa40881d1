#pragma once
// The Lua side of the reference server: scripts register extension commands with server.on(cmd, fn), set
// timers, and act through the server.* functions (see tools/corvix-rtserver/README.md). Scripts run in a
// sandbox: the base, string, table, math and bit libraries, os.time and os.clock, and nothing that reads
// files, loads code or reaches the process.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/realtime/params.h"

struct lua_State;

namespace Corvix::rtserver {

using platform::realtime::Params;
using UserVariables = std::map<std::string, std::string, std::less<>>;

struct ScriptRoom {
    std::string name;
    int group = 0;
    const Params* variables = nullptr;
};

// What scripts can do; the server supplies these for the zone of the command being handled.
struct ScriptActions {
    std::function<void(const std::string& room, const Params& variables)> setRoomVariables;
    std::function<void(const std::string& user, const UserVariables& variables)> setUserVariables;
    std::function<void(const std::string& room, const std::string& cmd, const Params& params)> broadcast;
    std::function<void(const std::string& text)> adminMessage;
    // Moves a logged-in user into the room (out of the zone's other rooms); false when there is no such
    // user or room, or the room is full.
    std::function<bool(const std::string& user, const std::string& room)> joinRoom;
    // The zone's rooms, in configuration order.
    std::function<std::vector<ScriptRoom>()> rooms;
    // The names of the room's members; nothing when there is no such room.
    std::function<std::optional<std::vector<std::string>>(const std::string& room)> roomUsers;
    // The zone the actions above work in, and setting it (a timer runs in the zone that set it).
    std::function<int()> zone;
    std::function<void(int zone)> setZone;
};

struct ScriptRequest {
    std::string cmd;
    const Params* params = nullptr;
    std::string user;
    const UserVariables* userVariables = nullptr;
    std::optional<ScriptRoom> room;
};

class ScriptHost {
public:
    using Clock = std::chrono::steady_clock;

    // Runs every *.lua of `folder` in name order; nullptr with an error naming the file on failure.
    // `signKey` is the secret of server.sign (empty: server.sign raises).
    static std::unique_ptr<ScriptHost> Load(const std::filesystem::path& folder, ScriptActions actions,
                                            std::string signKey, std::string& error);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    bool Handles(std::string_view cmd) const;
    struct Answer {
        std::optional<Params> params;  // nothing: the handler answered nil
        std::string error;             // not empty: the handler failed (the detail is for the server log)
    };
    Answer Handle(const ScriptRequest& request);

    // When the next timer is due; nothing while none is set.
    std::optional<Clock::time_point> NextTimer() const;
    // Runs the timers due at `now`, each once, in the order they fall due; a repeating timer is set again
    // one interval on. The errors of failed timer functions, for the server log.
    std::vector<std::string> RunTimers(Clock::time_point now);

private:
    // What server.after and server.every keep.
    struct Timer {
        Clock::time_point due;
        Clock::duration interval{};  // zero: once
        int function = 0;            // reference in the registry
        int zone = 0;
    };
    struct Lua;  // the server.* functions
    friend struct Lua;

    ScriptHost() = default;
    lua_State* L_ = nullptr;
    ScriptActions actions_;
    std::string signKey_;
    std::map<int, Timer> timers_;  // by id, as scripts hold them
    int nextTimer_ = 1;
};

}  // namespace Corvix::rtserver

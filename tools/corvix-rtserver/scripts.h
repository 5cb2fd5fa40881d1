#pragma once
// The Lua side of the reference server: scripts register extension commands with server.on(cmd, fn) and
// act through the server.* functions (see tools/corvix-rtserver/README.md).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/realtime/params.h"

struct lua_State;

namespace Corvix::rtserver {

using platform::realtime::Params;
using UserVariables = std::map<std::string, std::string, std::less<>>;

// What scripts can do; the server supplies these for the zone of the command being handled.
struct ScriptActions {
    std::function<void(const std::string& room, const Params& variables)> setRoomVariables;
    std::function<void(const std::string& user, const UserVariables& variables)> setUserVariables;
    std::function<void(const std::string& room, const std::string& cmd, const Params& params)> broadcast;
    std::function<void(const std::string& text)> adminMessage;
};

struct ScriptRoom {
    std::string name;
    int group = 0;
    const Params* variables = nullptr;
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
    // Runs every *.lua of `folder` in name order; nullptr with an error naming the file on failure.
    static std::unique_ptr<ScriptHost> Load(const std::filesystem::path& folder, ScriptActions actions,
                                            std::string& error);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    bool Handles(std::string_view cmd) const;
    struct Answer {
        std::optional<Params> params;  // nothing: the handler answered nil
        std::string error;             // not empty: the handler failed (the detail is for the server log)
    };
    Answer Handle(const ScriptRequest& request);

private:
    ScriptHost() = default;
    lua_State* L_ = nullptr;
    ScriptActions actions_;
};

}  // namespace Corvix::rtserver

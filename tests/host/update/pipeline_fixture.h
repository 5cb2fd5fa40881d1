#pragma once
// The update pipeline against real parts: a content tree packed by the content builder (built-in version
// and server version), the loopback HTTP server serving the server tree, the real asset bundle manager,
// and a stand-in for the Lua manager that records every call into Lua and every script it is asked to run.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/script/lua_manager.h"
#include "host/startup/script_calls.h"
#include "host/update/game_manager.h"
#include "platform/reflect/value.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {

// Registered as "LuaManager" and installed as the script calls: answers the start sequence and bundle
// refreshes at once, runs no Lua and records every call.
class FakeLua : public LuaManager, public IScriptCalls {
public:
    struct Call {
        std::string function;  // "PGame.OnEvent", "PGame.Start", ...
        ScriptArgs args;
    };
    bool CallGlobal(std::string_view module, std::string_view function, const ScriptArgs& args) override {
        calls.push_back({std::string(module) + "." + std::string(function), args});
        if (onCall) onCall(calls.back());
        return true;
    }
    void InitStart(Action ready) override {
        ++starts;
        if (ready) ready();
    }
    void RefreshLuaBundle(Action ready, bool) override {
        ++refreshes;
        if (ready) ready();
    }
    bool DoFile(std::string_view name) override {
        scripts.emplace_back(name);
        return true;
    }
    void Close() override { ++closes; }

    // The events raised through PGame.OnEvent, in order, each with its arguments after the name.
    std::vector<Call> Events() const;
    std::vector<std::string> Functions() const;

    std::vector<Call> calls;
    // Runs inside every call, as the script would (to stop the process at an exact event, for example).
    std::function<void(const Call&)> onCall;
    std::vector<std::string> scripts;  // DoFile names
    int starts = 0, refreshes = 0, closes = 0;

protected:
    // No Lua state.
    void OnCreate() override {}
    void OnDestroy() override {}
};

// Source files of one content version: path below the source folder -> text.
using Source = std::map<std::string, std::string>;

// A small built-in version 1: two bundles (one depending on the other) and the start scripts.
inline Source BuiltInVersion() {
    return {
        {"Common/bundle.json", "{}"},
        {"Common/hello.txt", "hello"},
        {"Login/bundle.json", R"({"dependencies": ["Common"]})"},
        {"Login/title.txt", "Login one"},
        {"lua/Main.lua", "function Main() end"},
        {"lua/Logic/PGame.lua", "PGame = {}"},
    };
}

class PipelineTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Packs `builtIn` as the built-in content and `server` as the server tree (both with pack settings for
    // this application version), the server's lists signed with `signingKey` when one is given.
    void PackVersions(const Source& builtIn, const Source& server,
                      const std::optional<std::filesystem::path>& signingKey = std::nullopt);
    // Creates the managers' object with the stand-in Lua manager, the asset bundle manager and the game
    // manager (whose creation starts the pipeline).
    GameManager* StartHost();
    // Destroys the managers and forgets them (a process ending).
    void StopHost();
    // Runs frames of `step` seconds, polling the web, until `done`, or until both the frame limit and 30
    // seconds have passed.
    bool RunUntil(const std::function<bool()>& done, double step = 1.0 / 60, int limit = 3000);
    // True once an event of that name has been raised.
    bool Raised(std::string_view event) const;

    std::string HotFolder() const;
    std::string ServerMain() const { return "/res//AppCoins/1.0.0/"; }

    Corvix::test::TempDir root;
    Corvix::test::HttpServer server{root.Path() / "server"};
    FakeLua* lua = nullptr;
    GameManager* game = nullptr;
};

}  // namespace Corvix::test

#pragma once
// The Lua manager: owns the process's Lua state, the script loader and the per-frame driver of the Lua
// side; starts the scripts ("Main.lua", then Main) and offers the host's calls into Lua.
//
// Failures are logged, never thrown: a Lua error in a call comes back in the call's result (and is logged
// where the operation has no result). Main thread only. After Close no operation reaches Lua.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/lua_loader.h"
#include "host/startup/base.h"
#include "platform/lua/driver.h"
#include "platform/lua/state.h"

namespace Corvix {

// The start, refresh, file and close operations are virtual so that tests of the folders that drive the Lua
// side can stand in for it.
class LuaManager : public Manager {
public:
    using Action = std::function<void()>;
    using BundleAction = std::function<void(std::string bundleName)>;

    // The event scripts hear when a script bundle cannot be opened (with the bundle's name).
    static constexpr std::string_view kLoadAssetError = "OnLoadAssetError";
    static constexpr std::string_view kBundleList = "lua/lua_bundles.txt";
    static constexpr std::string_view kLiteBundleList = "lua/lua_bundles_lite.txt";
    // Development builds read these folders below the framework root: the game's scripts, then overrides of
    // the binding's own support scripts.
    static constexpr std::string_view kScriptFolder = "/Lua";
    static constexpr std::string_view kSupportFolder = "/LuaSupport";
    // The script the start runs, whose global Main it then calls.
    static constexpr std::string_view kMainFile = "Main.lua";

    // Start sequence: search folders, the lite script list (bundle mode), the binding's support scripts,
    // "Main.lua" and its Main, the per-frame driver, then `initOK`. A missing list, a failing support
    // script, a missing "Main.lua" (the error lists the places searched, in order), a missing Main or an
    // error in it stops the sequence: an error line, the start-failure handler hears the reason, and
    // `initOK` is not called.
    virtual void InitStart(Action initOK);
    // With `unload`, unloads every script bundle and forgets the single texts; then, in bundle mode, loads
    // the full list and calls `onRefresh` when every bundle of it is usable (a missing list: error line, no
    // call). Loose scripts need no list: `onRefresh` is called at once.
    virtual void RefreshLuaBundle(Action onRefresh, bool unload = true);
    // Loads one script bundle and calls `callback` with its file name when it is usable; a bundle that
    // cannot be opened is reported (error line and kLoadAssetError) and `callback` is not called.
    void LoadLuaBundle(std::string bundle, BundleAction callback,
                       std::string manifestName = std::string(LuaLoader::kMainManifest),
                       std::string bundlekey = {}, bool reload = false);
    // Drops one script bundle; a trailing ".qab" is ignored.
    void RemoveLuaBundle(std::string bundleName,
                         std::string manifestName = std::string(LuaLoader::kMainManifest));
    // Reads the named text assets from an asset bundle and serves each under its name as a single script
    // text (missing ones are skipped); then calls `func` (when given) with the list of loaded assets and
    // releases it. A bundle that cannot be opened is logged and `func` is not called.
    void AddSingleTexts(std::string bundle, std::vector<std::string> textnames, platform::lua::Function func,
                        std::string manifestName = std::string(LuaLoader::kMainManifest));
    // Runs a script by name; false (logged with the Lua message and traceback) when it is missing or fails.
    virtual bool DoFile(std::string_view filename);
    // Reads a schema file ("lua/" parts removed) and calls `onLoad` with its bytes as one string, then
    // releases it. A missing file is logged and `onLoad` is not called.
    void LoadPbBuffer(std::string pbFileName, platform::lua::Function onLoad);
    // Named call of a dotted path: nothing (logged) when the function does not exist or the state is closed;
    // otherwise the results, or the Lua error with its traceback for the caller to handle.
    std::optional<platform::lua::CallResult> CallFunction(std::string_view funcName,
                                                          std::span<const platform::lua::Value> args);
    // A full collection cycle of the Lua heap; nothing after Close.
    void LuaGC();
    // Destroys the per-frame driver, disposes the state and drops state, driver and loader. Idempotent.
    virtual void Close();
    // The state; nullptr after Close.
    platform::lua::State* GetLuaState() { return lua.get(); }
    // The per-frame driver; nullptr until the start sequence attached it and after Close.
    platform::lua::FrameDriver* GetLuaLooper() { return loop.Get(); }
    LuaLoader* GetLoader() { return loader.get(); }

    // Where scripts' print lines go besides the log file (the app sets stderr); empty for none.
    static void SetPrintEcho(std::function<void(std::string_view line)> echo);
    // Who hears, with a one-line reason, that the start sequence stopped (the app ends the run); empty for
    // nobody.
    static void SetStartFailed(std::function<void(std::string_view reason)> failed);
    // A development run's own folder of loose scripts, searched instead of FrameworkRoot + kScriptFolder
    // in debug mode; empty for the framework's folder. Read when the start sequence begins.
    static void SetDevelopmentScripts(std::string folder);

    // module.function through CallFunction; false when missing or failed (a Lua error is logged with its
    // traceback). The host's script calls (IScriptCalls) come here.
    bool CallGlobal(std::string_view module, std::string_view function, const ScriptArgs& args);
    // Whether Lua has a table at the dotted path ("PGame"); false while there is no open state.
    bool HasTable(std::string_view dottedPath);
    // Whether module.function is a Lua function.
    bool HasFunction(std::string_view module, std::string_view function);

    static void Describe(platform::reflect::ClassBuilder<LuaManager>& c);

protected:
    // Construction: the loader (bundle mode from the configuration), the state with its native modules,
    // the print sink and the script reader, the bound host classes, and this manager as the host of the Lua
    // routines.
    void OnCreate() override;
    void OnDestroy() override;

private:
    // The list load: every bundle of the full (or lite) list; `done` once none is pending. Nothing, or
    // why it could not start (a list file is missing).
    std::optional<std::string> LoadBundleList(bool refresh, Action done);
    platform::Routine WaitForBundles(Action done);
    void FinishStart(const Action& initOK);
    // Logs why the start stopped (with the Lua traceback, when there is one) and tells the handler.
    static void FailStart(const std::string& reason, const std::string& traceback = {});

    std::unique_ptr<platform::lua::State> lua;
    std::unique_ptr<LuaLoader> loader;
    platform::Handle<platform::lua::FrameDriver> loop;
    std::set<std::string, std::less<>> luabundlesOnload;
};

}  // namespace Corvix

/*
 * Builds the Lua state and its script loader, runs the start sequence on them, and carries later
 * calls, script reads and bundle loads between the host and Lua. OnCreate makes both objects;
 * InitStart then adds the search folders and either goes straight on to FinishStart or, in bundle
 * mode, first waits over frames for the listed bundles. LoadBundleList serves the start and the
 * refresh alike: it fills one set of pending names, the loader's callbacks empty it, and
 * WaitForBundles polls it. Close drops the state and the loader, so the operations that use them
 * test those pointers first.
 */
#include "host/script/lua_manager.h"

#include <stdexcept>
#include <utility>

#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/bundle_names.h"
#include "host/startup/util.h"
#include "platform/bundle/bundle.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/text.h"
#include "platform/reflect/registry.h"

namespace Corvix {
namespace {

using platform::lua::CallResult;
using platform::lua::Value;
using platform::lua::Values;

// The two handlers and the folder belong to the process, not to a manager, so they can be set
// before one exists and they survive Close.
std::function<void(std::string_view)> g_printEcho;
std::function<void(std::string_view)> g_startFailed;
std::string g_developmentScripts;

// The delegate constructors of the "Callback" table that scripts wrap Lua functions with: the delegate kind
// followed by the full names of its type arguments, "." turned into "_".
constexpr std::string_view kDelegateKinds[] = {
    "Action",
    "Action_HttpDownloader",
    "Predicate_int",
    "Action_int",
    "Action_string",
    "Comparison_int",
    "Func_int_int",
    "Predicate_Corvix_Uab",
    "Action_Corvix_Uab",
    "Comparison_Corvix_Uab",
    "Action_bool",
    "Func_bool",
    "Action_int_int",
    "EventHandler",
    "Action_Font",
    "Action_ObjectList",
    "Action_AssetBundle",
    "Action_SkeletonAnimation",
};

// Callers test the result first: `r` must hold a failure, since its failure text is read without a
// check.
void ReportFailure(std::string_view what, const CallResult& r) {
    platform::LogError(std::string(what) + " failed: " + r.Failure().Text());
}

}  // namespace

void LuaManager::SetPrintEcho(std::function<void(std::string_view line)> echo) {
    g_printEcho = std::move(echo);
}

void LuaManager::SetStartFailed(std::function<void(std::string_view reason)> failed) {
    g_startFailed = std::move(failed);
}

void LuaManager::SetDevelopmentScripts(std::string folder) {
    g_developmentScripts = std::move(folder);
}

// The traceback goes only into the log, on the lines below the reason; the handler receives the
// reason alone.
void LuaManager::FailStart(const std::string& reason, const std::string& traceback) {
    platform::LogError("the Lua start stops: " + reason + (traceback.empty() ? "" : "\n" + traceback));
    if (g_startFailed) g_startFailed(reason);
}

void LuaManager::OnCreate() {
    loader = std::make_unique<LuaLoader>(AppConst::LuaBundleMode());
    lua = std::make_unique<platform::lua::State>();
    // The sink reads g_printEcho for each line instead of copying it, so an echo set after the
    // state was created still takes effect.
    lua->SetPrintSink([](std::string_view line) {
        LogWriter::LuaPrint(line);
        if (g_printEcho) g_printEcho(line);
    });
    lua->SetScriptReader(
        [](std::string_view name) -> std::optional<std::string> {
            // The current loader is looked up at each read, not captured, so the state holds no
            // pointer to a loader that may be gone. Without a loader the script simply counts as
            // not found.
            LuaLoader* current = LuaLoader::Current();
            return current ? current->ReadFile(name) : std::nullopt;
        },
        [](std::string_view name) {
            LuaLoader* current = LuaLoader::Current();
            return current ? current->PlacesTried(name) : std::string("nowhere, no script loader exists");
        });
    lua->BindClasses(kDelegateKinds);
    lua->SetRoutineHost(platform::Handle<platform::Component>(this));
}

void LuaManager::OnDestroy() {
    Close();
}

void LuaManager::InitStart(Action initOK) {
    // OnCreate sets both pointers and Close clears both, so a start is possible only between the
    // two.
    if (!lua || !loader) {
        platform::LogError("LuaManager.InitStart after Close");
        return;
    }
    if (AppConst::DebugMode()) {
        // A development folder is used exactly as given, while the default is put together: with a
        // framework root of "R" the scripts come from "R/Lua".
        loader->AddSearchPath(g_developmentScripts.empty()
                                  ? AppConst::FrameworkRoot() + std::string(kScriptFolder)
                                  : g_developmentScripts);
        loader->AddSearchPath(AppConst::FrameworkRoot() + std::string(kSupportFolder));
    } else {
        // No separator is inserted here, so the path is right only if DataPath ends with one.
        loader->AddSearchPath(Util::DataPath() + "lua");
    }
    // With loose scripts the whole sequence runs inside this call, so `initOK` can be called
    // before InitStart returns.
    if (!loader->BeZip()) return FinishStart(initOK);
    // A returned reason means that no wait was started. `initOK` has been moved into the discarded
    // callback by then, which fits the rule that a stopped start does not call it.
    if (auto missing = LoadBundleList(false, [this, initOK = std::move(initOK)] { FinishStart(initOK); }))
        FailStart(*missing);
}

void LuaManager::FinishStart(const Action& initOK) {
    // In bundle mode frames can pass before this runs, and a Close in between leaves no state.
    // That ends the start quietly and is not reported as a failure.
    if (!lua) return;
    if (!lua->Start()) return FailStart("a support script of the Lua binding failed");
    if (const CallResult r = lua->DoFile(kMainFile); !r) {
        return FailStart(r.Failure().message, r.Failure().traceback);
    }
    // The function reference is released right after the call, before the result is examined, so
    // the failure path needs no release of its own.
    platform::lua::Function main = lua->GetFunction("Main");
    if (!main) return FailStart(std::string(kMainFile) + " defines no function Main");
    const CallResult r = main.Call();
    main.Release();
    if (!r) return FailStart("Main failed: " + r.Failure().message, r.Failure().traceback);
    // The driver is attached only after Main has succeeded, so it does not step a half-started
    // script side. It is in place before `initOK`, which can therefore already use GetLuaLooper.
    loop = Owner()->AddComponent<platform::lua::FrameDriver>();
    loop->Attach(*lua);
    if (initOK) initOK();
}

std::optional<std::string> LuaManager::LoadBundleList(bool refresh, Action done) {
    bool local = false;
    const std::string fullList = Util::GetFinalPath(kBundleList, false, local);
    // A refresh reads the full list itself, so both names are then the same file; the start reads
    // the lite list.
    const std::string listFile = refresh ? fullList : Util::GetFinalPath(kLiteBundleList, false, local);
    // The full list must exist even when the lite one is used: both come with every content build.
    if (!Util::FileExists(fullList) || !Util::FileExists(listFile)) {
        // The full list is named first when it is missing; the lite one is named only when the
        // full list is there.
        return "the script bundle list " + (Util::FileExists(fullList) ? listFile : fullList) +
               " is missing: the script bundles are not loaded";
    }
    const std::vector<std::string> lines = Util::GetFileLines(listFile);
    // Names left over from an earlier load would keep the new wait from ending.
    luabundlesOnload.clear();
    // The name is erased as the loader reports it, so the report has to be spelled exactly like
    // the line inserted below, or the wait does not end.
    const auto loaded = [this](const std::string& name) { luabundlesOnload.erase(name); };
    // A bundle that cannot be opened never reports loaded; it is dropped from the wait so the load ends.
    const auto failed = [this](const std::string& name, const std::string&) {
        luabundlesOnload.erase(name);
        OnMessage(kLoadAssetError, name);
    };
    // The first line is skipped and not treated as a bundle: a file with the lines A, B, C loads B
    // and C. A list with fewer than two lines loads nothing, and the wait finds the set empty at
    // once.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        // The name must be in the set before AddBundle runs. Should the loader report within that
        // call, a later insert would put back a name that nobody erases again.
        luabundlesOnload.insert(lines[i]);
        loader->AddBundle(lines[i], loaded, LuaLoader::kMainManifest, {}, false, failed);
    }
    StartRoutine(WaitForBundles(std::move(done)));
    return std::nullopt;
}

// Checks the set once a frame. `done` is taken by value so that the coroutine owns it across its
// suspensions. An empty set means that nothing is pending, not that everything loaded, because
// failed bundles are erased as well.
platform::Routine LuaManager::WaitForBundles(Action done) {
    while (!luabundlesOnload.empty()) co_await platform::NextFrame{};
    if (done) done();
}

void LuaManager::RefreshLuaBundle(Action onRefresh, bool unload) {
    if (!loader) return;
    // Unloading comes before the list load; the other way round it would drop the bundles just
    // requested.
    if (unload) loader->UnloadAll();
    // Loose scripts need no bundles: the refresh is done at once, as the start's list load is.
    if (!loader->BeZip()) {
        if (onRefresh) onRefresh();
        return;
    }
    // Unlike at the start, a missing list is only logged here and the start-failure handler is not
    // told: the scripts already running go on.
    if (auto missing = LoadBundleList(true, std::move(onRefresh))) platform::LogError(*missing);
}

void LuaManager::LoadLuaBundle(std::string bundle, BundleAction callback, std::string manifestName,
                               std::string bundlekey, bool reload) {
    if (!loader) return;
    // This load stays out of luabundlesOnload, so it neither delays a list load nor is waited for
    // by one. The callback is wrapped because calling an empty std::function would throw.
    loader->AddBundle(
        bundle,
        [callback = std::move(callback)](const std::string& name) {
            if (callback) callback(name);
        },
        manifestName, bundlekey, reload,
        [this](const std::string& name, const std::string&) { OnMessage(kLoadAssetError, name); });
}

void LuaManager::RemoveLuaBundle(std::string bundleName, std::string manifestName) {
    if (loader) loader->RemoveLuaBundle(bundleName, manifestName);
}

void LuaManager::AddSingleTexts(std::string bundle, std::vector<std::string> textnames,
                                platform::lua::Function func, std::string manifestName) {
    (void)manifestName;  // the bundle is read here directly, outside the asset bundle manager's counts
    if (!loader) return;
    // Named as the asset bundle manager names bundles: "Texts" is the file "texts.qab".
    const std::optional<BundleName> name = GetRealBundleName(bundle, false);
    const std::string file = name ? name->directory + name->file : std::string();
    bool local = false;
    const std::string path =
        name && !name->file.empty() ? Util::GetFinalPath(file, false, local) : std::string();
    std::string error;
    // A name that cannot be resolved, or one without a file part, gives an empty path. It then
    // takes the same exit as a bundle that fails to open, only without an error detail.
    auto opened = path.empty() ? platform::Handle<platform::bundle::AssetBundle>()
                               : platform::bundle::AssetBundle::OpenFromFile(path, &error);
    if (!opened) {
        platform::LogError("AddSingleTexts: bundle " + bundle + " cannot be opened" +
                           (error.empty() ? std::string() : ": " + error));
        return;
    }
    std::vector<platform::Handle<platform::bundle::TextAsset>> assets;
    for (const std::string& name : textnames) {
        auto text = opened->Load<platform::bundle::TextAsset>(name, platform::bundle::AssetType::TextAsset);
        if (!text) continue;
        loader->AddSingleText(name, *text);
        assets.push_back(text);
    }
    if (func) {
        // The list keeps the order of `textnames` without gaps: asking for a, b and c with b
        // missing passes a and c. With nothing found the function still runs, on an empty list.
        // The call comes before the unload below, while the assets are still loaded.
        Values list;
        for (const auto& a : assets) list.emplace_back(platform::reflect::ToValue(a));
        const CallResult r = func.Call(Value(std::move(list)));
        if (!r) ReportFailure("AddSingleTexts callback", r);
        func.Release();
    }
    // The texts live on as copies; the bundle was opened for this one read.
    opened->Unload(true);
}

bool LuaManager::DoFile(std::string_view filename) {
    if (!lua) {
        platform::LogError("LuaManager.DoFile " + std::string(filename) + " after Close");
        return false;
    }
    const CallResult r = lua->DoFile(filename);
    if (!r) ReportFailure("Lua file " + std::string(filename), r);
    return r.Ok();
}

void LuaManager::LoadPbBuffer(std::string pbFileName, platform::lua::Function onLoad) {
    // Scripts may pass the path with or without the prefix: "lua/pb/a.pb" is read as "pb/a.pb".
    platform::EraseAll(pbFileName, "lua/");
    std::optional<std::string> bytes = loader ? loader->ReadFile(pbFileName) : std::nullopt;
    if (!bytes) {
        platform::LogError("LoadPbBuffer: cannot read " + pbFileName + " through the script loader");
        return;
    }
    // Without a function the file is still read, so an unreadable one is logged even then.
    if (!onLoad) return;
    const CallResult r = onLoad.Call(*bytes);
    if (!r) ReportFailure("LoadPbBuffer callback for " + pbFileName, r);
    onLoad.Release();
}

std::optional<CallResult> LuaManager::CallFunction(std::string_view funcName, std::span<const Value> args) {
    if (!lua) {
        platform::LogWarning("Lua function " + std::string(funcName) + " called after Close");
        return std::nullopt;
    }
    return lua->CallFunction(funcName, args);
}

bool LuaManager::CallGlobal(std::string_view module, std::string_view function, const ScriptArgs& args) {
    const std::string name = std::string(module) + "." + std::string(function);
    const std::optional<CallResult> r = CallFunction(name, args);
    // An empty optional is not logged here, because CallFunction has already dealt with that case;
    // only a Lua error is left to report.
    if (r && !*r) ReportFailure("Lua " + name, *r);
    return r && *r;
}

void LuaManager::LuaGC() {
    if (lua) lua->FullGC();
}

void LuaManager::Close() {
    // The driver lets go of the state before the state closes, so no frame step can reach a closed
    // one. The loader goes last, so a script read made while the state closes can still be served.
    // Each step tolerates a missing object, which makes a second Close harmless.
    if (auto* driver = loop.Get()) {
        driver->Detach();
        platform::Destroy(driver);
    }
    loop.Reset();
    if (lua) lua->Close();
    lua.reset();
    loader.reset();
}

bool LuaManager::HasTable(std::string_view dottedPath) {
    return lua && lua->IsOpen() && lua->GetTable(dottedPath).IsValid();
}

bool LuaManager::HasFunction(std::string_view module, std::string_view function) {
    return lua && lua->IsOpen() && lua->GetTable(module).GetFunction(function).IsValid();
}

void LuaManager::Describe(platform::reflect::ClassBuilder<LuaManager>& c) {
    using platform::reflect::Defaults;
    // Default arguments are not part of a member function pointer, so the defaults from the header
    // are repeated for Lua here and must be changed together with them.
    const std::string main(LuaLoader::kMainManifest);
    c.Name("Corvix.LuaManager")
        .Base<Manager>()
        .Method("InitStart", &LuaManager::InitStart)
        .Method("RefreshLuaBundle", &LuaManager::RefreshLuaBundle, Defaults(true))
        .Method("LoadLuaBundle", &LuaManager::LoadLuaBundle, Defaults(main, std::string(), false))
        .Method("RemoveLuaBundle", &LuaManager::RemoveLuaBundle, Defaults(main))
        .Method("AddSingleTexts", &LuaManager::AddSingleTexts, Defaults(main))
        .Method("DoFile", [](LuaManager& m, const std::string& name) { return m.DoFile(name); })
        .Method("LoadPbBuffer", &LuaManager::LoadPbBuffer)
        // From Lua a failed call is raised again as a Lua error, so the script that made it sees it.
        .Method(
            "CallFunction",
            [](LuaManager& m, const std::string& name, const Values& args) -> std::optional<Values> {
                std::optional<CallResult> r = m.CallFunction(name, args);
                // No result at all stays distinct from an empty list of results, which is what a
                // successful call without return values gives.
                if (!r) return std::nullopt;
                if (!*r) throw std::runtime_error(r->Failure().Text());
                return r->Results();
            },
            Defaults(Values()))
        .Method("LuaGC", &LuaManager::LuaGC)
        .Method("Close", &LuaManager::Close)
        .Method("GetLuaState", &LuaManager::GetLuaState)
        .Method("GetLuaLooper", &LuaManager::GetLuaLooper);
}

}  // namespace Corvix

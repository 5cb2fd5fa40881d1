#include "host/script/lua_manager.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/bundle_names.h"
#include "host/startup/util.h"
#include "platform/bundle/bundle.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace Corvix {
namespace {

using platform::lua::CallResult;
using platform::lua::Value;
using platform::lua::Values;

std::function<void(std::string_view)> g_printEcho;

void ReportFailure(std::string_view what, const CallResult& r) {
    platform::LogError(std::string(what) + " failed: " + r.Failure().Text());
}

void EraseAll(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

}  // namespace

void LuaManager::SetPrintEcho(std::function<void(std::string_view line)> echo) {
    g_printEcho = std::move(echo);
}

void LuaManager::OnCreate() {
    loader = std::make_unique<LuaLoader>(AppConst::LuaBundleMode());
    lua = std::make_unique<platform::lua::State>();
    lua->SetPrintSink([](std::string_view line) {
        LogWriter::LuaPrint(line);
        if (g_printEcho) g_printEcho(line);
    });
    lua->SetScriptReader([](std::string_view name) -> std::optional<std::string> {
        LuaLoader* current = LuaLoader::Current();
        return current ? current->ReadFile(name) : std::nullopt;
    });
    lua->BindClasses();
    lua->SetRoutineHost(platform::Handle<platform::Component>(this));
}

void LuaManager::OnDestroy() {
    Close();
}

void LuaManager::InitStart(Action initOK) {
    if (!lua || !loader) {
        platform::LogError("LuaManager.InitStart after Close");
        return;
    }
    if (AppConst::DebugMode()) {
        loader->AddSearchPath(AppConst::FrameworkRoot() + std::string(kScriptFolder));
        loader->AddSearchPath(AppConst::FrameworkRoot() + std::string(kSupportFolder));
    } else {
        loader->AddSearchPath(Util::DataPath() + "lua");
    }
    if (!loader->BeZip()) return FinishStart(initOK);
    LoadBundleList(false, [this, initOK = std::move(initOK)] { FinishStart(initOK); });
}

void LuaManager::FinishStart(const Action& initOK) {
    if (!lua || !lua->Start()) return;
    if (!DoFile("Main.lua")) return;
    platform::lua::Function main = lua->GetFunction("Main");
    if (!main) {
        platform::LogError("the Lua start stops: Main.lua defines no function Main");
        return;
    }
    const CallResult r = main.Call();
    main.Release();
    if (!r) return ReportFailure("Lua Main", r);
    loop = Owner()->AddComponent<platform::lua::FrameDriver>();
    loop->Attach(*lua);
    if (initOK) initOK();
}

bool LuaManager::LoadBundleList(bool refresh, Action done) {
    bool local = false;
    const std::string fullList = Util::GetFinalPath(kBundleList, false, local);
    const std::string listFile = refresh ? fullList : Util::GetFinalPath(kLiteBundleList, false, local);
    // The full list must exist even when the lite one is used: both come with every content build.
    if (!Util::FileExists(fullList) || !Util::FileExists(listFile)) {
        platform::LogError("the script bundle list " + (Util::FileExists(fullList) ? listFile : fullList) +
                           " is missing: the script bundles are not loaded");
        return false;
    }
    const std::vector<std::string> lines = Util::GetFileLines(listFile);
    luabundlesOnload.clear();
    const auto loaded = [this](const std::string& name) { luabundlesOnload.erase(name); };
    // A bundle that cannot be opened never reports loaded; it is dropped from the wait so the load ends.
    const auto failed = [this](const std::string& name, const std::string&) {
        luabundlesOnload.erase(name);
        OnMessage(kLoadAssetError, name);
    };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        luabundlesOnload.insert(lines[i]);
        loader->AddBundle(lines[i], loaded, LuaLoader::kMainManifest, {}, false, failed);
    }
    StartRoutine(WaitForBundles(std::move(done)));
    return true;
}

platform::Routine LuaManager::WaitForBundles(Action done) {
    while (!luabundlesOnload.empty()) co_await platform::NextFrame{};
    if (done) done();
}

void LuaManager::RefreshLuaBundle(Action onRefresh, bool unload) {
    if (!loader) return;
    if (unload) loader->UnloadAll();
    LoadBundleList(true, std::move(onRefresh));
}

void LuaManager::LoadLuaBundle(std::string bundle, BundleAction callback, std::string manifestName,
                               std::string bundlekey, bool reload) {
    if (!loader) return;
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
    EraseAll(pbFileName, "lua/");
    std::optional<std::string> bytes = loader ? loader->ReadFile(pbFileName) : std::nullopt;
    if (!bytes) {
        platform::LogError("LoadPbBuffer: cannot read " + pbFileName + " through the script loader");
        return;
    }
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
    if (r && !*r) ReportFailure("Lua " + name, *r);
    return r && *r;
}

void LuaManager::LuaGC() {
    if (lua) lua->FullGC();
}

void LuaManager::Close() {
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

void LuaManager::OnEventWhenReady(std::string event, Values args) {
    args.insert(args.begin(), Value(std::move(event)));
    platform::lua::CallWhenReady(
        [] {
            auto* manager = AppFacade::Instance()->GetManager<LuaManager>(ManagerName::Lua);
            return manager ? manager->GetLuaState() : nullptr;
        },
        "PGame", "OnEvent", std::move(args));
}

void LuaManager::Describe(platform::reflect::ClassBuilder<LuaManager>& c) {
    using platform::reflect::Defaults;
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

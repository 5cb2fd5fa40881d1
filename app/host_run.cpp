#include "app/host_run.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "app/compose.h"
#include "host/bridges/push_notificator.h"
#include "host/devtest/devtest.h"
#include "host/script/lua_manager.h"
#include "host/startup/app_const.h"
#include "host/startup/event_processor.h"
#include "host/startup/facade.h"
#include "host/startup/main.h"
#include "host/startup/noti_const.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/lua/state.h"
#include "platform/render/render.h"
#include "platform/services/services.h"
#include "platform/ui/event_system.h"

namespace Corvix::app {
namespace {

constexpr const char* kKeyValueFile = "corvix-prefs.sqlite";
// A window is never redrawn faster than this when the game sets no frame rate.
constexpr int kWindowFrameRate = 60;
// Beside the application data: how the offline stand-ins of the outside services answer.
constexpr const char* kDesktopServicesFile = "services.json";

// A script still running this long after a stop signal is taken to never return and is interrupted; the
// process then has the rest of the grace period before the signal's own action ends it.
constexpr unsigned kScriptPatienceSeconds = 1;
constexpr unsigned kShutdownGraceSeconds = 5;

volatile std::sig_atomic_t g_stopSignal = 0;

// The grace period ran out: the first signal takes its default action after all.
void OnGraceOver(int) {
    std::signal(g_stopSignal, SIG_DFL);
    std::raise(g_stopSignal);
}

// A script has not returned since the stop was asked for: stop it, so the frame loop can end.
void OnScriptPatienceOver(int) {
    platform::lua::InterruptScripts();
    std::signal(SIGALRM, OnGraceOver);
    alarm(kShutdownGraceSeconds - kScriptPatienceSeconds);
}

// The first SIGINT or SIGTERM asks for a clean shutdown at the end of the frame, which lets a running
// script finish; a script that does not return is stopped a moment later, and the next signal, or the
// grace period running out, ends the process the signal's default way.
void OnInterrupt(int signal) {
    g_stopSignal = signal;
    platform::Application::RequestQuit();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGALRM, OnScriptPatienceOver);
    alarm(kScriptPatienceSeconds);
}

// Runs frames at the target frame rate (`idleRate` when the game sets none) until a quit is requested or
// `afterFrame` answers false.
template <class AfterFrame>
void RunRealTime(platform::Engine& engine, int idleRate, AfterFrame afterFrame) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (!platform::Application::IsQuitRequested()) {
        engine.RunFrame();
        if (!afterFrame()) break;
        int fps = platform::Application::TargetFrameRate();
        if (fps <= 0) fps = idleRate;
        if (fps > 0) {
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
            const auto now = Clock::now();
            if (next > now) {
                std::this_thread::sleep_until(next);
            } else {
                next = now;  // running late: do not try to catch up with a burst of frames
            }
        }
    }
}

// Development and test runs get the development tools; release runs never see them.
bool IsDevelopmentRun(const RunOptions& options) {
    return options.debug || options.scripts.has_value() || options.testFile.has_value();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "corvix: %s\n", message.c_str());
    return 1;
}

// The renderer a run asks for (--window or --snapshot), handed to the frame loop for the life of this
// object; none for a headless run without snapshots.
class Drawing {
public:
    // False, with the reason in `error`, when the run asks for drawing that cannot be had.
    bool Start(const RunOptions& options, std::string& error) {
        if (!options.window && !options.snapshot) return true;
        platform::render::RendererOptions settings;
        settings.window = options.window;
        auto made = platform::render::Renderer::Create(settings);
        if (!made.renderer) {
            error = made.error;
            return false;
        }
        renderer_ = std::move(made.renderer);
        platform::SetFrameRenderer(renderer_.get());
        if (options.snapshot) {
            snapshot_ = *options.snapshot;
            snapshotFrame_ = options.snapshotFrame.value_or(options.frames.value_or(1));
        }
        return true;
    }
    ~Drawing() { platform::SetFrameRenderer(nullptr); }

    // After each frame: writes the snapshot once its frame is drawn. False when the run is to end (the
    // snapshot is written, or could not be).
    bool AfterFrame() {
        ++frames_;
        if (snapshot_.empty() || frames_ < snapshotFrame_) return true;
        snapshotFailed_ = !platform::render::WritePng(snapshot_, renderer_->ReadFrame());
        snapshot_.clear();
        return false;
    }
    bool SnapshotFailed() const { return snapshotFailed_; }
    bool HasWindow() const { return renderer_ && renderer_->HasWindow(); }

private:
    std::unique_ptr<platform::render::Renderer> renderer_;
    std::filesystem::path snapshot_;
    long snapshotFrame_ = 1;
    long frames_ = 0;
    bool snapshotFailed_ = false;
};

// A folder the run reads from must be there: "<folder>: no such <what>".
std::optional<std::string> CheckFolder(const std::filesystem::path& folder, std::string_view what) {
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        return folder.string() + ": no such " + std::string(what);
    }
    if (ec) return folder.string() + ": the " + std::string(what) + " cannot be read: " + ec.message();
    if (!std::filesystem::is_directory(status)) {
        return folder.string() + ": the " + std::string(what) + " is a file, not a folder";
    }
    return std::nullopt;
}

// The files and folders of a run that the profile does not hold.
struct RunFiles {
    std::filesystem::path settings;
    std::filesystem::path scripts;  // empty: no development scripts folder
};

// Every folder and file of the run as an absolute path (a relative content folder would otherwise reach the
// web requests as an address), taken from the flags, the profile and the defaults in that order; the
// folders the run reads from are checked.
std::optional<std::string> ResolvePaths(const RunOptions& options, const Defaults& defaults,
                                        platform::DeviceProfile& profile, RunFiles& files) {
    const auto absolute = [](const std::filesystem::path& path) {
        return std::filesystem::absolute(path).lexically_normal();
    };
    if (options.profile) {
        auto loaded = platform::LoadDeviceProfile(absolute(*options.profile));
        if (auto* error = std::get_if<platform::ProfileError>(&loaded)) return error->message;
        profile = std::get<platform::DeviceProfile>(loaded);
    }
    const auto pick = [&absolute](const std::optional<std::filesystem::path>& flag,
                                  std::filesystem::path& fromProfile, const std::filesystem::path& fallback) {
        if (flag) {
            fromProfile = *flag;
        } else if (fromProfile.empty()) {
            fromProfile = fallback;
        }
        fromProfile = absolute(fromProfile);
    };
    pick(options.content, profile.contentPath, defaults.content);
    pick(options.data, profile.persistentDataPath, defaults.data);
    pick(options.appData, profile.appDataPath, defaults.appData);
    files.settings = absolute(options.settings.value_or(defaults.settings));
    if (options.scripts) files.scripts = absolute(*options.scripts);
    if (auto error = CheckFolder(profile.contentPath, "content folder")) return error;
    // Without its main bundle the start would wait for ever for the manifest.
    std::error_code ec;
    if (!std::filesystem::exists(profile.contentPath / Corvix::AppConst::AssetDir, ec)) {
        return profile.contentPath.string() + ": not a content folder: it has no " +
               std::string(Corvix::AppConst::AssetDir) + " (corvix-pack builds content folders)";
    }
    if (auto error = CheckFolder(profile.appDataPath, "application data folder")) return error;
    if (!files.scripts.empty()) return CheckFolder(files.scripts, "scripts folder");
    return std::nullopt;
}

// The persistent data folder, created (and said so) when it is not there yet.
std::optional<std::string> PrepareDataFolder(const std::filesystem::path& data) {
    std::error_code ec;
    if (std::filesystem::exists(data, ec)) {
        if (!std::filesystem::is_directory(data, ec))
            return data.string() + ": the data folder is a file, not a folder";
        return std::nullopt;
    }
    std::fprintf(stderr, "corvix: creating the data folder %s\n", data.c_str());
    std::filesystem::create_directories(data, ec);
    if (ec) return data.string() + ": cannot create the data folder: " + ec.message();
    return std::nullopt;
}

}  // namespace

void BuildStartScene() {
    // The main-thread queue exists before anything can queue into it from another thread.
    Corvix::EventProcessor::Instance();
    platform::SceneObject::Create("EventSystem")->AddComponent<platform::ui::EventDispatcher>();
    platform::SceneObject::Create("Main")->AddComponent<Corvix::Main>();
    platform::SceneObject::Create(std::string(PushNotificator::kObjectName))->AddComponent<PushNotificator>();
    platform::SceneObject::Create(std::string(Corvix::ManagerName::Game));
}

int RunHost(const RunOptions& options, const Defaults& defaults) {
    platform::DeviceProfile profile;
    RunFiles files;
    if (auto error = ResolvePaths(options, defaults, profile, files)) return Fail(*error);
    const auto& data = profile.persistentDataPath;

    ComposeHost();
    if (IsDevelopmentRun(options)) ComposeDevelopmentTools();
    const auto templateFile =
        profile.contentPath / "Resources" / (std::string(Corvix::AppConst::CONST_VALUE_PATH) + ".json");
    const auto mode = options.scripts ? Corvix::ModeOverride::LooseScripts
                      : options.debug ? Corvix::ModeOverride::Debug
                                      : Corvix::ModeOverride::None;
    if (auto error = Corvix::AppConst::LoadConfiguration(templateFile, files.settings, mode))
        return Fail(*error);

    const auto servicesFile = profile.appDataPath / kDesktopServicesFile;
    if (std::filesystem::exists(servicesFile)) {
        if (auto error = platform::services::LoadDesktopServices(servicesFile)) return Fail(*error);
    }

    if (auto error = PrepareDataFolder(data)) return Fail(*error);
    platform::Application::ApplyProfile(profile);
    Drawing drawing;
    if (std::string why; !drawing.Start(options, why)) return Fail(why);
    if (!platform::KeyValueStore::Shared().Open(data / kKeyValueFile)) {
        return Fail((data / kKeyValueFile).string() + ": cannot open the key-value storage");
    }

    platform::LogHandlerId echo = 0;
    if (!options.quiet) {
        echo =
            platform::LogStream::Attach([](std::string_view text, std::string_view, platform::LogType type) {
                const auto name = platform::ToString(type);
                std::fprintf(stderr, "%.*s: %.*s\n", int(name.size()), name.data(), int(text.size()),
                             text.data());
            });
        Corvix::LuaManager::SetPrintEcho([](std::string_view line) {
            std::fprintf(stderr, "print: %.*s\n", int(line.size()), line.data());
        });
    }

    // A script start that stops ends the run: there is no game to drive. One stopped by a shutdown already
    // asked for (a stop signal) is that shutdown, not a failure.
    std::optional<std::string> startFailure;
    // A test file's run needs no game of its own: its tests drive the host without Main.lua.
    Corvix::LuaManager::SetStartFailed([&startFailure, &options](std::string_view reason) {
        if (platform::Application::IsQuitRequested() || options.testFile) return;
        startFailure = std::string(reason);
        platform::Application::RequestQuit();
    });
    Corvix::LuaManager::SetDevelopmentScripts(files.scripts.string());
    {
        platform::Engine engine(options.frames ? platform::ClockKind::Manual : platform::ClockKind::Real);
        engine.RegisterScene(0, [&options] {
            BuildStartScene();
            if (IsDevelopmentRun(options)) Corvix::devtest::AddDriver(options.testFile);
        });
        engine.RegisterScene(1, [] {});  // the additive scene the host toggles; it holds nothing here
        engine.LoadScene(0);
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        if (options.frames) {
            for (long i = 0; i < *options.frames && !platform::Application::IsQuitRequested(); ++i) {
                engine.Step(options.step);
                if (!drawing.AfterFrame()) break;
            }
        } else {
            RunRealTime(engine, drawing.HasWindow() ? kWindowFrameRate : 0,
                        [&] { return drawing.AfterFrame(); });
        }
    }  // the engine's end destroys every object: the game manager's destruction runs here
    alarm(0);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    Corvix::AppFacade::ReleaseInstance();
    Corvix::AppConst::ResetConfiguration();
    platform::services::ResetServices();
    platform::KeyValueStore::Shared().Close();
    if (echo != 0) platform::LogStream::Detach(echo);
    Corvix::LuaManager::SetPrintEcho(nullptr);
    Corvix::LuaManager::SetStartFailed(nullptr);
    Corvix::LuaManager::SetDevelopmentScripts({});
    if (startFailure) return Fail("the scripts did not start: " + *startFailure);
    return drawing.SnapshotFailed() ? Fail("the snapshot " + options.snapshot->string() + " was not written")
                                    : 0;
}

}  // namespace Corvix::app

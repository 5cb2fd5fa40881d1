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
#include "platform/services/services.h"
#include "platform/ui/event_system.h"

namespace Corvix::app {
namespace {

constexpr const char* kKeyValueFile = "corvix-prefs.sqlite";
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

void RunRealTime(platform::Engine& engine) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (!platform::Application::IsQuitRequested()) {
        engine.RunFrame();
        const int fps = platform::Application::TargetFrameRate();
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
    return options.debug || options.testFile.has_value();
}

std::optional<Corvix::devtest::TestFilePlan> TestPlan(const RunOptions& options) {
    if (!options.testFile) return std::nullopt;
    return Corvix::devtest::TestFilePlan{options.testFile->file, options.testFile->results,
                                         options.testFile->filter};
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "corvix: %s\n", message.c_str());
    return 1;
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
    if (options.profile) {
        auto loaded = platform::LoadDeviceProfile(*options.profile);
        if (auto* error = std::get_if<platform::ProfileError>(&loaded)) return Fail(error->message);
        profile = std::get<platform::DeviceProfile>(loaded);
    }
    const auto pick = [](const std::optional<std::filesystem::path>& flag, std::filesystem::path& fromProfile,
                         const std::filesystem::path& fallback) {
        if (flag) {
            fromProfile = *flag;
        } else if (fromProfile.empty()) {
            fromProfile = fallback;
        }
    };
    pick(options.content, profile.contentPath, defaults.content);
    pick(options.data, profile.persistentDataPath, defaults.data);
    pick(options.appData, profile.appDataPath, defaults.appData);
    const auto settings = options.settings.value_or(defaults.settings);
    const auto& data = profile.persistentDataPath;

    ComposeHost();
    if (IsDevelopmentRun(options)) ComposeDevelopmentTools();
    const auto templateFile =
        profile.contentPath / "Resources" / (std::string(Corvix::AppConst::CONST_VALUE_PATH) + ".json");
    if (auto error = Corvix::AppConst::LoadConfiguration(templateFile, settings, options.debug)) {
        return Fail(*error);
    }

    const auto servicesFile = profile.appDataPath / kDesktopServicesFile;
    if (std::filesystem::exists(servicesFile)) {
        if (auto error = platform::services::LoadDesktopServices(servicesFile)) return Fail(*error);
    }

    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec) return Fail(data.string() + ": cannot create the data folder: " + ec.message());
    platform::Application::ApplyProfile(profile);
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

    {
        platform::Engine engine(options.frames ? platform::ClockKind::Manual : platform::ClockKind::Real);
        engine.RegisterScene(0, [&options] {
            BuildStartScene();
            if (IsDevelopmentRun(options)) Corvix::devtest::AddDriver(TestPlan(options));
        });
        engine.RegisterScene(1, [] {});  // the additive scene the host toggles; it holds nothing here
        engine.LoadScene(0);
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        if (options.frames) {
            for (long i = 0; i < *options.frames && !platform::Application::IsQuitRequested(); ++i) {
                engine.Step(options.step);
            }
        } else {
            RunRealTime(engine);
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
    return 0;
}

}  // namespace Corvix::app

/*
 * Answers every question about the application and device from one State object, which holds the
 * applied profile and the run settings side by side. Keeping the two apart lets ApplyProfile
 * replace one and leave the other. The quit flag sits outside State and is the only atomic here,
 * so the other values need their callers on one thread.
 */
#include "platform/core/application.h"

#include <atomic>

namespace platform {

namespace {

// The initialisers double as the reset values, because Reset assigns a fresh RunSettings.
struct RunSettings {
    int targetFrameRate = -1;
    bool screenNeverSleeps = false;
};

struct State {
    DeviceProfile profile;
    RunSettings settings;
};

// Built on first use so that facts can be read from other objects' static initialisers.
State& S() {
    static State state;
    return state;
}

// Atomic so that a signal handler or another thread can ask the loop to stop.
std::atomic<bool> g_quitRequested{false};

}  // namespace

// Copies into the existing profile object. References returned earlier by the getters stay bound
// and now show the new facts, so a caller that needs an old value must copy it first.
void Application::ApplyProfile(const DeviceProfile& profile) {
    S().profile = profile;
}

void Application::Reset() {
    S().profile = DeviceProfile{};
    S().settings = RunSettings{};
    g_quitRequested = false;
}

const DeviceProfile& Application::Profile() {
    return S().profile;
}

const std::string& Application::Platform() {
    return S().profile.platform;
}
const std::string& Application::Version() {
    return S().profile.appVersion;
}
const std::string& Application::Identifier() {
    return S().profile.bundleIdentifier;
}
const std::string& Application::OsDescription() {
    return S().profile.osDescription;
}
const std::string& Application::DeviceModel() {
    return S().profile.deviceModel;
}
const std::string& Application::Processor() {
    return S().profile.processor;
}
const std::string& Application::DeviceUniqueIdentifier() {
    return S().profile.deviceUniqueIdentifier;
}
bool Application::Is64Bit() {
    return S().profile.is64Bit;
}
int Application::ScreenWidth() {
    return S().profile.screenWidth;
}
int Application::ScreenHeight() {
    return S().profile.screenHeight;
}
float Application::Dpi() {
    return S().profile.dpi;
}
float Application::Xdpi() {
    return S().profile.xdpi;
}
float Application::Ydpi() {
    return S().profile.ydpi;
}
const std::string& Application::SystemLanguage() {
    return S().profile.language;
}
const std::filesystem::path& Application::PersistentDataPath() {
    return S().profile.persistentDataPath;
}
const std::filesystem::path& Application::ContentPath() {
    return S().profile.contentPath;
}
const std::filesystem::path& Application::AppDataPath() {
    return S().profile.appDataPath;
}

Reachability Application::InternetReachability() {
    return S().profile.reachability;
}
// Written into the profile itself, so Profile shows the change, and the next ApplyProfile or Reset
// overwrites it.
void Application::SetInternetReachability(Reachability reachability) {
    S().profile.reachability = reachability;
}

int Application::TargetFrameRate() {
    return S().settings.targetFrameRate;
}
// Stored as given, without clamping; the reader has to treat 0 and below as no limit.
void Application::SetTargetFrameRate(int framesPerSecond) {
    S().settings.targetFrameRate = framesPerSecond;
}

bool Application::ScreenNeverSleeps() {
    return S().settings.screenNeverSleeps;
}
void Application::SetScreenNeverSleeps(bool neverSleep) {
    S().settings.screenNeverSleeps = neverSleep;
}

void Application::RequestQuit() {
    g_quitRequested = true;
}
bool Application::IsQuitRequested() {
    return g_quitRequested;
}

}  // namespace platform

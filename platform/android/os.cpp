/*
 * Simulates the phone's OS services from one process-wide state plus the application profile.
 * Queries and actions pass their result through Answer, which swaps in the failure text set for
 * their facility, if there is one. Successful activity starts and URL openings are logged for
 * tests to read, and Reset puts the whole state back to its defaults.
 */
#include "platform/android/os.h"

#include <algorithm>
#include <array>

#include "platform/core/application.h"

namespace platform::android {
namespace {

constexpr std::string_view kLimitedAdTrackingId = "00000000-0000-0000-0000-000000000000";
// Relies on Urls being the last enumerator; one added after it would index past the failures
// array.
constexpr std::size_t kFacilityCount = std::size_t(Facility::Urls) + 1;

struct OsState {
    std::vector<std::string> installed;
    bool notificationsEnabled = true;
    std::string advertisingId{kLimitedAdTrackingId};
    std::array<std::string, kFacilityCount> failures;
    std::vector<Intent> started;
    std::vector<std::string> opened;
};

OsState& State() {
    static OsState state;
    return state;
}

const std::string& FailureOf(Facility facility) {
    return State().failures[std::size_t(facility)];
}

// The answer `value`, or the injected failure of the facility.
template <class T>
OsAnswer<T> Answer(Facility facility, T value) {
    // An empty text means the facility works. On failure the value is default-constructed, so
    // callers must check Ok() before using it.
    if (const std::string& failure = FailureOf(facility); !failure.empty()) return {T{}, failure};
    return {std::move(value), {}};
}

}  // namespace

// Bypasses Answer, so a PackageManager failure does not affect it.
const std::string& Os::PackageName() {
    return Application::Identifier();
}

OsAnswer<std::optional<Intent>> Os::LaunchIntentFor(std::string_view package) {
    const auto& installed = State().installed;
    // Only membership counts, so installing a package twice changes nothing. The application's own
    // package matches without being in the list.
    const bool found =
        package == PackageName() || std::find(installed.begin(), installed.end(), package) != installed.end();
    return Answer(Facility::PackageManager,
                  found ? std::optional<Intent>(Intent{{}, std::string(package), {}}) : std::nullopt);
}

OsAnswer<std::string> Os::VersionName() {
    return Answer(Facility::PackageManager, Application::Version());
}

OsAnswer<bool> Os::StartActivity(Intent intent) {
    OsAnswer<bool> answer = Answer(Facility::Activities, true);
    // Only a successful start is logged, unlike bridge calls, which are recorded even when they
    // throw.
    if (answer.Ok()) State().started.push_back(std::move(intent));
    return answer;
}

OsAnswer<DisplayMetrics> Os::Display() {
    return Answer(Facility::DisplayMetrics, DisplayMetrics{Application::Xdpi(), Application::Ydpi()});
}

OsAnswer<bool> Os::AreNotificationsEnabled() {
    return Answer(Facility::Notifications, State().notificationsEnabled);
}

OsAnswer<std::string> Os::AdvertisingId() {
    return Answer(Facility::AdvertisingId, State().advertisingId);
}

OsAnswer<bool> Os::OpenUrl(std::string url) {
    OsAnswer<bool> answer = Answer(Facility::Urls, true);
    if (answer.Ok()) State().opened.push_back(std::move(url));
    return answer;
}

void Os::InstallPackage(std::string package) {
    State().installed.push_back(std::move(package));
}
void Os::SetNotificationsEnabled(bool enabled) {
    State().notificationsEnabled = enabled;
}
void Os::SetAdvertisingId(std::string id) {
    State().advertisingId = std::move(id);
}
void Os::SetFailure(Facility facility, std::string message) {
    State().failures[std::size_t(facility)] = std::move(message);
}
const std::vector<Intent>& Os::StartedActivities() {
    return State().started;
}
const std::vector<std::string>& Os::OpenedUrls() {
    return State().opened;
}
void Os::Reset() {
    // Assigning a fresh state restores the member defaults, and references from StartedActivities
    // or OpenedUrls then see empty lists.
    State() = OsState{};
}

}  // namespace platform::android

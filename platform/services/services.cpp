#include "platform/services/services.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/services/desktop.h"

namespace platform::services {
namespace {

using Json = nlohmann::json;

DesktopServicesConfig& Config() {
    static DesktopServicesConfig config;
    return config;
}

template <class S>
struct Slot {
    // Null until the first Service call, and again after a load, a reset or Install with nullptr.
    // A null pointer always goes with desktop being true.
    std::shared_ptr<S> implementation;
    bool desktop = true;  // the desktop stand-in, or nothing yet
};

template <class S>
Slot<S>& SlotOf() {
    // Each S instantiates its own function and so gets its own static slot.
    static Slot<S> slot;
    return slot;
}

// Loading and resetting reach the services through this list. One left out would keep its old
// implementation through both.
template <class F>
void ForEachSlot(F&& visit) {
    visit(SlotOf<SocialLogin>());
    visit(SlotOf<SignIn>());
    visit(SlotOf<Messaging>());
    visit(SlotOf<NotificationScheduler>());
    visit(SlotOf<AdMediation>());
    visit(SlotOf<Attribution>());
    visit(SlotOf<Analytics>());
    visit(SlotOf<CrashReports>());
    visit(SlotOf<Support>());
}

// Reads one section member by member; an unknown member or a value of the wrong type throws with its path.
class Section {
public:
    // Holds the JSON by reference, so the object must outlive the section. Parse meets this by
    // using each section within a single expression.
    Section(const Json& json, std::string name) : json_(json), name_(std::move(name)) {
        if (!json_.is_object()) throw std::runtime_error(name_ + " must be an object");
    }
    template <class T>
    Section& Read(const char* key, T& out) {
        // The key is noted before the lookup, so End accepts it whether or not the file has it. A
        // missing key leaves `out` at its default.
        known_.push_back(key);
        const auto found = json_.find(key);
        if (found == json_.end()) return *this;
        try {
            out = found->get<T>();
        } catch (const Json::exception&) {
            // Rethrown as a runtime_error because that is what LoadDesktopServices catches around
            // Parse; the message also gains the path, as in "ads.interstitial has the wrong type".
            throw std::runtime_error(name_ + "." + key + " has the wrong type");
        }
        return *this;
    }
    Section& Friends(const char* key, std::vector<std::pair<std::string, std::string>>& out) {
        known_.push_back(key);
        const auto found = json_.find(key);
        if (found == json_.end()) return *this;
        if (!found->is_array()) throw std::runtime_error(name_ + "." + key + " must be a list");
        // A list in the file replaces the earlier entries instead of adding to them, so [] leaves
        // no friends.
        out.clear();
        for (const Json& item : *found) {
            if (!item.is_object() || !item.contains("id") || !item.contains("name") ||
                !item["id"].is_string() || !item["name"].is_string())
                throw std::runtime_error(name_ + "." + key + " entries need a text id and name");
            out.emplace_back(item["id"].get<std::string>(), item["name"].get<std::string>());
        }
        return *this;
    }
    // Must come last in the chain, since it rejects every key that no earlier read has noted:
    // {"ads": {"banner": true}} fails with "unknown key ads.banner".
    void End() const {
        for (const auto& [key, value] : json_.items())
            if (std::find(known_.begin(), known_.end(), key) == known_.end())
                throw std::runtime_error("unknown key " + name_ + "." + key);
    }

private:
    const Json& json_;
    std::string name_;
    std::vector<std::string> known_;
};

DesktopServicesConfig Parse(const Json& json) {
    if (!json.is_object()) throw std::runtime_error("the top level must be an object");
    // Starts from the defaults, not from the configuration in use, so settings of a previously
    // loaded file do not carry over.
    DesktopServicesConfig c;
    for (const auto& [key, value] : json.items()) {
        if (key == "social") {
            Section(value, key)
                .Read("userId", c.social.userId)
                .Read("name", c.social.name)
                .Read("token", c.social.token)
                .Read("permissions", c.social.permissions)
                .Friends("friends", c.social.friends)
                .Read("loginCancelled", c.social.loginCancelled)
                .End();
        } else if (key == "signIn") {
            Section(value, key)
                .Read("displayName", c.signIn.displayName)
                .Read("userId", c.signIn.userId)
                .Read("idToken", c.signIn.idToken)
                .Read("cancelled", c.signIn.cancelled)
                .End();
        } else if (key == "messaging") {
            // Seeded with the default's name, so a section without "dependencies" parses back to
            // that default.
            std::string dependencies(ToString(c.messaging.dependencies));
            Section(value, key).Read("dependencies", dependencies).Read("token", c.messaging.token).End();
            const auto status = ParseDependencyStatus(dependencies);
            if (!status) throw std::runtime_error("unknown messaging.dependencies \"" + dependencies + "\"");
            c.messaging.dependencies = *status;
        } else if (key == "ads") {
            Section(value, key)
                .Read("rewardedVideo", c.ads.rewardedVideo)
                .Read("interstitial", c.ads.interstitial)
                .End();
        } else if (key == "attribution") {
            Section(value, key)
                .Read("conversionData", c.attribution.conversionData)
                .Read("inviteLinkBase", c.attribution.inviteLinkBase)
                .End();
        } else {
            throw std::runtime_error("unknown key " + key);
        }
    }
    return c;
}

}  // namespace

template <class S>
S& Service() {
    Slot<S>& slot = SlotOf<S>();
    if (!slot.implementation) {
        // The null pointer only carries the type S, which picks the matching MakeDesktop overload.
        slot.implementation = detail::MakeDesktop(Config(), static_cast<S*>(nullptr));
        slot.desktop = true;
    }
    return *slot.implementation;
}

template <class S>
void Install(std::shared_ptr<S> implementation) {
    Slot<S>& slot = SlotOf<S>();
    // Has to be set before the move below, which leaves `implementation` null.
    slot.desktop = implementation == nullptr;
    slot.implementation = std::move(implementation);
}

// The templates are defined in this source file, so other files can link only against the services
// instantiated here.
#define CORVIX_SERVICE(S)     \
    template S& Service<S>(); \
    template void Install<S>(std::shared_ptr<S>);
CORVIX_SERVICE(SocialLogin)
CORVIX_SERVICE(SignIn)
CORVIX_SERVICE(Messaging)
CORVIX_SERVICE(NotificationScheduler)
CORVIX_SERVICE(AdMediation)
CORVIX_SERVICE(Attribution)
CORVIX_SERVICE(Analytics)
CORVIX_SERVICE(CrashReports)
CORVIX_SERVICE(Support)
#undef CORVIX_SERVICE

std::optional<std::string> LoadDesktopServices(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be read";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception& e) {  // a syntax error, or a number beyond a double's range
        return file.string() + ": not JSON: " + e.what();
    }
    try {
        // Parse returns before the assignment starts, so a rejected file leaves both the
        // configuration and the slots as they were.
        Config() = Parse(json);
    } catch (const std::runtime_error& e) {
        return file.string() + ": " + e.what();
    }
    // The desktop stand-ins are built again from the new configuration on their next use.
    ForEachSlot([](auto& slot) {
        if (slot.desktop) slot.implementation = nullptr;
    });
    return std::nullopt;
}

void ResetServices() {
    Config() = DesktopServicesConfig{};
    ForEachSlot([](auto& slot) {
        // Unlike a load, this also drops installed implementations; one that a test still shares
        // lives on but no longer answers.
        slot.implementation = nullptr;
        slot.desktop = true;
    });
}

}  // namespace platform::services

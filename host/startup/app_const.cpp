/*
 * Turns the template and the settings file into one checked configuration and serves its values to
 * the host and to scripts. LoadConfiguration gathers both files into local lists and applies
 * nothing until both have passed. Class-wide values are then written at once, while instance
 * values wait in g_configuration until Instance builds the component and writes them in order. A
 * component that already exists is not touched by a later load, so loading has to come before the
 * first setting is read in a running engine. Without an engine, the getters read a plain default
 * object instead.
 */
#include "host/startup/app_const.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/startup/list_key.h"
#include "platform/bundle/template.h"
#include "platform/core/application.h"
#include "platform/core/config_file.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

namespace Corvix {
namespace {

using platform::reflect::Value;

// These two settings have no field in Describe. ReadSettings must pick them out before the field
// lookup, which would refuse them as unknown, as it does when they stand in the template.
constexpr std::string_view kTraceServerKey = "TraceServer";
constexpr std::string_view kListPublicKeyKey = "ListPublicKey";

// The checked configuration: instance values in the order they apply (template, settings, flags).
struct Configuration {
    // A field may occur more than once. Instance writes the entries from front to back, so the
    // last one wins.
    std::vector<std::pair<const platform::reflect::FieldInfo*, Value>> instanceValues;
    std::string traceServer;
    std::optional<ListKey> listKey;
};
// Empty until a load succeeds, then replaced as a whole. ListPublicKey hands out a pointer into
// it.
std::optional<Configuration> g_configuration;
// The class-wide values as compiled in, captured before a configuration first changes them.
std::vector<std::pair<const platform::reflect::FieldInfo*, Value>> g_compiledStatics;

// Goes through Register rather than a lookup by name, so the field table is there even if nothing
// has registered the class before.
const platform::reflect::ClassInfo& Class() {
    return platform::reflect::Register<AppConst>();
}

// As in the other readers here, an empty result means success and a string is the problem, ready
// to show.
std::optional<std::string> ReadFile(const std::filesystem::path& file, std::string& text) {
    if (auto problem = platform::ReadConfigFile(file, text)) return file.string() + ": " + *problem;
    return std::nullopt;
}

// Settings are flat values and lists of them; anything nested deeper is no setting (and is not walked).
constexpr int kMaxSettingDepth = 8;

// Settings whose numbers have a range beyond their type's: a port outside it cannot be dialled.
struct SettingRange {
    std::string_view name;
    std::int64_t min, max;
};
// The download limit ends at the largest int because its field is an int.
constexpr SettingRange kRanges[] = {
    {"SocketPort", 1, 65535},
    {"WSSPort", 1, 65535},
    {"DOWNLOAD_MAX_BYTES", 1, std::numeric_limits<int>::max()},
};

// Only integers are tested; any other kind passes here and is left to the type check in
// CheckSetting. SocketPort 70000 gives: setting "SocketPort" must be from 1 to 65535, not 70000.
std::optional<std::string> CheckRange(std::string_view name, const Value& value) {
    const auto* number = value.As<std::int64_t>();
    for (const SettingRange& range : kRanges) {
        if (range.name != name || number == nullptr) continue;
        if (*number < range.min || *number > range.max) {
            return "setting \"" + std::string(name) + "\" must be from " + std::to_string(range.min) +
                   " to " + std::to_string(range.max) + ", not " + std::to_string(*number);
        }
    }
    return std::nullopt;
}

// The value a setting was given, as the file spells it.
std::string Given(const std::optional<Value>& value) {
    if (!value) return "an object or reference";
    // Dumping as JSON adds the quotes and escapes line breaks, which keeps the problem on one
    // line.
    if (const auto* text = value->As<std::string>()) return nlohmann::json(*text).dump();
    if (const auto* flag = value->As<bool>()) return *flag ? "true" : "false";
    if (const auto* number = value->As<std::int64_t>()) return std::to_string(*number);
    // The JSON form is the short one: 0.5 stays 0.5, where std::to_string would give 0.500000.
    if (const auto* number = value->As<double>()) return nlohmann::json(*number).dump();
    if (value->IsNil()) return "null";
    return "a list";
}

// "needs one of Release, Debug" for enums, so the reader sees the names it may write.
std::string Needs(const platform::reflect::TypeInfo& type) {
    // FindEnum knows the names only after Describe has registered the enum; without them the
    // answer falls back to the type's own name.
    const auto* names = type.kind == platform::reflect::TypeInfo::Kind::Enum
                            ? platform::reflect::Registry::FindEnum(type.type)
                            : nullptr;
    if (names == nullptr) return type.Name();
    std::string list;
    for (const auto& [name, number] : names->values) list += (list.empty() ? "" : ", ") + name;
    return "one of " + list;
}

// Integral numbers within the range of a 64-bit integer become integers, so that integer and enum
// settings accept them.
Value NumberValue(double number) {
    // The bounds are -2^63 and 2^63. The upper one is excluded because 2^63 itself does not fit,
    // and both are tested before the cast, which is undefined for a number out of range. So 3.0
    // becomes the integer 3, 2.5 stays a double, and NaN fails the comparisons and stays a double
    // too.
    if (number >= -9.2233720368547758e18 && number < 9.2233720368547758e18 &&
        number == double(std::int64_t(number)))
        return Value(std::int64_t(number));
    return Value(number);
}

// An empty result means the JSON cannot be a setting at all. That differs from an empty Value,
// which stands for a JSON null and is still offered to the field.
std::optional<Value> FromJson(const nlohmann::ordered_json& json, int depth = 0) {
    switch (json.type()) {
        case nlohmann::json::value_t::null:
            return Value();
        case nlohmann::json::value_t::boolean:
            return Value(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(json.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            // Beyond a signed 64-bit integer it would wrap round to a negative number.
            if (json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return Value(json.get<std::int64_t>());
        case nlohmann::json::value_t::number_float:
            // A number written as 1e3 arrives here as a double and leaves as the integer 1000, so
            // an integer setting can take it.
            return NumberValue(json.get<double>());
        case nlohmann::json::value_t::string:
            return Value(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            // The outermost list has depth 0, so eight lists inside one another pass and a ninth
            // is refused. The limit also bounds the recursion.
            if (depth >= kMaxSettingDepth) return std::nullopt;
            Value::List list;
            for (const auto& item : json) {
                auto value = FromJson(item, depth + 1);
                // One item that cannot be converted refuses the whole list; dropping it would
                // shift the later items, and the class and version lists are paired by index.
                if (!value) return std::nullopt;
                list.push_back(std::move(*value));
            }
            return Value(std::move(list));
        }
        default:
            return std::nullopt;
    }
}

// The writable setting of that name with a value it accepts, or the reason it is refused. The value is
// tried on a scratch component (or, for a class-wide value, written and put back), so that a value the
// setting would refuse later (an unknown enum name, a number out of range) is caught now.
std::optional<std::string> CheckSetting(std::string_view name, const std::optional<Value>& value,
                                        const platform::reflect::FieldInfo*& field) {
    // On success `field` is set and not null, which the callers rely on. Properties are refused,
    // so a file must use the field's spelling: "updateMode" is a setting, "UpdateMode" is unknown.
    field = Class().FindField(name);
    if (field == nullptr || !field->CanWrite() || field->isProperty) {
        return "unknown setting \"" + std::string(name) + "\"";
    }
    const auto refused = [&] {
        return "setting \"" + std::string(name) + "\" needs " + Needs(*field->type) + ", not " + Given(value);
    };
    if (!value) return refused();
    // Has to come before the trial write: 70000 fits the int behind SocketPort, so the type alone
    // would not stop it.
    if (auto outside = CheckRange(name, *value)) return outside;
    if (field->isStatic) {
        // A class-wide value has no scratch copy, so the trial hits the live variable. Putting the
        // old value back keeps a load that fails later from changing anything, and lets
        // LoadConfiguration still capture the compiled-in values after the checks.
        const auto previous = field->Read(nullptr);
        if (!field->Write(nullptr, *value)) return refused();
        field->Write(nullptr, previous.Get());
    } else {
        // Built directly and not through Instance, so checking a file creates no scene object and
        // works before the engine runs.
        AppConst scratch;
        if (!field->Write(&scratch, *value)) return refused();
    }
    return std::nullopt;
}

std::optional<std::string> ReadTemplate(const std::filesystem::path& file, Configuration& out) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;  // the construction defaults stand
    std::string text;
    if (auto error = ReadFile(file, text)) return error;
    const std::string where =
        file.string() + ": template \"" + std::string(AppConst::CONST_VALUE_PATH) + "\": ";
    // This parse serves only to report a syntax error with its position; its result is dropped,
    // and ParseTemplateTree below reads the same text again for the values.
    try {
        [[maybe_unused]] const auto document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return where + platform::JsonReadError(text, e);
    }
    std::string error;
    auto tree = platform::bundle::ParseTemplateTree(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
    if (!tree) return where + error;
    // Points into `tree`, so it is good only as long as the tree is. If the root carries several
    // components of this class, the last one is used.
    const platform::bundle::TemplateComponent* component = nullptr;
    for (const auto& c : tree->nodes.front().components) {
        if (c.className == Class().FullName()) component = &c;
    }
    if (component == nullptr)
        return file.string() + ": the root object has no " + Class().FullName() + " component";
    for (const auto& [name, value] : component->fields) {
        const platform::reflect::FieldInfo* field = nullptr;
        // A reference becomes an empty value, which CheckSetting refuses with "an object or
        // reference" in its message.
        const bool reference = std::holds_alternative<platform::bundle::ObjectRef>(value.value) ||
                               std::holds_alternative<platform::bundle::ComponentRef>(value.value) ||
                               std::holds_alternative<platform::bundle::AssetRef>(value.value);
        // References to objects or assets mean nothing to the configuration.
        auto converted =
            reference ? std::nullopt : std::optional<Value>(platform::bundle::ToReflectValue(value));
        if (auto problem = CheckSetting(name, converted, field)) return file.string() + ": " + *problem;
        // Tested after CheckSetting, which is what finds the field. A template with a valid
        // SocketPort therefore passes the value check and is refused here.
        if (field->isStatic)
            return file.string() + ": \"" + name + "\" is a deployment setting, not a template value";
        out.instanceValues.emplace_back(field, std::move(*converted));
    }
    return std::nullopt;
}

// Class-wide values go into `statics` instead of being written, so a problem further down the file
// leaves the running values alone.
std::optional<std::string> ReadSettings(
    const std::filesystem::path& file, Configuration& out,
    std::vector<std::pair<const platform::reflect::FieldInfo*, Value>>& statics) {
    // No path means no deployment settings, which is a success. A path that is given goes straight
    // to ReadFile, without the existence test the template gets.
    if (file.empty()) return std::nullopt;
    std::string text;
    if (auto error = ReadFile(file, text)) return error;
    // The ordered form keeps the members as the file lists them, so the first problem reported is
    // the first one in the file.
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return file.string() + ": " + platform::JsonReadError(text, e);
    }
    if (!json.is_object()) return file.string() + ": the settings are not a JSON object";
    for (const auto& [name, item] : json.items()) {
        if (name == kTraceServerKey) {
            if (!item.is_string()) return file.string() + ": setting \"" + name + "\" needs string";
            out.traceServer = item.get<std::string>();
            continue;
        }
        // Not a field: scripts can neither read nor replace the key that vouches for what they run.
        if (name == kListPublicKeyKey) {
            if (!item.is_string()) return file.string() + ": setting \"" + name + "\" needs string";
            if (item.get<std::string>().empty()) continue;  // no key: lists are used as they come
            // Parsed now, so that a key that cannot be read stops the load instead of surfacing
            // when the first list is checked.
            out.listKey = ListKey::FromPem(item.get<std::string>());
            if (!out.listKey)
                return file.string() + ": setting \"" + name + "\" is not an Ed25519 public key in PEM form";
            continue;
        }
        const platform::reflect::FieldInfo* field = nullptr;
        auto value = FromJson(item);
        if (auto problem = CheckSetting(name, value, field)) return file.string() + ": " + *problem;
        (field->isStatic ? statics : out.instanceValues).emplace_back(field, std::move(*value));
    }
    return std::nullopt;
}

// A component nobody places in a scene: what reads give while no configuration component exists.
const AppConst& Defaults() {
    // Holds the member initialisers from the header and nothing from the files. Without an engine,
    // instance settings therefore read as defaults even after a successful load, while class-wide
    // values already carry the loaded ones.
    static const AppConst defaults;
    return defaults;
}

// The configuration component, or nullptr without a running engine.
AppConst* Writable() {
    // Calling this may build the component, so a setter can be what creates it.
    return AppConst::Instance();
}

// The reference is meant for immediate use: it points at the live component, which may be
// destroyed later. The getters copy the value out before they return.
const AppConst& Readable() {
    const AppConst* instance = AppConst::Instance();
    return instance ? *instance : Defaults();
}

// A handle and not a bare pointer, because the component can be destroyed from outside; Instance
// tests it and builds a new one when it has gone.
platform::Handle<AppConst> g_instance;

}  // namespace

// Everything is collected in locals first, and each early return leaves the previous configuration
// in force. The order of the steps is the order of precedence: template, settings file, command
// line.
std::optional<std::string> AppConst::LoadConfiguration(const std::filesystem::path& templateFile,
                                                       const std::filesystem::path& settingsFile,
                                                       ModeOverride mode) {
    Configuration configuration;
    std::vector<std::pair<const platform::reflect::FieldInfo*, Value>> statics;
    if (auto error = ReadTemplate(templateFile, configuration)) return error;
    if (auto error = ReadSettings(settingsFile, configuration, statics)) return error;
    if (mode != ModeOverride::None) {
        // Appended last so that it beats both files. The field is looked up by the name given in
        // Describe, so renaming it there means renaming it here.
        configuration.instanceValues.emplace_back(Class().FindField("publishMode"),
                                                  Value(platform::reflect::ToValue(PublishMode::Debug)));
    }
    // Needs Debug as well, which the block above has already added: in Release, LuaBundleMode()
    // answers true whatever is stored. With a template value of true, the list ends in false and
    // scripts are read loose.
    if (mode == ModeOverride::LooseScripts) {
        configuration.instanceValues.emplace_back(Class().FindField("luaBundleMode"), Value(false));
    }
    // Captured by the first successful load only. A second capture would take configured values
    // for compiled-in ones, and ResetConfiguration would then restore the wrong state.
    if (g_compiledStatics.empty()) {
        for (const auto* field : Class().AllFields()) {
            // Properties are left out because they are computed; restoring one such as
            // "UpdateMode" would go through Instance and could build the component.
            if (field->isStatic && !field->isProperty && field->CanWrite()) {
                g_compiledStatics.emplace_back(field, field->Read(nullptr).Get());
            }
        }
    }
    // From here on nothing returns a problem. A class-wide setting that the file does not mention
    // keeps its present value, even one from an earlier load; ResetConfiguration is what brings
    // back the compiled-in values.
    for (const auto& [field, value] : statics) field->Write(nullptr, value);
    g_configuration = std::move(configuration);
    return std::nullopt;
}

// Before the first successful load there is nothing captured, so the class-wide values stay as
// they are.
void AppConst::ResetConfiguration() {
    for (const auto& [field, value] : g_compiledStatics) field->Write(nullptr, value);
    g_configuration.reset();
    // Destroys the owner and not just the component, since Instance made that scene object for
    // this purpose alone.
    if (auto* instance = g_instance.Get()) platform::Destroy(instance->Owner());
    // Cleared by hand so that the next Instance call cannot return the old component, whenever the
    // destruction takes effect.
    g_instance.Reset();
}

std::string AppConst::TraceServer() {
    return g_configuration ? g_configuration->traceServer : std::string();
}

// The pointer leads into g_configuration. Do not keep it across a load or a reset, which replace
// or drop the key it points to.
const ListKey* AppConst::ListPublicKey() {
    return g_configuration && g_configuration->listKey ? &*g_configuration->listKey : nullptr;
}

// The handle is set only at the end, after the values are written. Code that asked for Instance in
// between would start building a second component, so the values go straight to `instance`.
AppConst* AppConst::Instance() {
    if (g_instance) return g_instance.Get();
    // Tested before anything is created, because the holder is a scene object and needs the
    // engine.
    if (platform::Engine::Current() == nullptr) return nullptr;
    auto* holder = platform::SceneObject::Create(std::string(CONST_VALUE_PATH));
    if (holder == nullptr) return nullptr;
    // Changes made by setters live on the component alone. If a scene load removed it, the next
    // read would rebuild it from the loaded configuration and those changes would be lost.
    holder->MarkSurviveSceneLoad();
    auto* instance = holder->AddComponent<AppConst>();
    // Without a loaded configuration the component keeps its member initialisers.
    if (g_configuration) {
        // Checked when loaded: every value converts.
        for (const auto& [field, value] : g_configuration->instanceValues) field->Write(instance, value);
    }
    g_instance = instance;
    return instance;
}

const std::vector<std::string>& AppConst::DefaultBundleClasses() {
    // A local static is built on first use, so the member initialisers in the header can call this
    // at any time. They also take the version list's length from it: 18 classes, 18 times "1".
    static const std::vector<std::string> classes = {
        "Scene",           "SceneOpen",     "Promotion",        "AssetsMap", "Events",          "FirstIAP",
        "MonthCard",       "Aquarium",      "SceneIcons",       "FishIcons", "UserBuff",        "VipGroup",
        "AssetsRecommend", "InviteFriends", "PurchaseActivity", "Island",    "TeamCollections", "Album"};
    return classes;
}

std::string AppConst::FrameworkRoot() {
    return (platform::Application::AppDataPath() / AppName).string();
}

PublishMode AppConst::GetPublishMode() {
    return Readable().publishMode;
}
void AppConst::SetPublishMode(PublishMode value) {
    if (auto* c = Writable()) c->publishMode = value;
}
// Derived from the publish mode, with no field of its own, so the two cannot disagree.
bool AppConst::DebugMode() {
    return GetPublishMode() == PublishMode::Debug;
}

// Getters return a copy, so changing a returned list does not change the setting; it has to be
// passed back to the setter. Settings with a rule of their own, such as LuaBundleMode, are written
// out by hand below.
#define CORVIX_APPCONST_SETTING(Type, Name, field)             \
    Type AppConst::Name() {                                    \
        return Readable().field;                               \
    }                                                          \
    void AppConst::Set##Name(Type value) {                     \
        if (auto* c = Writable()) c->field = std::move(value); \
    }

CORVIX_APPCONST_SETTING(bool, UpdateMode, updateMode)
CORVIX_APPCONST_SETTING(bool, DelayUserMode, delayUserMode)
CORVIX_APPCONST_SETTING(bool, UseLocalConfig, useLocalConfig)
CORVIX_APPCONST_SETTING(bool, LuaByteMode, luaByteMode)
CORVIX_APPCONST_SETTING(std::string, ConfigVersion, configVersion)
CORVIX_APPCONST_SETTING(std::vector<std::string>, SeperateBundleClasses, seperateBundleClasses)
CORVIX_APPCONST_SETTING(std::vector<std::string>, SeperateBundleVersions, seperateBundleVersions)
CORVIX_APPCONST_SETTING(std::string, ConfigWebUrl, configWebUrl)
CORVIX_APPCONST_SETTING(std::string, AppsflyerKey, _appsflyerKey)
CORVIX_APPCONST_SETTING(std::string, AppsflyerAppID, _appsflyerAppID)
CORVIX_APPCONST_SETTING(std::string, AppsflyerInviteOneLink, _appsflyerInviteOneLink)
CORVIX_APPCONST_SETTING(std::string, ZendeskURL, _zendeskURL)
CORVIX_APPCONST_SETTING(std::string, ZendeskAppID, _zendeskAppID)
CORVIX_APPCONST_SETTING(std::string, ZendeskClientID, _zendeskClientID)
CORVIX_APPCONST_SETTING(std::string, BuglyIOS, _buglyIOS)
CORVIX_APPCONST_SETTING(std::string, BuglyAndroid, _buglyAndroid)
CORVIX_APPCONST_SETTING(std::string, GoogleWebClientId, _googleWebClientId)
#undef CORVIX_APPCONST_SETTING

bool AppConst::LuaBundleMode() {
    const AppConst& c = Readable();
    // Release with a stored false still gives true; Debug with a stored false gives false.
    return c.publishMode == PublishMode::Release || c.luaBundleMode;
}
void AppConst::SetLuaBundleMode(bool value) {
    // Stored in Release too, where it has no visible effect until the publish mode changes to
    // Debug.
    if (auto* c = Writable()) c->luaBundleMode = value;
}

bool AppConst::ClearOldBundle() {
    // Unlike the setter below, this read may build the component.
    return Readable().clearOldBundle;
}
void AppConst::SetClearOldBundle(bool value) {
    // Uses the handle directly because Writable would create the component. Before the first read
    // of a setting the value is simply dropped.
    if (auto* c = g_instance.Get()) c->clearOldBundle = value;
}

// With classes {"Scene", "Events"} and versions {"4"}, "Scene" gives "4" and "Events" gives "1".
std::string AppConst::SeperateBundleVersion(std::string_view bundleClass) {
    const AppConst& c = Readable();
    for (size_t i = 0; i < c.seperateBundleClasses.size(); ++i) {
        if (c.seperateBundleClasses[i] == bundleClass) {
            // A version list shorter than the class list has no version for the class: the default.
            return i < c.seperateBundleVersions.size() ? c.seperateBundleVersions[i] : "1";
        }
    }
    return "1";
}

void AppConst::SetSeperateBundleVersion(std::string_view bundleClass, std::string version) {
    auto* c = Writable();
    if (c == nullptr) return;
    // Bounded by both lists, so no version slot is ever added: with two classes and one version,
    // setting the second class changes nothing.
    for (size_t i = 0; i < c->seperateBundleClasses.size() && i < c->seperateBundleVersions.size(); ++i) {
        // No stop at the first match, so `version` is copied and not moved; a class listed twice
        // needs it again.
        if (c->seperateBundleClasses[i] == bundleClass) c->seperateBundleVersions[i] = version;
    }
}

}  // namespace Corvix

namespace Corvix {

// The names given to Field and StaticField are the ones the template and the settings file must
// use, so renaming one makes existing files fail as "unknown setting". Names with a capital, such
// as "UpdateMode", are script properties that go through Instance.
void AppConst::Describe(platform::reflect::ClassBuilder<AppConst>& c) {
    // Gives the enum its names, which lets a file say "Debug" and lets Needs list the choices in a
    // problem.
    platform::reflect::RegisterEnum<PublishMode>(
        "Corvix.PublishMode", {{"Release", PublishMode::Release}, {"Debug", PublishMode::Debug}});
    // ReadTemplate looks for a component of exactly this class name. The field "luaBundleMode"
    // gives the stored value, while the property "LuaBundleMode" gives the one that takes the
    // publish mode into account.
    c.Name("Corvix.AppConst")
        .Field("publishMode", &AppConst::publishMode)
        .Field("updateMode", &AppConst::updateMode)
        .Field("delayUserMode", &AppConst::delayUserMode)
        .Field("useLocalConfig", &AppConst::useLocalConfig)
        .Field("luaByteMode", &AppConst::luaByteMode)
        .Field("luaBundleMode", &AppConst::luaBundleMode)
        .Field("configVersion", &AppConst::configVersion)
        .Field("seperateBundleClasses", &AppConst::seperateBundleClasses)
        .Field("seperateBundleVersions", &AppConst::seperateBundleVersions)
        .Field("configWebUrl", &AppConst::configWebUrl)
        .Field("_appsflyerKey", &AppConst::_appsflyerKey)
        .Field("_appsflyerAppID", &AppConst::_appsflyerAppID)
        .Field("_appsflyerInviteOneLink", &AppConst::_appsflyerInviteOneLink)
        .Field("_zendeskURL", &AppConst::_zendeskURL)
        .Field("_zendeskAppID", &AppConst::_zendeskAppID)
        .Field("_zendeskClientID", &AppConst::_zendeskClientID)
        .Field("_buglyIOS", &AppConst::_buglyIOS)
        .Field("_buglyAndroid", &AppConst::_buglyAndroid)
        .Field("_googleWebClientId", &AppConst::_googleWebClientId)
        .Field("clearOldBundle", &AppConst::clearOldBundle)
        .StaticField("TRY_DOWNLOAD_TIMES", &AppConst::TRY_DOWNLOAD_TIMES)
        .StaticField("DDOWNLOAD_TIMEOUT", &AppConst::DDOWNLOAD_TIMEOUT)
        .StaticField("DOWNLOAD_MAX_BYTES", &AppConst::DOWNLOAD_MAX_BYTES)
        .StaticField("WebUrl", &AppConst::WebUrl)
        .StaticField("UserId", &AppConst::UserId)
        .StaticField("SocketPort", &AppConst::SocketPort)
        .StaticField("WSSPort", &AppConst::WSSPort)
        .StaticField("SocketAddress", &AppConst::SocketAddress)
        .StaticField("SocketCaFile", &AppConst::SocketCaFile)
        .StaticField("Zone", &AppConst::Zone)
        .StaticField("CachedSceneBg", &AppConst::CachedSceneBg)
        .StaticField("ServerClientDebug", &AppConst::ServerClientDebug)
        .StaticProperty("CONST_VALUE_PATH", [] { return std::string(CONST_VALUE_PATH); })
        .StaticProperty("ExampleMode", [] { return ExampleMode; })
        .StaticProperty("TimerInterval", [] { return TimerInterval; })
        .StaticProperty("GameFrameRate", [] { return GameFrameRate; })
        .StaticProperty("AppName", [] { return std::string(AppName); })
        .StaticProperty("AppPrefix", [] { return std::string(AppPrefix); })
        .StaticProperty("ExtName", [] { return std::string(ExtName); })
        .StaticProperty("AssetDir", [] { return std::string(AssetDir); })
        .StaticProperty("FrameworkRoot", &AppConst::FrameworkRoot)
        .StaticProperty("Instance", [] { return AppConst::Instance(); })
        .StaticProperty("PublishMode", &AppConst::GetPublishMode, &AppConst::SetPublishMode)
        .StaticProperty("DebugMode", &AppConst::DebugMode)
        .StaticProperty("UpdateMode", &AppConst::UpdateMode, &AppConst::SetUpdateMode)
        .StaticProperty("DelayUserMode", &AppConst::DelayUserMode, &AppConst::SetDelayUserMode)
        .StaticProperty("UseLocalConfig", &AppConst::UseLocalConfig, &AppConst::SetUseLocalConfig)
        .StaticProperty("LuaByteMode", &AppConst::LuaByteMode, &AppConst::SetLuaByteMode)
        .StaticProperty("LuaBundleMode", &AppConst::LuaBundleMode, &AppConst::SetLuaBundleMode)
        .StaticProperty("ConfigVersion", &AppConst::ConfigVersion, &AppConst::SetConfigVersion)
        .StaticProperty("SeperateBundleClasses", &AppConst::SeperateBundleClasses,
                        &AppConst::SetSeperateBundleClasses)
        .StaticProperty("SeperateBundleVersions", &AppConst::SeperateBundleVersions,
                        &AppConst::SetSeperateBundleVersions)
        .StaticProperty("ConfigWebUrl", &AppConst::ConfigWebUrl, &AppConst::SetConfigWebUrl)
        .StaticProperty("AppsflyerKey", &AppConst::AppsflyerKey, &AppConst::SetAppsflyerKey)
        .StaticProperty("AppsflyerAppID", &AppConst::AppsflyerAppID, &AppConst::SetAppsflyerAppID)
        .StaticProperty("AppsflyerInviteOneLink", &AppConst::AppsflyerInviteOneLink,
                        &AppConst::SetAppsflyerInviteOneLink)
        .StaticProperty("ZendeskURL", &AppConst::ZendeskURL, &AppConst::SetZendeskURL)
        .StaticProperty("ZendeskAppID", &AppConst::ZendeskAppID, &AppConst::SetZendeskAppID)
        .StaticProperty("ZendeskClientID", &AppConst::ZendeskClientID, &AppConst::SetZendeskClientID)
        .StaticProperty("BuglyIOS", &AppConst::BuglyIOS, &AppConst::SetBuglyIOS)
        .StaticProperty("BuglyAndroid", &AppConst::BuglyAndroid, &AppConst::SetBuglyAndroid)
        .StaticProperty("GoogleWebClientId", &AppConst::GoogleWebClientId, &AppConst::SetGoogleWebClientId)
        .StaticProperty("ClearOldBundle", &AppConst::ClearOldBundle, &AppConst::SetClearOldBundle)
        .StaticMethod("SeperateBundleVersion", &AppConst::SeperateBundleVersion)
        .StaticMethod("SetSeperateBundleVersion", &AppConst::SetSeperateBundleVersion);
}

}  // namespace Corvix

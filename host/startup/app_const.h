#pragma once
// Every configuration value of the host: build modes, the content server's base address and version
// folders, the game server, download limits and the identifiers of the outside services.
//
// Per-instance settings live on one component that is built on first use from the built-in "AppConst"
// template; the deployment settings file fills in the deployment values (server addresses, service keys),
// so no host name or key is written in code. Both files are checked once at start-up by
// LoadConfiguration, before anything is applied.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/reflect/fwd.h"

namespace Corvix {

class ListKey;

enum class PublishMode { Release = 0, Debug = 1 };

// What the command line forces over the template and the settings file.
enum class ModeOverride {
    None,
    Debug,         // publish mode Debug
    LooseScripts,  // publish mode Debug and bundle mode off: scripts are read as loose files
};

class AppConst : public platform::Component {
public:
    // --- constants
    static constexpr std::string_view CONST_VALUE_PATH = "AppConst";
    static constexpr bool ExampleMode = false;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 60;
    static constexpr std::string_view AppName = "Corvix";
    static constexpr std::string_view AppPrefix = "Corvix_";
    static constexpr std::string_view ExtName = ".qab";
    static constexpr std::string_view AssetDir = "StreamingAssets";
    // The application data folder + "/Corvix": root of the framework's files in a development build.
    static std::string FrameworkRoot();

    // --- class-wide settings (changeable at run time by scripts)
    static inline int TRY_DOWNLOAD_TIMES = 3;
    static inline float DDOWNLOAD_TIMEOUT = 10.0f;
    // The largest body a download job accepts when it is given no expected size (a list, say).
    static inline int DOWNLOAD_MAX_BYTES = 256 << 20;
    static inline std::string WebUrl;  // deployment value: the root of the content server's tree
    static inline std::string UserId;
    static inline int SocketPort = 9871;
    static inline int WSSPort = 8441;
    static inline std::string SocketAddress;  // deployment value: the game server's host name
    // Deployment value: a PEM file of the certificates that sign the game server's; empty: the system's.
    // Setting it also makes a game server on this machine or the local network speak TLS.
    static inline std::string SocketCaFile;
    static inline std::string Zone = "Bingo";
    static inline std::string CachedSceneBg = "1";
    static inline bool ServerClientDebug = false;

    // --- per-instance fields (a new component holds these; the template and settings override them)
    PublishMode publishMode = PublishMode::Release;
    bool updateMode = true;
    bool delayUserMode = true;
    bool useLocalConfig = true;
    bool luaByteMode = false;
    bool luaBundleMode = true;
    std::string configVersion = "1";
    std::vector<std::string> seperateBundleClasses = DefaultBundleClasses();
    std::vector<std::string> seperateBundleVersions =
        std::vector<std::string>(DefaultBundleClasses().size(), "1");
    std::string configWebUrl;
    std::string _appsflyerKey;
    std::string _appsflyerAppID;
    std::string _appsflyerInviteOneLink;
    std::string _zendeskURL;
    std::string _zendeskAppID;
    std::string _zendeskClientID;
    std::string _buglyIOS;
    std::string _buglyAndroid;
    std::string _googleWebClientId;  // the OAuth web client of the game's project with the sign-in service
    bool clearOldBundle = false;

    static const std::vector<std::string>& DefaultBundleClasses();

    // The one configuration component. While the engine runs, the first read (or the first read after
    // it was destroyed) builds it from the checked configuration and marks it to survive scene loads;
    // with no engine running it is nullptr and nothing is created.
    static AppConst* Instance();

    // Reads and checks the built-in template (a JSON object of setting names and values; a missing file
    // means the construction defaults) and the deployment settings file (same form; may be empty).
    // On success the values are kept for Instance and the class-wide values are set; on failure nothing
    // is applied and the answer names the file and the problem.
    // The override is applied over both files. Problems are one line: the file, then what is wrong
    // (an unreadable file with the system's reason, a JSON syntax error with its line and column, an
    // unknown setting, a value of the wrong type, a port outside 1 to 65535, an enum name that is not one
    // of the listed ones).
    static std::optional<std::string> LoadConfiguration(const std::filesystem::path& templateFile,
                                                        const std::filesystem::path& settingsFile,
                                                        ModeOverride mode = ModeOverride::None);
    // Forgets the loaded configuration and restores every class-wide value (tests and shutdown).
    static void ResetConfiguration();

    // --- settings read and written through Instance. With no instance, reads give the construction
    // defaults and writes change nothing.
    static PublishMode GetPublishMode();
    static void SetPublishMode(PublishMode value);
    static bool DebugMode();
    static bool UpdateMode();
    static void SetUpdateMode(bool value);
    static bool DelayUserMode();
    static void SetDelayUserMode(bool value);
    static bool UseLocalConfig();
    static void SetUseLocalConfig(bool value);
    static bool LuaByteMode();
    static void SetLuaByteMode(bool value);
    // True whenever the publish mode is Release; the stored value otherwise.
    static bool LuaBundleMode();
    static void SetLuaBundleMode(bool value);
    static std::string ConfigVersion();
    static void SetConfigVersion(std::string value);
    static std::vector<std::string> SeperateBundleClasses();
    static void SetSeperateBundleClasses(std::vector<std::string> value);
    static std::vector<std::string> SeperateBundleVersions();
    static void SetSeperateBundleVersions(std::vector<std::string> value);
    static std::string ConfigWebUrl();
    static void SetConfigWebUrl(std::string value);
    static std::string AppsflyerKey();
    static void SetAppsflyerKey(std::string value);
    static std::string AppsflyerAppID();
    static void SetAppsflyerAppID(std::string value);
    static std::string AppsflyerInviteOneLink();
    static void SetAppsflyerInviteOneLink(std::string value);
    static std::string ZendeskURL();
    static void SetZendeskURL(std::string value);
    static std::string ZendeskAppID();
    static void SetZendeskAppID(std::string value);
    static std::string ZendeskClientID();
    static void SetZendeskClientID(std::string value);
    static std::string BuglyIOS();
    static void SetBuglyIOS(std::string value);
    static std::string BuglyAndroid();
    static void SetBuglyAndroid(std::string value);
    static std::string GoogleWebClientId();
    static void SetGoogleWebClientId(std::string value);
    static bool ClearOldBundle();
    // Sets the field on the existing component only; never creates one.
    static void SetClearOldBundle(bool value);

    // The version of the content class at the index of its first (ordinal) match; "1" when not listed.
    static std::string SeperateBundleVersion(std::string_view bundleClass);
    // Sets the version at every index whose class matches; an unlisted class changes nothing.
    static void SetSeperateBundleVersion(std::string_view bundleClass, std::string version);

    // The deployment's trace server base address (empty when the settings give none).
    static std::string TraceServer();
    // The key the content server's file lists must be signed with (the setting "ListPublicKey", PEM text);
    // nullptr when the settings give none, and every list is then trusted as it comes.
    static const ListKey* ListPublicKey();

    static void Describe(platform::reflect::ClassBuilder<AppConst>& c);
};

}  // namespace Corvix

#pragma once
// Class-wide helpers of the host: the data folders and the rule that picks the folder a resource is read
// from, hashing, file operations, conversions, child lookup and calls into Lua.
//
// Folder texts always end in "/". Names handed to GetFinalPath and full paths handed to the file
// operations come from servers and scripts, so they are checked: a relative name that
// platform::IsSafeRelativePath refuses (empty, absolute, a drive letter, a backslash, a NUL or a ".."
// segment) resolves to nothing, and a full path with a ".." segment or a NUL is treated as missing (each
// refusal logs a warning). Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/startup/script_calls.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/value.h"

namespace Corvix {

// Scripts reach it as Corvix.Util. Their file operations stay inside the folders they own: reads inside
// the data folder or the built-in content folder, writes and deletions inside the data folder (a path
// elsewhere answers like a missing one, with a warning).
class Util : public platform::Object {
public:
    Util() = delete;
    static void Describe(platform::reflect::ClassBuilder<Util>& c);

    // --- folders
    // The asset version (the application's version text, set at start-up); names the version folder of
    // the main file list.
    static const std::string& AssetsVersion() { return s_assetsVersion; }
    static void SetAssetsVersion(std::string version) { s_assetsVersion = std::move(version); }
    // Computes the data folder (persistent data folder + "/corvix/") and the hot-update folder of this
    // application version (data folder + "streaming/" + version with "." turned into "_" + "/"). Creates
    // nothing on disk.
    static void InitDataPath();
    static const std::string& DataPath() { return S_Data_Path; }
    static const std::string& HotDataPath() { return S_Hot_Data_Path; }
    // The data folder + "streaming/": holds the hot-update folders of every application version.
    static std::string StreamDataPath();
    // The built-in content folder + "/".
    static std::string AppContentPath();

    // Where to read `pathname` (relative, "/" separators) from, with `local` telling whether the answer
    // is a downloaded copy: the hot-update folder when the file is there; else the data folder when the
    // name has a folder part, is not a script bundle ("lua/...") and the file is there; else the built-in
    // copy, as a "file:///" address when `relative` and the platform is not Android. Before InitDataPath
    // only the built-in copy is answered. An unsafe name (see above) gives "" with `local` false.
    static std::string GetFinalPath(std::string_view pathname, bool relative, bool& local);
    // The "file:" address of the folder bundles are loaded from: the data folder on Android, the
    // application data folder's "Raw/" on iOS, the built-in content folder elsewhere.
    static std::string GetRelativePath();

    // --- hashing (lower-case hexadecimal)
    static std::string md5(std::string_view source);
    static std::string md5(const std::vector<std::uint8_t>& data);
    // The 16 digest bytes.
    static std::vector<std::uint8_t> md5_data(const std::vector<std::uint8_t>& data);
    static std::vector<std::uint8_t> md5_data(std::string_view source);
    // Two hex digits per byte, left-padded with "0" to at least 32 characters.
    static std::string byte2str(const std::vector<std::uint8_t>& data);
    struct FileDigest {
        std::string hex;    // 32 hex digits; empty on failure
        std::string error;  // "md5file() fail, error:" + the reason; empty on success
        explicit operator bool() const { return error.empty(); }
    };
    // The MD5 of the file's bytes, or the error text (missing file, read error, unsafe path).
    static FileDigest md5file(const std::string& file);
    // Base64 (standard alphabet, padded) of the text's bytes or of the bytes.
    static std::string base64_encode(std::string_view text);
    static std::string base64_encode(const std::vector<std::uint8_t>& data);
    // The decoded bytes; empty (and a warning) when the text is not Base64.
    static std::vector<std::uint8_t> base64_decode(std::string_view text);

    // --- files and folders (full paths)
    static bool FileExists(const std::string& path);
    static bool DirExists(const std::string& path);
    // True when it created the folder (and any missing parents); false when it existed or failed.
    static bool CreateDir(const std::string& path);
    // True when the file existed and was deleted.
    static bool DeleteFile(const std::string& path);
    // False when the folder does not exist; otherwise deletes every file in it and below it, keeping the
    // folders, and answers true. Linked folders are not entered.
    static bool DeleteDir(const std::string& path);
    // Whether a full path a script passed lies where scripts may read (the data folder or the built-in
    // content folder) or change files (the data folder), symbolic links resolved; a refusal is logged
    // as a warning naming `operation`.
    static bool ScriptMayRead(const std::string& path, std::string_view operation);
    static bool ScriptMayWrite(const std::string& path, std::string_view operation);
    // The whole file as text (a leading UTF-8 byte-order mark dropped); empty when it cannot be read.
    static std::string GetFileText(const std::string& path);
    // The file's lines without their "\n", "\r\n" or "\r"; empty when it cannot be read.
    static std::vector<std::string> GetFileLines(const std::string& path);

    // --- Lua and the engine
    // Calls the Lua function module.func with the arguments through the Lua manager (the installed script
    // calls, see script_calls.h). False, calling nothing, while no "LuaManager" is registered or Lua has no
    // such function; false when it failed.
    static bool CallMethod(std::string_view module, std::string_view func, const ScriptArgs& args = {});
    // Runs a full collection of the Lua heap when the Lua manager is registered (the host itself has no
    // collected heap, and the engine frees unused assets with their bundles).
    static void ClearMemory();
    // An information line through the log writer's script print.
    static void Log(std::string_view text);
    // A warning or error line on the engine's log stream.
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);

    // --- conversions (numbers, numeric strings, booleans; nil gives 0). A value that cannot be
    // converted, or is out of range, gives 0 and a warning line.
    // Numbers round to the nearest integer, halves to even; strings must hold a whole number.
    static int Int(const platform::reflect::Value& o);
    static std::int64_t Long(const platform::reflect::Value& o);
    // Converted to float, then rounded to two decimals, halves to even.
    static float Float(const platform::reflect::Value& o);
    // An integer in [min, max) / a float in [min, max], from the engine's random source.
    static int Random(int min, int max);
    static float Random(float min, float max);
    // The part after the last "_"; the whole text when it has none.
    static std::string Uid(std::string_view uid);
    // Toggles the additive scene of build index 1 (loads it when it is not loaded, unloads it when it
    // is; a missing scene is logged by the engine and changes nothing), then answers the UTC time in
    // whole milliseconds since 1970-01-01.
    static std::int64_t GetTime();
    // Shortest text that reads back as the same float; decimal text of the integer.
    static std::string float_to_str(float v);
    static std::string int_to_str(std::int64_t v);
    // shift <= 0: base >> (-shift mod 32), arithmetic; otherwise base << (shift mod 32). 32-bit.
    static int bit_shift(int base, int shift);
    // True unless the platform reports no network.
    static bool NetAvailable();
    // True when the platform reaches the network through a local-area network.
    static bool IsWifi();
    // The English name of the device language ("English").
    static std::string SystemLanguage();
    // The device's advertising identifier for the current activity; empty on any failure (logged).
    static std::string GetAndroidAdvertiserId();
    // Empty on Android.
    static std::string GetIOSIDFA() { return {}; }
    static std::string GetIOSIDFV() { return {}; }
    static bool CheckEnvironment() { return true; }
    // Checks of development files; this build has none, so always 0.
    static int CheckRuntimeFile() { return 0; }

    // --- scene objects (paths are "/"-separated child names, relative to the object)
    // The object at `subnode` below `go`; nullptr when `go` is null or the path is missing.
    static platform::SceneObject* Child(platform::SceneObject* go, std::string_view subnode);
    // The object at `subnode` below `go`'s parent; nullptr when `go` is null or a root.
    static platform::SceneObject* Peer(platform::SceneObject* go, std::string_view subnode);
    // Direct children whose own active flag is set; 0 for null.
    static int GetValidChildCount(platform::SceneObject* trans);
    // Destroys every direct child, last to first; nothing for null.
    static void ClearChild(platform::SceneObject* go);
    // Moves the object's local x (or y) to 0 when `active`, else to 10000 (off screen), keeping the other
    // coordinates. Objects without a UI element have no position: nothing happens.
    static void SetActiveX(platform::SceneObject* trans, bool active);
    static void SetActiveY(platform::SceneObject* trans, bool active);
    // The first T on the object at `subnode` below `go`; nullptr when any is missing.
    template <class T>
    static T* Get(platform::SceneObject* go, std::string_view subnode) {
        platform::SceneObject* target = Child(go, subnode);
        return target ? target->GetComponent<T>() : nullptr;
    }
    // Destroys every T on `go`, then adds a new T and answers it; nullptr for null.
    template <class T>
    static T* Add(platform::SceneObject* go) {
        if (!go) return nullptr;
        for (T* existing : go->GetComponents<T>()) platform::Destroy(existing);
        return go->AddComponent<T>();
    }

    // --- web-platform hooks: nothing to do on device platforms.
    static void SaveStorage(std::string_view skey, std::string_view sval) { (void)skey, (void)sval; }
    static std::string GetStorage(std::string_view skey) { return ((void)skey, std::string()); }
    static void SelectFile() {}
    static void RevokeURL(std::string_view url) { (void)url; }
    static void OpenURL(std::string_view url) { (void)url; }
    static void SaveLog(std::string_view name, std::string_view content) { (void)name, (void)content; }
    static void SyncLoadProgress(float progress) { (void)progress; }
    static void ResizeCanvas() {}

private:
    static inline std::string s_assetsVersion;
    static inline std::string S_Data_Path;
    static inline std::string S_Hot_Data_Path;
};

}  // namespace Corvix

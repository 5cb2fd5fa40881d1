/*
 * Gives the host and its scripts static helpers for locating, reading, hashing and deleting files,
 * for Base64 and number conversion, and for small engine and scene tasks. InitDataPath fills the
 * two folder strings that path lookups build on, so it has to run before downloaded files can be
 * found. Native callers reach the functions directly, with a check of the path's form inside the
 * file operations; scripts go through Describe, whose wrappers first confine file paths to the
 * data and content folders. Failures end in an empty, zero or false result, often with a warning,
 * except that md5file returns its error and the script binding throws it.
 */
#include "host/startup/util.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "host/diag/log_writer.h"
#include "host/startup/app_const.h"
#include "host/startup/number_text.h"
#include "platform/android/bridge.h"
#include "platform/android/os.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/folders.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/core/random.h"
#include "platform/core/text.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

namespace Corvix {

namespace {

namespace fs = std::filesystem;
using platform::reflect::Value;

constexpr std::string_view kScriptFolder = "lua/";
// Shared by md5file and its script binding, so a refused path and a failed read reach scripts in
// the same form.
constexpr std::string_view kMd5FileError = "md5file() fail, error:";
constexpr int kToggledScene = 1;
// The size of an MD5 result. Digest allocates this much up front, because EVP_Digest writes the
// whole result without being told how large the buffer is.
constexpr std::size_t kDigestLength = 16;
// Two hex digits for each of the 16 digest bytes; byte2str pads shorter results up to this.
constexpr std::size_t kMinHexLength = 32;

// Relative names come from file lists and scripts: they must stay inside the folder they are joined to.
bool IsSafeRelativeName(std::string_view name) {
    const bool safe = platform::IsSafeRelativePath(name);
    if (!safe) platform::LogWarning("refused the unsafe relative name \"" + std::string(name) + "\"");
    return safe;
}

// Full paths are built by callers from our folders and outside names; a climb or a NUL is never meant. An
// empty path names nothing: it is simply missing.
bool IsSafeFullPath(std::string_view path) {
    const bool safe = path.empty() || platform::IsSafeFullPath(path);
    if (!safe) platform::LogWarning("refused the unsafe path \"" + std::string(path) + "\"");
    return safe;
}

bool IsFile(const std::string& path) {
    // The overload with an error code answers false when the path cannot be examined, where the
    // other one would throw.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        // High half first: the byte 0x3c becomes "3c". The output is lower case and exactly twice
        // as long as the input.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::vector<std::uint8_t> Digest(const void* data, std::size_t size) {
    std::vector<std::uint8_t> out(kDigestLength);
    unsigned int length = 0;
    EVP_Digest(data, size, out.data(), &length, EVP_md5(), nullptr);
    return out;
}

std::string Encode(const std::uint8_t* data, std::size_t size) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. Five bytes need 4 * 2 + 1 = 9 places, of which 8 are text; the
    // resize below cuts the NUL off again.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(size));
    out.resize(std::size_t(written));
    return out;
}

// Keeps a file that could not be read (nothing) apart from an empty one (an empty string).
// GetFileText gives up that difference and answers "" for both.
std::optional<std::string> ReadAll(const std::string& path) {
    if (!IsSafeFullPath(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// A number text as T; nothing when it is not one or does not fit.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    if (detail::ParseNumber(text, value) != std::errc()) return std::nullopt;
    return value;
}

void ConversionFailed(std::string_view operation, const Value& o) {
    platform::LogWarning("Util." + std::string(operation) + ": cannot convert " +
                         platform::reflect::Describe(o));
}

// Tries the kinds a script value can hold one after the other and leaves result unset when the
// value does not fit T. Nil counts as a plain 0 without a warning, while a misfit gives 0 with
// one: 3000000000 passes as a 64-bit integer but is reported and becomes 0 for a 32-bit int.
template <class T>
T ToInteger(const Value& o, std::string_view operation) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    std::optional<T> result;
    if (o.IsNil()) {
        result = 0;
    } else if (const bool* b = o.As<bool>()) {
        result = *b ? 1 : 0;
    } else if (const std::int64_t* i = o.As<std::int64_t>()) {
        if (*i >= lo && *i <= hi) result = T(*i);
    } else if (const double* d = o.As<double>()) {
        result = detail::RoundToInteger<T>(*d);
    } else if (const std::string* s = o.As<std::string>()) {
        result = ParseNumber<T>(*s);
    } else if (const auto* e = o.As<platform::reflect::EnumValue>()) {
        if (e->value >= lo && e->value <= hi) result = T(e->value);
    }
    if (!result) ConversionFailed(operation, o);
    return result.value_or(0);
}

// The built-in copy; as an address where the platform's loaders want one.
std::string BuiltInPath(const std::string& name, bool relative) {
    const std::string builtIn = Util::AppContentPath() + name;
    // Only the built-in copy is ever turned into an address, and on Android it stays a plain path
    // even when an address is asked for.
    if (relative && platform::Application::Platform() != "Android") return "file:///" + builtIn;
    return builtIn;
}

}  // namespace

// --- folders

void Util::InitDataPath() {
    // The folder name is the application's name in lower case, so a change to that name moves the
    // data folder and leaves earlier downloads behind.
    const std::string framework = platform::ToLower(AppConst::AppName);
    S_Data_Path = platform::Application::PersistentDataPath().string() + "/" + framework + "/";
    std::string version = platform::Application::Version();
    // Version "1.2.3" gives the folder "streaming/1_2_3/" below the data folder. Another version
    // therefore looks in another folder and does not pick up files downloaded for this one.
    std::replace(version.begin(), version.end(), '.', '_');
    // StreamDataPath is built from S_Data_Path, so this has to follow the assignment above.
    S_Hot_Data_Path = StreamDataPath() + version + "/";
}

std::string Util::StreamDataPath() {
    return S_Data_Path + "streaming/";
}

std::string Util::AppContentPath() {
    return platform::Application::ContentPath().string() + "/";
}

// Looks for a name in the hot-update folder, then for some names in the data folder, and falls
// back to the built-in copy. local is true only for the first two. The built-in path is returned
// without testing that the file exists, so a result does not prove there is a file; a refused name
// gives an empty path.
std::string Util::GetFinalPath(std::string_view pathname, bool relative, bool& local) {
    local = false;
    if (!IsSafeRelativeName(pathname)) return {};
    const std::string name(pathname);
    // Before InitDataPath the downloaded folders are unknown; an empty prefix would search the working
    // folder.
    if (S_Data_Path.empty()) return BuiltInPath(name, relative);
    // The hot-update copy comes first, so that it hides both an older file in the data folder and
    // the built-in one.
    if (std::string hot = S_Hot_Data_Path + name; IsFile(hot)) {
        local = true;
        return hot;
    }
    // Script bundles are only ever replaced through the hot-update folder, and bare names never come
    // from the data folder, which belongs to the content classes and the scripts.
    if (!pathname.starts_with(kScriptFolder) && pathname.find('/') != std::string_view::npos) {
        if (std::string data = S_Data_Path + name; IsFile(data)) {
            local = true;
            return data;
        }
    }
    return BuiltInPath(name, relative);
}

std::string Util::GetRelativePath() {
    const std::string& platformName = platform::Application::Platform();
    if (platformName == "Android") return "file:///" + S_Data_Path;
    if (platformName == "iOS") return "file:///" + platform::Application::AppDataPath().string() + "/Raw/";
    return "file://" + AppContentPath();
}

// --- hashing

std::string Util::md5(std::string_view source) {
    const auto digest = Digest(source.data(), source.size());
    return Hex(digest.data(), digest.size());
}

std::string Util::md5(const std::vector<std::uint8_t>& data) {
    const auto digest = Digest(data.data(), data.size());
    return Hex(digest.data(), digest.size());
}

std::vector<std::uint8_t> Util::md5_data(const std::vector<std::uint8_t>& data) {
    return Digest(data.data(), data.size());
}

std::vector<std::uint8_t> Util::md5_data(std::string_view source) {
    return Digest(source.data(), source.size());
}

std::string Util::byte2str(const std::vector<std::uint8_t>& data) {
    std::string hex = Hex(data.data(), data.size());
    // Zeros go in front: the bytes 01 02 give 28 zeros followed by "0102". A full 16-byte digest
    // already has 32 digits and stays as it is, and longer data is not cut.
    if (hex.size() < kMinHexLength) hex.insert(0, kMinHexLength - hex.size(), '0');
    return hex;
}

// Hashes the file in chunks, so memory use does not grow with file size. Exactly one half of the
// result is filled: hex on success, error (prefix plus reason) on failure. Nothing is logged here
// apart from the refusal of a path.
Util::FileDigest Util::md5file(const std::string& file) {
    auto fail = [&](std::string reason) { return FileDigest{{}, std::string(kMd5FileError) + reason}; };
    if (!IsSafeFullPath(file)) return fail(file + ": unsafe path");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(file + ": " + std::strerror(errno));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A missing context or a failed start leaves ok false, which skips the read loop but still
    // passes the close below before the failure is returned.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    // Large enough to keep system calls rare, small enough to stay in the cache the digest reads from.
    static constexpr std::size_t kChunk = 256 * 1024;
    std::vector<unsigned char> buffer(kChunk);
    // Stands for the failures of the digest library; a failed read replaces it with the system's
    // message.
    std::string reason = "digest failed";
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // Zero bytes means the end of the file, so an empty file goes on to the final step and
        // gets the digest of no data.
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data arrived; the same read is simply made
            // again.
            if (errno == EINTR) continue;
            reason = file + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        ok = EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The test of ok comes first so that the final step is not run on a context that is null or
    // has failed.
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return fail(reason);
    return FileDigest{Hex(digest, length), {}};
}

std::string Util::base64_encode(std::string_view text) {
    return Encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string Util::base64_encode(const std::vector<std::uint8_t>& data) {
    return Encode(data.data(), data.size());
}

// Decodes Base64 that may be broken over lines: whitespace is dropped first, then the shape is
// checked, then OpenSSL decodes. Text that fails either step gives an empty result and a warning.
std::vector<std::uint8_t> Util::base64_decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 are where
    // char is signed.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) compact.push_back(c);
    // Padding only at the end, at most two; the decoder itself would take "=" anywhere.
    const std::size_t firstPad = compact.find('=');
    // Counts everything from the first "=" to the end, not just the "=" signs. "A=BC" therefore
    // counts 3 and is refused by the limit of two, while "AB=C" counts 2 and is refused by the
    // search for another character after the first "=".
    const std::size_t pads = firstPad == std::string::npos ? 0 : compact.size() - firstPad;
    const bool wellFormed =
        compact.size() % 4 == 0 && pads <= 2 &&
        (firstPad == std::string::npos || compact.find_first_not_of('=', firstPad) == std::string::npos);
    // Room for three bytes per group of four characters, padding included, since the decoder
    // writes full groups.
    std::vector<std::uint8_t> out(compact.size() / 4 * 3);
    const int written =
        wellFormed ? EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                     int(compact.size()))
                   : -1;
    if (written < 0) {
        platform::LogWarning("base64_decode: the text is not Base64");
        return {};
    }
    // "TWE=" decodes to 3 bytes with 1 pad, leaving the 2 bytes of "Ma". The shape check allows at
    // most two pads in a whole group, so the subtraction cannot go below zero.
    out.resize(std::size_t(written) - pads);  // the decoder counts padding as zero bytes
    return out;
}

// --- files and folders

bool Util::FileExists(const std::string& path) {
    return IsSafeFullPath(path) && IsFile(path);
}

bool Util::DirExists(const std::string& path) {
    std::error_code ec;
    return IsSafeFullPath(path) && fs::is_directory(path, ec);
}

// Makes missing parent folders too. The result is true only when a folder was created: one that
// already exists gives false without a warning, so false alone does not mean failure.
bool Util::CreateDir(const std::string& path) {
    if (!IsSafeFullPath(path)) return false;
    std::error_code ec;
    const bool created = fs::create_directories(path, ec);
    if (ec) platform::LogWarning("CreateDir " + path + ": " + ec.message());
    return created;
}

// Acts on regular files only, because FileExists filters first; a folder or a missing path gives
// false without a deletion.
bool Util::DeleteFile(const std::string& path) {
    if (!FileExists(path)) return false;
    std::error_code ec;
    const bool removed = fs::remove(path, ec);
    if (ec) platform::LogWarning("DeleteFile " + path + ": " + ec.message());
    return removed;
}

// Deletes the files and links at every depth but leaves the folders themselves standing. The
// answer is false when the folder is missing, the walk broke off or a file could not be removed;
// one failure does not stop the remaining deletions.
bool Util::DeleteDir(const std::string& path) {
    if (!DirExists(path)) return false;
    std::error_code ec;
    // Paths are collected first and deleted later, so the directory walk is not disturbed by
    // entries vanishing under it.
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // A link to a folder also reports as a directory, hence the second test: the link itself
        // is deleted, and the walk does not descend into its target.
        if (!it->is_directory(ec) || it->is_symlink(ec)) files.push_back(it->path());
    }
    // Taken before the deletions, which reuse ec. Files found before a broken walk are still
    // deleted, though the result is then false.
    bool ok = !ec;
    if (ec) platform::LogWarning("DeleteDir " + path + ": " + ec.message());
    for (const fs::path& file : files) {
        // remove also answers false, but without an error, when the file is already gone; that is
        // not counted as a failure.
        if (!fs::remove(file, ec) && ec) {
            platform::LogWarning("DeleteDir " + file.string() + ": " + ec.message());
            ok = false;
        }
    }
    return ok;
}

std::string Util::GetFileText(const std::string& path) {
    std::string text = ReadAll(path).value_or(std::string());
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first line or key of the
    // text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

// Splits at "\r\n", "\n" or a lone "\r". "a\r\n\r\nb\n" gives "a", "" and "b": empty lines inside
// are kept, while a break at the very end adds none. A missing file looks like an empty one, with
// no lines.
std::vector<std::string> Util::GetFileLines(const std::string& path) {
    const std::string text = GetFileText(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // "\r\n" is one break and takes two characters; stepping by one would add an empty line
        // after each Windows line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// --- Lua and the engine

bool Util::CallMethod(std::string_view module, std::string_view func, const ScriptArgs& args) {
    IScriptCalls* lua = ScriptCalls();
    // False also covers the case that no script engine is there to call.
    return lua != nullptr && lua->CallGlobal(module, func, args);
}

void Util::ClearMemory() {
    // The host frees memory as it goes and bundles free their assets on unload; the Lua heap is the only
    // collected one.
    if (IScriptCalls* lua = ScriptCalls()) lua->CollectGarbage();
}

void Util::Log(std::string_view text) {
    LogWriter::LuaPrint(text);
}

void Util::LogWarning(std::string_view text) {
    platform::LogWarning(text);
}

void Util::LogError(std::string_view text) {
    platform::LogError(text);
}

// --- conversions and small services

int Util::Int(const Value& o) {
    return ToInteger<int>(o, "Int");
}

std::int64_t Util::Long(const Value& o) {
    return ToInteger<std::int64_t>(o, "Long");
}

// Converts to a float rounded to two decimals: 3.14159 becomes 314.159, then 314, then 3.14. In
// the default rounding mode halves go to the even neighbour, so 0.125 becomes 0.12. Nil is 0
// without a warning.
float Util::Float(const Value& o) {
    std::optional<double> value;
    if (o.IsNil()) {
        value = 0.0;
    } else if (const bool* b = o.As<bool>()) {
        value = *b ? 1.0 : 0.0;
    } else if (const std::int64_t* i = o.As<std::int64_t>()) {
        value = double(*i);
    } else if (const double* d = o.As<double>()) {
        value = *d;
    } else if (const std::string* s = o.As<std::string>()) {
        value = ParseNumber<double>(*s);
    }
    if (!value) {
        ConversionFailed("Float", o);
        return 0.f;
    }
    // Narrowed to float first, so the rounding sees the value a float can hold, then widened so
    // that the multiplication by 100 loses little.
    const double single = double(float(*value));
    // Beyond 1e16 a float has no decimals left to round.
    if (!(std::fabs(single) < 1e16)) return float(single);
    return float(std::nearbyint(single * 100.0) / 100.0);
}

int Util::Random(int min, int max) {
    return platform::Random::Range(min, max);
}

float Util::Random(float min, float max) {
    return platform::Random::Range(min, max);
}

std::string Util::Uid(std::string_view uid) {
    // "a_b_12" gives "12", a text without "_" comes back whole, and one that ends in "_" gives "".
    const std::size_t last = uid.rfind('_');
    return std::string(last == std::string_view::npos ? uid : uid.substr(last + 1));
}

// Returns the wall-clock time in milliseconds since the Unix epoch, so it can jump when the system
// clock is set. While an engine is running, each call also switches the scene kToggledScene:
// unloaded if it is loaded, loaded if not.
std::int64_t Util::GetTime() {
    if (platform::Engine* engine = platform::Engine::Current()) {
        if (engine->IsSceneLoaded(kToggledScene)) {
            engine->UnloadScene(kToggledScene);
        } else {
            engine->LoadScene(kToggledScene, true);
        }
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string Util::float_to_str(float v) {
    char text[32];
    // Writes the shortest digits that read back as the same float, so 0.1f gives "0.1",
    // independent of the locale. No NUL is written; end marks where the text stops.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ec == std::errc() ? end : text);
}

std::string Util::int_to_str(std::int64_t v) {
    return std::to_string(v);
}

// Positive counts shift left, negative ones right, and counts wrap at 32 because shifting a 32-bit
// value by 32 or more is undefined: a shift of 33 acts as 1.
int Util::bit_shift(int base, int shift) {
    // Widened before the sign is turned, since the smallest int has no positive counterpart. The
    // right shift keeps the sign: -8 shifted by -1 gives -4.
    if (shift <= 0) return base >> int(-std::int64_t(shift) % 32);
    // Shifted as unsigned, so bits that reach or pass the sign bit are simply moved or dropped; 1
    // shifted by 31 gives the smallest int.
    return int(std::uint32_t(base) << (shift % 32));
}

bool Util::NetAvailable() {
    return platform::Application::InternetReachability() != platform::Reachability::None;
}

bool Util::IsWifi() {
    return platform::Application::InternetReachability() == platform::Reachability::Wifi;
}

std::string Util::SystemLanguage() {
    return platform::Application::SystemLanguage();
}

std::string Util::GetAndroidAdvertiserId() {
    namespace android = platform::android;
    // The identifier is asked for on behalf of the running activity; without one there is none to give.
    android::ClassRef player = android::Bridge::FindClass(android::kPlayerClass);
    android::CallResult activity = player ? player->GetStatic(android::kCurrentActivityField)
                                          : android::CallResult::Fail("no player class");
    const auto ref = activity.As<android::ObjectRef>();
    // The activity serves only as a precondition and is not passed on. Two cases end here: the
    // lookup failed, which logs its error, or it worked but returned no object, which logs "no
    // current activity".
    if (!ref || !*ref) {
        LogWarning("GetAndroidAdvertiserId: " +
                   (activity.Ok() ? std::string("no current activity") : activity.error));
        return {};
    }
    android::OsAnswer<std::string> id = android::Os::AdvertisingId();
    if (!id.Ok()) LogWarning("GetAndroidAdvertiserId: " + id.error);
    return id.Ok() ? id.value : std::string();
}

// --- scene objects

platform::SceneObject* Util::Child(platform::SceneObject* go, std::string_view subnode) {
    return go ? go->FindChild(subnode) : nullptr;
}

platform::SceneObject* Util::Peer(platform::SceneObject* go, std::string_view subnode) {
    // Searches from the parent, so an object without one has no peers and gives nullptr.
    return go && go->Parent() ? go->Parent()->FindChild(subnode) : nullptr;
}

int Util::GetValidChildCount(platform::SceneObject* trans) {
    if (!trans) return 0;
    int count = 0;
    // Counts direct children by their own active flag; grandchildren are not visited.
    for (int i = 0; i < trans->ChildCount(); ++i) count += trans->Child(i)->IsActiveSelf() ? 1 : 0;
    return count;
}

namespace {
// Hiding by position leaves the object's active flag alone.
constexpr float kOffScreen = 10000.f;

void MoveAxis(platform::SceneObject* trans, int axis, bool active) {
    auto* element = trans ? trans->GetComponent<platform::ui::UiElement>() : nullptr;
    if (element == nullptr) return;
    platform::Vector3 position = element->LocalPosition();
    (axis == 0 ? position.x : position.y) = active ? 0.f : kOffScreen;
    element->SetLocalPosition(position);
}
}  // namespace

void Util::SetActiveX(platform::SceneObject* trans, bool active) {
    MoveAxis(trans, 0, active);
}
void Util::SetActiveY(platform::SceneObject* trans, bool active) {
    MoveAxis(trans, 1, active);
}

void Util::ClearChild(platform::SceneObject* go) {
    if (!go) return;
    // Works on a snapshot, so the loop does not depend on what Destroy does to the live child
    // list; the last child goes first.
    const auto children = go->ChildrenSnapshot();
    for (auto it = children.rbegin(); it != children.rend(); ++it) platform::Destroy(*it);
}

// --- scripts

namespace {

// Always answers false, so a check can log and refuse in one return statement.
bool Refused(const std::string& path, std::string_view operation, std::string_view what) {
    platform::LogWarning(std::string(operation) + ": \"" + path + "\" is outside the folders scripts may " +
                         std::string(what));
    return false;
}

using Check = bool (*)(const std::string&, std::string_view);

// Picks one function out of an overload set of static members.
template <class Sig>
constexpr Sig* Overload(Sig* function) {
    return function;
}

// A file operation of Util as scripts call it: the path is checked first.
template <class R>
auto Guarded(std::string_view operation, Check check, R (*f)(const std::string&)) {
    return [operation, check, f](const std::string& path) { return check(path, operation) ? f(path) : R(); };
}

}  // namespace

bool Util::ScriptMayRead(const std::string& path, std::string_view operation) {
    // System calls read a path only up to its first NUL, so a path holding one could be checked as
    // one name and opened as another. Beyond that, reading is allowed in the data folder and in
    // the built-in content.
    if (path.find('\0') == std::string::npos &&
        (platform::IsInsideFolder(path, DataPath()) || platform::IsInsideFolder(path, AppContentPath())))
        return true;
    return Refused(path, operation, "read");
}

bool Util::ScriptMayWrite(const std::string& path, std::string_view operation) {
    // Narrower than reading: the built-in content folder is left out, so scripts can change only
    // what lies in the data folder.
    if (path.find('\0') == std::string::npos && platform::IsInsideFolder(path, DataPath())) return true;
    return Refused(path, operation, "change");
}

void Util::Describe(platform::reflect::ClassBuilder<Util>& c) {
    using Bytes = std::vector<std::uint8_t>;
    // The quoted names are what scripts call, so changing one breaks scripts even if the C++ name
    // stays. An operation that takes a file path needs its check here, because the function behind
    // it tests only the path's form and not its folder.
    c.Name("Corvix.Util")
        .StaticProperty("AssetsVersion", &Util::AssetsVersion, &Util::SetAssetsVersion)
        .StaticProperty("DataPath", &Util::DataPath)
        .StaticProperty("HotDataPath", &Util::HotDataPath)
        .StaticProperty("StreamDataPath", &Util::StreamDataPath)
        .StaticMethod("AppContentPath", &Util::AppContentPath)
        .StaticMethod("InitDataPath", &Util::InitDataPath)
        // The path, then whether it is a downloaded copy.
        .StaticMethod("GetFinalPath",
                      [](std::string pathname, bool relative) {
                          // GetFinalPath reports the copy's origin through a reference; the pair
                          // carries both answers back as return values.
                          bool local = false;
                          std::string path = GetFinalPath(pathname, relative, local);
                          return std::pair(std::move(path), local);
                      })
        .StaticMethod("GetRelativePath", &Util::GetRelativePath)
        .StaticMethod("md5", Overload<std::string(std::string_view)>(&Util::md5))
        .StaticMethod("md5", Overload<std::string(const Bytes&)>(&Util::md5))
        .StaticMethod("md5_data", Overload<Bytes(std::string_view)>(&Util::md5_data))
        .StaticMethod("md5_data", Overload<Bytes(const Bytes&)>(&Util::md5_data))
        .StaticMethod("byte2str", &Util::byte2str)
        // A failure is a script error with the text "md5file() fail, error:" + the reason.
        .StaticMethod(
            "md5file",
            [](const std::string& file) {
                // Throws where Guarded would return an empty value, since an empty digest could be
                // mistaken for a result. The check has already logged its own warning.
                if (!ScriptMayRead(file, "Util.md5file"))
                    throw std::runtime_error(std::string(kMd5FileError) + "outside the readable folders");
                FileDigest digest = md5file(file);
                if (!digest) throw std::runtime_error(digest.error);
                return digest.hex;
            })
        .StaticMethod("base64_encode", Overload<std::string(std::string_view)>(&Util::base64_encode))
        .StaticMethod("base64_encode", Overload<std::string(const Bytes&)>(&Util::base64_encode))
        .StaticMethod("base64_decode", &Util::base64_decode)
        .StaticMethod("FileExists", Guarded("Util.FileExists", &Util::ScriptMayRead, &Util::FileExists))
        .StaticMethod("DirExists", Guarded("Util.DirExists", &Util::ScriptMayRead, &Util::DirExists))
        .StaticMethod("CreateDir", Guarded("Util.CreateDir", &Util::ScriptMayWrite, &Util::CreateDir))
        .StaticMethod("DeleteFile", Guarded("Util.DeleteFile", &Util::ScriptMayWrite, &Util::DeleteFile))
        .StaticMethod("DeleteDir", Guarded("Util.DeleteDir", &Util::ScriptMayWrite, &Util::DeleteDir))
        .StaticMethod("GetFileText", Guarded("Util.GetFileText", &Util::ScriptMayRead, &Util::GetFileText))
        .StaticMethod("GetFileLines", Guarded("Util.GetFileLines", &Util::ScriptMayRead, &Util::GetFileLines))
        .StaticMethod(
            "CallMethod",
            [](std::string module, std::string func, ScriptArgs args) {
                return CallMethod(module, func, args);
            },
            platform::reflect::Defaults(ScriptArgs()))
        .StaticMethod("ClearMemory", &Util::ClearMemory)
        .StaticMethod("Log", &Util::Log)
        .StaticMethod("LogWarning", &Util::LogWarning)
        .StaticMethod("LogError", &Util::LogError)
        .StaticMethod("Int", &Util::Int)
        .StaticMethod("Long", &Util::Long)
        .StaticMethod("Float", &Util::Float)
        .StaticMethod("Random", Overload<int(int, int)>(&Util::Random))
        .StaticMethod("Random", Overload<float(float, float)>(&Util::Random))
        .StaticMethod("Uid", &Util::Uid)
        .StaticMethod("GetTime", &Util::GetTime)
        .StaticMethod("float_to_str", &Util::float_to_str)
        .StaticMethod("int_to_str", &Util::int_to_str)
        .StaticMethod("bit_shift", &Util::bit_shift)
        .StaticProperty("NetAvailable", &Util::NetAvailable)
        .StaticProperty("IsWifi", &Util::IsWifi)
        .StaticProperty("SystemLanguage", &Util::SystemLanguage)
        .StaticMethod("GetAndroidAdvertiserId", &Util::GetAndroidAdvertiserId)
        .StaticMethod("GetIOSIDFA", &Util::GetIOSIDFA)
        .StaticMethod("GetIOSIDFV", &Util::GetIOSIDFV)
        .StaticMethod("CheckEnvironment", &Util::CheckEnvironment)
        .StaticMethod("CheckRuntimeFile", &Util::CheckRuntimeFile)
        .StaticMethod("Child", &Util::Child)
        .StaticMethod("Peer", &Util::Peer)
        .StaticMethod("GetValidChildCount", &Util::GetValidChildCount)
        .StaticMethod("ClearChild", &Util::ClearChild)
        .StaticMethod("SetActiveX", &Util::SetActiveX)
        .StaticMethod("SetActiveY", &Util::SetActiveY)
        .StaticMethod("SaveStorage", &Util::SaveStorage)
        .StaticMethod("GetStorage", &Util::GetStorage)
        .StaticMethod("SelectFile", &Util::SelectFile)
        .StaticMethod("RevokeURL", &Util::RevokeURL)
        .StaticMethod("OpenURL", &Util::OpenURL)
        .StaticMethod("SaveLog", &Util::SaveLog)
        .StaticMethod("SyncLoadProgress", &Util::SyncLoadProgress)
        .StaticMethod("ResizeCanvas", &Util::ResizeCanvas);
}

}  // namespace Corvix

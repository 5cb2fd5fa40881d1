// Configuration files and stored credentials of the reference server.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "tools/corvix-rtserver/server.h"

namespace Corvix::rtserver {

namespace {

using nlohmann::json;
using platform::realtime::Params;

// The lowest PBKDF2 iteration count accepted: MakeCredential makes nothing below it, LoadUsers
// rejects an entry below it and VerifyPassword answers false. Raising it therefore shuts out
// stored entries with a lower count.
constexpr int kMinIterations = 1000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// High half of the byte first, so 0x3f becomes "3f" and the text is twice as long as the data.
std::string Hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// The inverse of Hex, and as strict: an odd length or an upper-case digit gives nothing. Empty
// text gives an empty string, so a caller that needs a certain length has to check it.
std::optional<std::string> Unhex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (char c : text.substr(i, 2)) {
            // For "3f", v is 3 after the first digit, then 3 << 4 = 48, and 48 | 15 = 63.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else
                return std::nullopt;
        }
        out += char(v);
    }
    return out;
}

// PBKDF2 with HMAC-SHA256. The salt is the raw bytes, not their hex text, and another digest or
// output length would make the hashes already stored in users files useless.
std::optional<std::string> Derive(std::string_view password, const std::string& salt, int iterations) {
    unsigned char out[kHashBytes];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), iterations,
                          EVP_sha256(), int(kHashBytes), out) != 1) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<char*>(out), kHashBytes);
}

// Throws std::runtime_error with the path of the bad element; the loader turns it into its error.
struct Reader {
    std::string where;
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw std::runtime_error(path + ": " + problem);
    }
    // Rejecting unknown keys makes a misspelt setting an error instead of a default that quietly
    // stays. It also proves that the element is an object, which the contains() and [] calls after
    // it rely on.
    void Keys(const json& object, const std::string& path, std::set<std::string> allowed) const {
        if (!object.is_object()) Fail(path, "must be an object");
        for (const auto& [key, _] : object.items()) {
            if (!allowed.count(key)) Fail(path, "unknown key \"" + key + "\"");
        }
    }
    std::string Text(const json& v, const std::string& path) const {
        if (!v.is_string()) Fail(path, "must be a string");
        return v.get<std::string>();
    }
    // Both bounds are allowed values. A number written with a fraction, such as 5.0, is not an
    // integer here and is refused.
    long long Integer(const json& v, const std::string& path, long long min, long long max) const {
        if (!v.is_number_integer()) Fail(path, "must be an integer");
        const auto i = v.get<long long>();
        if (i < min || i > max)
            Fail(path, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
        return i;
    }
};

// Room variables take their type from the JSON value. Null, lists and nested objects are refused,
// with the variable's own path in the message.
Params VariablesFrom(const Reader& r, const json& object, const std::string& path) {
    if (!object.is_object()) r.Fail(path, "must be an object");
    Params out;
    for (const auto& [key, v] : object.items()) {
        const std::string at = path + "." + key;
        if (v.is_boolean())
            out.PutBool(key, v.get<bool>());
        else if (v.is_number_integer()) {
            // The smallest type that holds the number is chosen: 2000000000 is stored as an int,
            // 3000000000 as a long. 2.0 does not come here, since JSON parsing makes it a double.
            const auto i = v.get<long long>();
            if (i >= INT32_MIN && i <= INT32_MAX)
                out.PutInt(key, int(i));
            else
                out.PutLong(key, i);
        } else if (v.is_number())
            out.PutDouble(key, v.get<double>());
        else if (v.is_string())
            out.PutText(key, v.get<std::string>());
        else
            r.Fail(at, "must be a boolean, a number or a string");
    }
    return out;
}

// Reads {"users": [...]} into a map by user name. Any bad entry fails the whole file, by an
// exception that LoadConfig catches.
std::map<std::string, Credential, std::less<>> LoadUsers(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        // Parse errors are json::exception, which is not a std::runtime_error, so they are
        // converted here to reach the one handler in LoadConfig.
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    Reader r{file.string()};
    std::map<std::string, Credential, std::less<>> users;
    try {
        r.Keys(doc, "users file", {"users"});
        if (!doc.contains("users") || !doc["users"].is_array()) r.Fail("users", "must be a list");
        int index = 0;
        for (const auto& u : doc["users"]) {
            const std::string path = "users[" + std::to_string(index++) + "]";
            r.Keys(u, path, {"name", "salt", "hash", "iterations"});
            // All four keys must be present before they are read: [] on a const JSON object has
            // undefined behaviour for a missing key.
            for (const char* key : {"name", "salt", "hash", "iterations"}) {
                if (!u.contains(key)) r.Fail(path, std::string("misses \"") + key + "\"");
            }
            Credential c{r.Text(u["salt"], path + ".salt"), r.Text(u["hash"], path + ".hash"),
                         int(r.Integer(u["iterations"], path + ".iterations", kMinIterations, 10'000'000))};
            // Checked while loading, so that a damaged entry stops the start instead of failing
            // each login of that user. The hash must be 64 digits; the salt may have any even
            // length.
            if (!Unhex(c.salt) || !Unhex(c.hash) || Unhex(c.hash)->size() != kHashBytes) {
                r.Fail(path, "salt and hash must be lower-case hex (hash of 32 bytes)");
            }
            // emplace keeps the first entry when a name occurs twice.
            users.emplace(r.Text(u["name"], path + ".name"), std::move(c));
        }
    } catch (const std::runtime_error& e) {
        // Adds the users file's name, and LoadConfig puts its own in front: "server.json:
        // users.json: users[0]: misses "salt"".
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    return users;
}

}  // namespace

// Derives from the raw random salt and stores salt and hash as hex, 32 and 64 digits. The
// iteration count is kept with them because VerifyPassword must repeat the same derivation.
std::optional<Credential> MakeCredential(std::string_view password, int iterations) {
    unsigned char salt[kSaltBytes];
    if (iterations < kMinIterations || RAND_bytes(salt, int(kSaltBytes)) != 1) return std::nullopt;
    const std::string saltText(reinterpret_cast<char*>(salt), kSaltBytes);
    auto hash = Derive(password, saltText, iterations);
    if (!hash) return std::nullopt;
    return Credential{Hex(salt, kSaltBytes),
                      Hex(reinterpret_cast<const unsigned char*>(hash->data()), hash->size()), iterations};
}

// Derives a hash from the given password with the stored salt and count, then compares. A
// malformed credential counts as a wrong password.
bool VerifyPassword(const Credential& credential, std::string_view password) {
    const auto salt = Unhex(credential.salt);
    const auto expected = Unhex(credential.hash);
    if (!salt || !expected || credential.iterations < kMinIterations) return false;
    const auto actual = Derive(password, *salt, credential.iterations);
    // The sizes must match first, because CRYPTO_memcmp reads the same number of bytes from both.
    // Its running time does not depend on where the bytes differ.
    return actual && actual->size() == expected->size() &&
           CRYPTO_memcmp(actual->data(), expected->data(), actual->size()) == 0;
}

// What main uses without --config. LoadConfig does not start from it, so a configuration file gets
// only the zones it lists.
ServerConfig DefaultConfig() {
    ServerConfig config;
    ZoneConfig zone;
    zone.name = "Bingo";
    zone.placeInGroup = 1;
    zone.rooms.push_back({"Lobby", 1, 0, {}});
    config.zones.push_back(std::move(zone));
    return config;
}

// Unknown keys, wrong types and values out of range all end the load with the path of the element
// in error; no partly filled configuration is returned.
std::optional<ServerConfig> LoadConfig(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        error = file.string() + ": " + e.what();
        return std::nullopt;
    }
    Reader r{file.string()};
    ServerConfig config;
    try {
        r.Keys(doc, "configuration",
               {"zones", "maxFrameBytes", "maxPreLoginFrameBytes", "maxQueuedOutputBytes", "maxBufferedBytes",
                "maxConnections", "handshakeTimeoutMs", "idleTimeoutMs"});
        // A key that is absent leaves out as it was, so the defaults of ServerConfig hold. The
        // cast gives the checked number the type of the field.
        const auto limit = [&](const char* key, auto& out, long long min, long long max) {
            if (doc.contains(key))
                out = std::remove_reference_t<decltype(out)>(r.Integer(doc[key], key, min, max));
        };
        // 64 << 20 is 67108864, so a frame limit may reach 64 MiB. The larger bounds below use
        // 1ll, since 1 << 34 does not fit an int.
        limit("maxFrameBytes", config.maxFrameBytes, 64, 64 << 20);
        limit("maxPreLoginFrameBytes", config.maxPreLoginFrameBytes, 64, 64 << 20);
        limit("maxQueuedOutputBytes", config.maxQueuedOutputBytes, 1024, 1ll << 30);
        limit("maxBufferedBytes", config.maxBufferedBytes, 1 << 16, 1ll << 34);
        limit("maxConnections", config.maxConnections, 1, 1 << 20);
        // The durations pass through plain numbers that start at the defaults, so an absent key
        // writes the default back unchanged. The upper bounds are one hour and one day.
        long long handshakeMs = config.handshakeTimeout.count(), idleMs = config.idleTimeout.count();
        limit("handshakeTimeoutMs", handshakeMs, 1, 3'600'000);
        limit("idleTimeoutMs", idleMs, 1, 86'400'000);
        config.handshakeTimeout = std::chrono::milliseconds(handshakeMs);
        config.idleTimeout = std::chrono::milliseconds(idleMs);
        if (!doc.contains("zones") || !doc["zones"].is_array()) r.Fail("zones", "must be a list");
        int zi = 0;
        for (const auto& z : doc["zones"]) {
            const std::string zp = "zones[" + std::to_string(zi++) + "]";
            r.Keys(z, zp, {"name", "usersFile", "placeInGroup", "rooms"});
            ZoneConfig zone;
            if (!z.contains("name")) r.Fail(zp, "misses \"name\"");
            zone.name = r.Text(z["name"], zp + ".name");
            if (z.contains("placeInGroup"))
                zone.placeInGroup =
                    int(r.Integer(z["placeInGroup"], zp + ".placeInGroup", INT32_MIN, INT32_MAX));
            if (z.contains("usersFile")) {
                // A relative path is taken from the configuration file's folder, not the working
                // directory; an absolute one replaces that folder.
                zone.users = LoadUsers(file.parent_path() / r.Text(z["usersFile"], zp + ".usersFile"));
                // An empty list would leave the same empty map as a zone without a usersFile, so
                // it is an error rather than a silent change of meaning.
                if (zone.users.empty()) r.Fail(zp + ".usersFile", "lists no user");
            }
            int ri = 0;
            // A zone without "rooms" is valid and gets none.
            for (const auto& room : z.value("rooms", json::array())) {
                const std::string rp = zp + ".rooms[" + std::to_string(ri++) + "]";
                r.Keys(room, rp, {"name", "group", "maxUsers", "variables"});
                if (!room.contains("name")) r.Fail(rp, "misses \"name\"");
                RoomConfig rc;
                rc.name = r.Text(room["name"], rp + ".name");
                if (room.contains("group"))
                    rc.group = int(r.Integer(room["group"], rp + ".group", INT32_MIN, INT32_MAX));
                if (room.contains("maxUsers"))
                    rc.maxUsers = int(r.Integer(room["maxUsers"], rp + ".maxUsers", 0, INT32_MAX));
                if (room.contains("variables"))
                    rc.variables = VariablesFrom(r, room["variables"], rp + ".variables");
                zone.rooms.push_back(std::move(rc));
            }
            config.zones.push_back(std::move(zone));
        }
    } catch (const std::runtime_error& e) {
        error = file.string() + ": " + e.what();
        return std::nullopt;
    }
    return config;
}

}  // namespace Corvix::rtserver

/*
 * Builds asset and script bundles from a source tree, writes the content folder with its lists,
 * and optionally publishes a server tree with compressed copies and signatures; it also makes the
 * signing keys. Packer first collects the content files in a name-sorted map and the bundle
 * dependencies in a graph, so the main bundle, which serializes that graph, must be built after
 * the others. Writing starts once building has succeeded, and the server step reuses the same map.
 * Errors inside travel as exceptions up to Pack, which turns them into a false result and a
 * message, while the key functions report through their return values.
 */
#include "tools/corvix-pack/pack.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/template.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"
#include "platform/render/render.h"
#include "tools/content-coding/content_coding.h"

namespace Corvix::pack {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::bundle::AssetType;

namespace {
constexpr std::string_view kDescription = "bundle.json";
constexpr std::string_view kSettings = "pack.json";
constexpr std::string_view kScriptsFolder = "lua";
constexpr std::string_view kConfigFolder = "config";
constexpr std::string_view kScenesFolder = "scenes";
constexpr std::string_view kMainBundle = "StreamingAssets";
constexpr std::string_view kScriptListHeader = "# corvix script bundles\n";
constexpr std::string_view kEditionFolder = "AppCoins";
constexpr std::string_view kPlatformFolder = "Android";

const std::string kHelp =
    R"(usage: corvix-pack <source-dir> <content-dir> [--server <server-dir> [--sign <key.pem>]]
       corvix-pack keygen <key-dir>

Builds the built-in content folder from a content source tree; with --server, also the content server's
tree. The same source always gives byte-identical files. Every file is written under a temporary name and
renamed into place.

In the server tree every file that shrinks gets compressed copies beside it, "<file>.zst" and "<file>.gz",
for servers that answer with them when the client accepts the coding. With --sign, every list published
there gets "<list>.sig": the Base64 Ed25519 signature of the list's exact bytes by the private key.
`keygen` writes a fresh key pair into <key-dir>: list-signing-private.pem (readable by its owner only;
never replaced) and list-signing-public.pem, whose text is the host's "ListPublicKey" setting. When the
environment variable CORVIX_PACK_PASSPHRASE is set, keygen encrypts the private key with it and --sign
opens the key with it.

Source layout:
  pack.json              optional settings:
                           {"liteScriptFolders": ["", "Logic"],   script folders needed before the game
                                                                  starts ("" is lua/ itself; default: all)
                            "assetVersion": "1.0.0",              server folder of the main list
                            "configVersion": "1",                 server folder Config_<v>
                            "sceneVersion": "1",                  server folder Scene_<v>
                            "sceneSubVersions": {"scene_4": 2}}   scene sub-versions (default 1)
  <Folder>/bundle.json   one folder per asset bundle, built into "<folder in lower case>.qab":
                           {"dependencies": ["Common"],           other bundle folders it needs
                            "force": false,                       force flag of its file-list entry
                            "assets": [{"file": "Login.template.json", "name": "Login", "type": "template"}]}
                         Without "assets", every file below the folder is an asset named by its file name
                         without the extension, typed by the extension:
                           .png .jpg .jpeg texture      .wav .ogg audio_clip     .ttf .otf font
                           .template.json template      .sprite.json sprite      .atlas.json sprite_atlas
                           .material.json material      .shader shader           .skel .skel.json skeleton_data
                         A shader is a GLSL ES 3.00 program text (see platform/render/render.h) whose
                         uniforms may carry defaults ("uniform float _Range; // default 1"); packing
                         fails when it does not compile or a default is malformed.
                           anything else text
  lua/                   scripts (.lua and .pb files); every folder becomes the script bundle
                         "lua/lua_<folder, lower case, '/' as '_'>.qab" ("lua/lua.qab" for lua/ itself)
                         holding "<Name>.lua.bytes" and "<name>.pb.bytes"
  config/                (--server) configuration files, listed in "config_md5"
  scenes/scene_<n>/      (--server) scene files, listed in "scene_md5"

Content folder:
  StreamingAssets        main bundle: the manifest "AssetBundleManifest" of every bundle
  <folder>.qab           the asset bundles
  lua/lua_*.qab          the script bundles
  lua/lua_bundles.txt    header line, then every script bundle
  lua/lua_bundles_lite.txt  header line, then the script bundles of liteScriptFolders
  files1.txt             the main bundle and the asset bundles
  files2.txt             the script bundles and the two script lists
  List lines: "<name>|<lower-case md5>|<size>|<force>", sorted by name.

Server tree:
  AppCoins/<assetVersion>/files1.txt     every content file, with the files beside it
  AppCoins/Config_<configVersion>/config_md5
  Android/Scene_<sceneVersion>/scene_md5 scene files (each scene gets "files_res" ending in
                                          "subver:<n>"), then one "scene_<n>:<sub-version>" line per scene
  <file>.zst, <file>.gz                  compressed copies of the files (lists included) that shrink
  <list>.sig                             with --sign: the signature of each list

Template documents, sprite, atlas and material documents: see docs/content-format.md.
)";

using Corvix::coding::Coding;

// A deleter with no state lets a KeyPtr be created empty or returned as nullptr; BioPtr, which
// stores a function pointer, needs that pointer passed in each time.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Hands OpenSSL the passphrase, and nothing when there is none: an encrypted key then fails to open
// instead of asking at a terminal.
int GivePassphrase(char* buffer, int size, int, void* user) {
    const std::string_view passphrase = *static_cast<const std::string_view*>(user);
    // A passphrase longer than OpenSSL's buffer is not cut short, since a shortened one would be a
    // different passphrase; no characters are handed over instead.
    if (passphrase.empty() || passphrase.size() > std::size_t(size)) return 0;
    std::copy(passphrase.begin(), passphrase.end(), buffer);
    return int(passphrase.size());
}

KeyPtr ReadPrivateKey(std::string_view pem, std::string_view passphrase) {
    // BIO_new_mem_buf takes its length as an int and reads a negative one as "measure the string
    // yourself", so a size beyond int must not reach the cast.
    if (pem.size() > std::size_t(std::numeric_limits<int>::max())) return nullptr;
    // The BIO reads straight from the caller's text without copying it, so `pem` has to stay alive
    // until the key is parsed.
    const BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
    KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase, &passphrase) : nullptr);
    // Other key kinds, such as RSA, parse just as well, so the kind is checked here. Sign depends
    // on it, because it names no digest.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// Gives the signature as one line of Base64 with a newline at the end. The first EVP_DigestSign
// call, with no buffer, asks only for the length, and the second one signs.
std::optional<std::string> Sign(EVP_PKEY* key, std::string_view bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const auto* message = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = 0;
    // Ed25519 signs the message itself: no separate digest.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, message, bytes.size()) != 1)
        return std::nullopt;
    std::vector<unsigned char> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, message, bytes.size()) != 1)
        return std::nullopt;
    // EVP_EncodeBlock writes 4 characters for every 3 bytes begun, plus a terminating zero. A
    // 64-byte Ed25519 signature needs 4 * ((64 + 2) / 3) = 88 characters, so 89 are reserved and
    // the resize below drops the zero.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature.data(), int(length));
    text.resize(std::size_t(written));
    return text + "\n";
}

std::string MemoryText(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into memory the BIO owns, so the text is copied out before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, std::size_t(size)) : std::string();
}

// Creates the file, failing when it exists, and writes the text.
bool WriteNewFile(const fs::path& path, std::string_view text, mode_t mode) {
    // O_EXCL makes the existence test and the creation one step, and also refuses a link at that
    // name. The mode applies from the moment of creation, so a private key is at no time readable
    // under wider permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        // A write may take only part of the text; the loop goes on from `done`, and an error or a
        // zero count ends it as a failure.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? std::size_t(n) : 0;
    }
    // fsync and close come before `&& ok`, so they run even after a failed write: the descriptor
    // is closed either way, and an error that shows up late still counts.
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// The exception that carries a message from inside the packing code to Pack, which copies it into
// its error text.
struct Failure {
    std::string what;
};

// Since this doesn't return, code after a failed check may rely on the checked condition without a
// branch of its own.
[[noreturn]] void Fail(std::string what) {
    throw Failure{std::move(what)};
}

// Reads in binary mode, so the bytes that get hashed and packed are those on disk. An empty file
// gives an empty string; one that can't be opened ends the run.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Readers of `path` see either the old file or the complete new one. The temporary file sits in
// the same folder because a rename replaces a file in one step only within one file system, and
// the process number keeps two runs from sharing it.
void WriteAtomically(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    // An error here is not tested on its own: without the folder the temporary file can't be
    // opened, and the flush check below reports that.
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushing pushes the buffered bytes out, so a full disk or a file that never opened is
        // noticed before the old file is replaced.
        if (!out.flush()) Fail("cannot write " + temp.string());
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        Fail("cannot rename into " + path.string());
    }
}

Json ReadJson(const fs::path& path) {
    // With exceptions switched off, broken JSON gives a discarded value, so the message can name
    // the file.
    Json doc = Json::parse(ReadFile(path), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) Fail(path.string() + ": not a JSON object");
    return doc;
}

// Regular files below a folder, as sorted relative paths with "/" separators. Hidden entries are skipped;
// links are refused so nothing outside the source tree is packed.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    // A missing folder counts as empty, which is what makes lua/ and config/ optional in a source
    // tree.
    if (!fs::is_directory(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            // Skipping the entry alone would still walk into a hidden folder and pack what is
            // inside.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // This must come before the regular-file test, which follows links and would accept one
        // that points to a file.
        if (it->is_symlink()) Fail(it->path().string() + ": links are not packed");
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
    }
    // The file system returns entries in no particular order; sorting keeps the order in which
    // assets are added the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

struct TypeRule {
    std::string_view suffix;
    AssetType type;
};
// No suffix in this table ends with another one, so the order doesn't matter now. A plain ".json"
// rule would have to stand below the compound ones, or it would take their files.
constexpr TypeRule kTypeRules[] = {
    {".template.json", AssetType::Template},
    {".sprite.json", AssetType::Sprite},
    {".atlas.json", AssetType::SpriteAtlas},
    {".material.json", AssetType::Material},
    {".skel.json", AssetType::SkeletonData},
    {".skel", AssetType::SkeletonData},
    {".png", AssetType::Texture},
    {".jpg", AssetType::Texture},
    {".jpeg", AssetType::Texture},
    {".wav", AssetType::AudioClip},
    {".ogg", AssetType::AudioClip},
    {".ttf", AssetType::Font},
    {".otf", AssetType::Font},
    {".shader", AssetType::Shader},
};

// Drops the folders and the matched suffix: "ui/Login.template.json" gives "Login" as a template.
// Matching uses a lower-case copy but the name is cut from the original, so "Icon.PNG" gives
// "Icon" as a texture.
std::pair<std::string, AssetType> NameAndType(const std::string& relative) {
    const std::string file = fs::path(relative).filename().string();
    const std::string lower = platform::ToLower(file);
    for (const auto& rule : kTypeRules)
        if (lower.size() > rule.suffix.size() && lower.ends_with(rule.suffix))
            return {file.substr(0, file.size() - rule.suffix.size()), rule.type};
    // Only the last extension goes: "a.b.txt" becomes the text asset "a.b". A name whose only dot
    // is the first character is kept whole.
    const auto dot = file.rfind('.');
    return {dot == 0 || dot == std::string::npos ? file : file.substr(0, dot), AssetType::TextAsset};
}

// One finished output file held in memory, with the flag shown at the end of its list line.
struct Entry {
    std::string bytes;
    bool force = false;
};
// Relative output name -> content.
using Outputs = std::map<std::string, Entry>;

std::vector<std::uint8_t> AsBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The writer can only write to a path, so the bundle takes a detour through a scratch file to
// become bytes for hashing and publishing. One fixed file name is enough because bundles are built
// one after another.
std::string BundleBytes(const platform::bundle::BundleWriter& writer, const fs::path& scratch,
                        const std::string& name) {
    std::string error;
    const fs::path temp = scratch / "bundle.qab";
    if (!writer.Write(temp, error)) Fail(name + ": " + error);
    std::string bytes = ReadFile(temp);
    fs::remove(temp);
    return bytes;
}

// Checks templates and shaders before packing them, so a broken one stops the run with its bundle
// and asset name. The parse results are thrown away; what goes into the bundle is the source
// bytes, unchanged.
void AddAsset(platform::bundle::BundleWriter& writer, const std::string& bundle, std::string name,
              AssetType type, std::string bytes) {
    if (type == AssetType::Template) {
        std::string why;
        if (!platform::bundle::ParseTemplateTree(AsBytes(bytes), why))
            Fail(bundle + ": template " + name + ": " + why);
    }
    if (type == AssetType::Shader) {
        std::string why;
        if (!platform::ui::ParseShaderProperties(bytes, why)) Fail(bundle + ": shader " + name + ": " + why);
        if (auto error = platform::render::CheckShaderProgram(bytes))
            Fail(bundle + ": shader " + name + ": " + *error);
    }
    if (!writer.Add(name, type, AsBytes(bytes)))
        Fail(bundle + ": asset \"" + name + "\" is unsafe or listed twice for its type");
}

// Holds the state of a single packing run. The build steps fill `content_` and `graph_` in a fixed
// order, so an instance is meant for one call of Run.
class Packer {
public:
    Packer(const Options& options, fs::path scratch) : options_(options), scratch_(std::move(scratch)) {}

    void Run() {
        if (!fs::is_directory(options_.source)) Fail(options_.source.string() + " is not a folder");
        // The key is opened before anything is built, so a wrong passphrase ends the run with both
        // output trees untouched.
        if (options_.signingKey) {
            if (!options_.server) Fail("--sign signs the lists of a server tree: it needs --server");
            std::string pem = ReadFile(*options_.signingKey);
            signingKey_ = ReadPrivateKey(pem, options_.passphrase);
            // The key text is wiped as soon as it has been parsed, and before the check below, so
            // the failing path clears it as well.
            OPENSSL_cleanse(pem.data(), pem.size());
            if (!signingKey_)
                Fail(options_.signingKey->string() +
                     ": not an Ed25519 private key, or the passphrase does not open it");
        }
        // Without pack.json the settings stay an empty object, and every lookup falls back to its
        // default.
        if (fs::exists(options_.source / kSettings)) settings_ = ReadJson(options_.source / kSettings);
        BuildAssetBundles();
        BuildScriptBundles();
        // This comes last of the three because the manifest inside needs the dependencies that
        // both earlier steps put into `graph_`.
        BuildMainBundle();
        // Up to here everything lives in memory, so an error in a source file leaves the content
        // folder as it was. The lists follow the files they describe.
        for (const auto& [name, entry] : content_) WriteAtomically(options_.content / name, entry.bytes);
        // The two lists split the same map by the "lua/" prefix, so a content file appears in
        // exactly one of them. The lists themselves are not in the map and so don't list
        // themselves.
        WriteAtomically(options_.content / "files1.txt",
                        List(content_, [](const std::string& n) { return !n.starts_with("lua/"); }));
        WriteAtomically(options_.content / "files2.txt",
                        List(content_, [](const std::string& n) { return n.starts_with("lua/"); }));
        if (options_.server) BuildServer(*options_.server);
    }

private:
    // Reads a setting that becomes one folder of a server path. A "/" is refused even where the
    // path would otherwise be acceptable, so "1.0/beta" fails. These lookups happen only while the
    // server tree is built.
    std::string Setting(const char* key, const char* fallback) const {
        const auto it = settings_.find(key);
        if (it == settings_.end()) return fallback;
        if (!it->is_string() || !platform::IsSafeRelativePath(it->get<std::string>()) ||
            it->get<std::string>().find('/') != std::string::npos)
            Fail(std::string(kSettings) + ": " + key + " must be a plain folder name");
        return it->get<std::string>();
    }

    // Writes one line for each output that `keep` accepts. The map is sorted by name, so the lines
    // are too. A file "a.txt" holding "abc" gives
    // "a.txt|900150983cd24fb0d6963f7d28e17f72|3|false".
    template <class Keep>
    static std::string List(const Outputs& outputs, Keep keep) {
        std::string text;
        for (const auto& [name, entry] : outputs)
            if (keep(name))
                text += name + "|" + Md5Hex(entry.bytes) + "|" + std::to_string(entry.bytes.size()) + "|" +
                        (entry.force ? "true" : "false") + "\n";
        return text;
    }

    void BuildAssetBundles() {
        std::vector<fs::path> folders;
        for (const auto& item : fs::directory_iterator(options_.source)) {
            const std::string name = item.path().filename().string();
            // Plain files at the top, pack.json among them, are passed over, as are the three
            // folders that other steps read.
            if (!item.is_directory() || name.starts_with(".") || name == kScriptsFolder ||
                name == kConfigFolder || name == kScenesFolder)
                continue;
            // A folder without a description stops the run; skipping it would quietly leave a
            // bundle out of the game.
            if (!fs::exists(item.path() / kDescription))
                Fail(item.path().string() + " has no " + std::string(kDescription));
            folders.push_back(item.path());
        }
        std::sort(folders.begin(), folders.end());
        for (const auto& folder : folders) {
            const std::string file = platform::ToLower(folder.filename().string()) + ".qab";
            // Names are lowered, so "UI" and "ui" would both become "ui.qab" and the second would
            // replace the first.
            if (graph_.contains(file)) Fail("two bundle folders give " + file);
            const Json desc = ReadJson(folder / kDescription);
            // This creates the graph entry even when no dependencies follow, so a bundle that
            // needs nothing still reaches the manifest.
            auto& deps = graph_[file];
            const Json listed = desc.value("dependencies", Json::array());
            if (!listed.is_array()) Fail(file + ": \"dependencies\" is not a list");
            for (const auto& dep : listed) {
                if (!dep.is_string()) Fail(file + ": a dependency is not a folder name");
                // Dependencies get the same lowering and suffix as the bundle names, so "Common"
                // matches "common.qab". Whether the graph as a whole holds together is checked in
                // BuildMainBundle, when the bundles are known.
                deps.push_back(platform::ToLower(dep.get<std::string>()) + ".qab");
            }
            platform::bundle::BundleWriter writer;
            if (const auto assets = desc.find("assets"); assets != desc.end()) {
                if (!assets->is_array()) Fail(file + ": \"assets\" is not a list");
                for (const auto& a : *assets) {
                    // A missing "file" reads as null here and so fails the same test as a number
                    // or a list.
                    if (!a.is_object() || !a.value("file", Json()).is_string())
                        Fail(file + ": an asset has no file");
                    const std::string relative = a["file"].get<std::string>();
                    if (!platform::IsSafeRelativePath(relative))
                        Fail(file + ": unsafe file \"" + relative + "\"");
                    // The file name supplies both values first, and "name" and "type" in the
                    // description then replace them one by one.
                    auto [name, type] = NameAndType(relative);
                    if (a.contains("name")) name = a.value("name", std::string());
                    if (a.contains("type")) {
                        const auto parsed = platform::bundle::ParseAssetType(a.value("type", std::string()));
                        if (!parsed) Fail(file + ": asset \"" + name + "\" has an unknown type");
                        type = *parsed;
                    }
                    AddAsset(writer, file, name, type, ReadFile(folder / relative));
                }
            } else {
                for (const auto& relative : FilesBelow(folder)) {
                    // Only the description at the top of the folder is left out; a "bundle.json"
                    // deeper down is packed as a text asset like other files.
                    if (relative == kDescription) continue;
                    auto [name, type] = NameAndType(relative);
                    AddAsset(writer, file, name, type, ReadFile(folder / relative));
                }
            }
            content_[file] = Entry{BundleBytes(writer, scratch_, file), desc.value("force", false)};
        }
    }

    // Groups scripts by folder, one bundle for each folder that directly holds scripts, then
    // writes the full list and the lite list. The bundles sit in a map, so both lists come out in
    // key order.
    void BuildScriptBundles() {
        std::map<std::string, platform::bundle::BundleWriter> bundles;  // key -> writer
        std::map<std::string, std::string> folderOfKey;
        const fs::path root = options_.source / kScriptsFolder;
        for (const auto& relative : FilesBelow(root)) {
            const std::string lower = platform::ToLower(relative);
            if (!lower.ends_with(".lua") && !lower.ends_with(".pb")) continue;
            const auto slash = relative.rfind('/');
            const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
            // "Logic/UI/Main.lua" has the folder "Logic/UI" and the key "lua_logic_ui"; a script
            // directly in lua/ has an empty folder and the key "lua".
            std::string key = "lua" + (folder.empty() ? "" : "_" + platform::ToLower(folder));
            std::replace(key.begin(), key.end(), '/', '_');
            // Lowering and replacing "/" can make two folders meet: "a/b" and "a_b" both give
            // "lua_a_b". The first folder seen keeps the key, and a further file from that same
            // folder is no clash.
            if (auto [it, fresh] = folderOfKey.emplace(key, folder); !fresh && it->second != folder)
                Fail("script folders \"" + it->second + "\" and \"" + folder + "\" give the same bundle " +
                     key);
            // Unlike the assets of other bundles, a script keeps its extension and its case:
            // "Main.lua" is stored as "Main.lua.bytes".
            const std::string asset = fs::path(relative).filename().string() + ".bytes";
            AddAsset(bundles[key], key, asset, AssetType::TextAsset, ReadFile(root / relative));
        }
        std::set<std::string> lite;
        const auto liteSetting = settings_.find("liteScriptFolders");
        if (liteSetting != settings_.end() && !liteSetting->is_array())
            Fail(std::string(kSettings) + ": liteScriptFolders is not a list");
        std::string all(kScriptListHeader), liteList(kScriptListHeader);
        for (auto& [key, writer] : bundles) {
            const std::string file = "lua/" + key + ".qab";
            content_[file] = Entry{BundleBytes(writer, scratch_, file), false};
            // The graph names script bundles without the "lua/" that their content path has, so a
            // bundle folder called "lua_logic" would claim the same manifest name. The failed
            // insertion reveals that.
            if (!graph_.emplace(key + ".qab", std::vector<std::string>{}).second)
                Fail("bundle folder and script folder both give " + key + ".qab");
            all += file + "\n";
            // No setting puts every bundle on the lite list, while an empty array puts none there.
            const bool isLite = liteSetting == settings_.end() ||
                                std::any_of(liteSetting->begin(), liteSetting->end(), [&](const Json& f) {
                                    // The comparison uses the folder as spelled on disk, so case
                                    // counts, and "Logic" doesn't include "Logic/UI".
                                    return f.is_string() && f.get<std::string>() == folderOfKey[key];
                                });
            if (isLite) liteList += file + "\n";
        }
        // Both lists become content files of their own, so they appear in files2.txt with a hash.
        // Without scripts they hold just the header line.
        content_["lua/lua_bundles.txt"] = Entry{all, false};
        content_["lua/lua_bundles_lite.txt"] = Entry{liteList, false};
    }

    // Checks the collected graph and packs it as the single manifest asset of the main bundle. The
    // bundle has no dependencies of its own to record and is not in the graph it carries.
    void BuildMainBundle() {
        std::string why;
        const auto checked = platform::bundle::BundleManifest::Check(graph_, &why);
        if (!checked) Fail("dependencies: " + why);
        platform::bundle::BundleWriter writer;
        writer.Add(std::string(platform::bundle::kManifestAsset), AssetType::Manifest,
                   AsBytes(platform::bundle::BundleManifest::Serialize(*checked)));
        // The name has capitals and no ".qab", so it can't collide with the bundles already in the
        // map.
        content_[std::string(kMainBundle)] =
            Entry{BundleBytes(writer, scratch_, std::string(kMainBundle)), false};
    }

    // Copies a source folder's files into outputs under a prefix.
    void Gather(const fs::path& folder, const std::string& prefix, Outputs& out) const {
        for (const auto& relative : FilesBelow(folder))
            out[prefix + relative] = Entry{ReadFile(folder / relative), false};
    }

    // Writes a file of the server tree and its compressed copies. A copy that is not smaller is not kept,
    // nor one left by an earlier run (it would no longer match); old copies go before the file changes.
    static void Publish(const fs::path& path, const std::string& bytes) {
        // Copies are held back until the file itself is written. In between a server finds just
        // the plain file, so a copy doesn't sit beside contents it was not made from.
        std::vector<std::pair<fs::path, std::string>> copies;
        for (const Coding coding : Corvix::coding::kCompressedCodings) {
            const fs::path copy = path.string() + std::string(CopySuffix(coding));
            auto compressed = Corvix::coding::Compress(coding, bytes);
            if (!compressed) Fail("cannot compress " + path.string());
            std::error_code ec;
            fs::remove(copy, ec);
            // An equal size is dropped as well, since it would save nothing. An empty file gets no
            // copies, because both formats need header bytes.
            if (compressed->size() < bytes.size()) copies.emplace_back(copy, std::move(*compressed));
        }
        WriteAtomically(path, bytes);
        for (const auto& [copy, compressed] : copies) WriteAtomically(copy, compressed);
    }

    // Publishes the files of one server folder and then their list, with its signature when signing
    // (without, a signature left by an earlier run goes: it no longer matches).
    void PublishFolder(const fs::path& folder, const Outputs& files, const std::string& listName,
                       const std::string& list) const {
        // The names are checked in a loop of their own before anything is published, so a clash
        // leaves this folder unchanged.
        for (const auto& [name, entry] : files) {
            for (const Coding coding : Corvix::coding::kCompressedCodings)
                if (files.contains(name + std::string(CopySuffix(coding))))
                    Fail(name + std::string(CopySuffix(coding)) + " is both a content file and the " +
                         std::string(ToString(coding)) + " copy of " + name);
            if (name == listName || name == listName + std::string(kSignatureSuffix))
                Fail(name + " in " + folder.string() + " would replace the list or its signature");
        }
        for (const auto& [name, entry] : files) Publish(folder / name, entry.bytes);
        const fs::path signature = folder / (listName + std::string(kSignatureSuffix));
        if (signingKey_) {
            // The signature covers the list's plain bytes, not those of a compressed copy, so a
            // client has to decode the list before it verifies.
            const auto text = Sign(signingKey_.get(), list);
            if (!text) Fail("cannot sign " + (folder / listName).string());
            WriteAtomically(signature, *text);
        } else {
            std::error_code ec;
            fs::remove(signature, ec);
        }
        // The list goes last, so when a new list appears, the files it names are already in place.
        Publish(folder / listName, list);
    }

    // Publishes three folders, each with one list: the content, the configuration and the scenes.
    // It needs `content_` complete, so it runs at the end of Run.
    void BuildServer(const fs::path& server) {
        const fs::path main = server / kEditionFolder / Setting("assetVersion", "1.0.0");
        // One list covers everything here, scripts included, while the content folder divides the
        // same files between two lists.
        PublishFolder(main, content_, "files1.txt", List(content_, [](const std::string&) { return true; }));

        Outputs config;
        Gather(options_.source / kConfigFolder, "", config);
        const fs::path configDir = server / kEditionFolder / ("Config_" + Setting("configVersion", "1"));
        PublishFolder(configDir, config, "config_md5", List(config, [](const std::string&) { return true; }));

        const Json subs = settings_.value("sceneSubVersions", Json::object());
        if (!subs.is_object()) Fail(std::string(kSettings) + ": sceneSubVersions is not an object");
        Outputs scenes;
        std::map<long, std::string> trailer;  // scene number -> line, so the trailer is in number order
        const fs::path scenesRoot = options_.source / kScenesFolder;
        if (fs::is_directory(scenesRoot)) {
            for (const auto& item : fs::directory_iterator(scenesRoot)) {
                const std::string scene = item.path().filename().string();
                if (!item.is_directory() || scene.starts_with(".")) continue;
                // The 6 is the length of "scene_", so "scene_12" leaves "12"; any other prefix
                // leaves nothing and fails below.
                const std::string digits = scene.starts_with("scene_") ? scene.substr(6) : "";
                // Nine digits reach at most 999999999, which fits a long wherever this builds, so
                // the std::stol below can't overflow.
                if (digits.empty() || digits.size() > 9 ||
                    !std::all_of(digits.begin(), digits.end(), ::isdigit))
                    Fail(item.path().string() + ": scene folders are named scene_<number>");
                const Json sub = subs.value(scene, Json(1));
                // The kind is tested first, so 2.5 and "2" are refused before the range check
                // reads a number.
                if (!sub.is_number_integer() || sub.get<long long>() < 0 || sub.get<long long>() > INT32_MAX)
                    Fail(std::string(kSettings) + ": sub-version of " + scene + " is not a whole number");
                const std::string subText = std::to_string(sub.get<long long>());
                Gather(item.path(), scene + "/", scenes);
                // This follows Gather, so the generated file replaces a "files_res" found in the
                // source. Being in the map, it is hashed and listed like the scene's other files.
                scenes[scene + "/files_res"] = Entry{"subver:" + subText + "\n", false};
                // The numeric key puts scene_2 before scene_10, which sorting by name would turn
                // around.
                trailer[std::stol(digits)] = scene + ":" + subText + "\n";
            }
        }
        const fs::path sceneDir = server / kPlatformFolder / ("Scene_" + Setting("sceneVersion", "1"));
        std::string sceneList = List(scenes, [](const std::string&) { return true; });
        // The trailer is added before PublishFolder is called, so a signature covers these lines
        // too.
        for (const auto& [number, line] : trailer) sceneList += line;
        PublishFolder(sceneDir, scenes, "scene_md5", sceneList);
    }

    // A reference, not a copy: the caller's options have to outlive the packer.
    const Options& options_;
    fs::path scratch_;
    Json settings_ = Json::object();
    // The content folder's files by relative path, filled by the build steps and then used for
    // both trees.
    Outputs content_;
    // Bundle file name to the bundles it needs. Bundle names are also tested for clashes against
    // it.
    platform::bundle::BundleManifest::Graph graph_;
    // Empty means the run doesn't sign, and PublishFolder then removes signatures instead of
    // writing them.
    KeyPtr signingKey_;
};
}  // namespace

// Gives the 16 digest bytes as 32 lower-case hex digits. It serves as a content checksum in the
// lists; the signature is what vouches for a list's origin.
std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0x9f gives "9" and then "f".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string_view HelpText() {
    return kHelp;
}

// Makes the pair in memory only; writing it to disk is left to WriteKeyPair.
std::optional<KeyPair> NewKeyPair(std::string_view passphrase, std::string& error) {
    const KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    const BioPtr privateBio(BIO_new(BIO_s_mem()), &BIO_free), publicBio(BIO_new(BIO_s_mem()), &BIO_free);
    // The passphrase length is cast to int further down, so a size that doesn't fit is turned away
    // here.
    if (!key || !privateBio || !publicBio ||
        passphrase.size() > std::size_t(std::numeric_limits<int>::max())) {
        error = "cannot make an Ed25519 key";
        return std::nullopt;
    }
    // An empty passphrase writes the private key as plain PEM; any other encrypts it with
    // AES-256-CBC in PKCS#8 form. The public half is written only if that worked, and both have to
    // succeed.
    const bool written =
        (passphrase.empty()
             ? PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
             : PEM_write_bio_PKCS8PrivateKey(privateBio.get(), key.get(), EVP_aes_256_cbc(),
                                             passphrase.data(), int(passphrase.size()), nullptr, nullptr)) ==
            1 &&
        PEM_write_bio_PUBKEY(publicBio.get(), key.get()) == 1;
    if (!written) {
        error = "cannot write the Ed25519 key in PEM form";
        return std::nullopt;
    }
    return KeyPair{MemoryText(privateBio.get()), MemoryText(publicBio.get())};
}

// Writes both key files or reports failure, and takes back a half-written pair.
bool WriteKeyPair(const fs::path& folder, std::string_view passphrase, std::string& error) {
    const fs::path privateFile = folder / kPrivateKeyFile, publicFile = folder / kPublicKeyFile;
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const fs::path& file : {privateFile, publicFile})
        if (fs::exists(file, ec) || fs::is_symlink(file, ec)) {
            error = file.string() + " exists: a key is never replaced";
            return false;
        }
    auto pair = NewKeyPair(passphrase, error);
    if (!pair) return false;
    const bool ok =
        WriteNewFile(privateFile, pair->privatePem, 0600) && WriteNewFile(publicFile, pair->publicPem, 0644);
    // The private text is wiped whether or not the files were written.
    OPENSSL_cleanse(pair->privatePem.data(), pair->privatePem.size());
    if (!ok) {
        error = "cannot write the key pair into " + folder.string();
        // A leftover private file would make the next attempt stop at the existence check above.
        fs::remove(privateFile, ec);
        fs::remove(publicFile, ec);
    }
    return ok;
}

// Signs one text by the same two steps the packer uses, so the result has the form of a ".sig"
// file. A key that won't open and a failed signing share one message.
std::optional<std::string> SignatureText(std::string_view privatePem, std::string_view passphrase,
                                         std::string_view bytes, std::string& error) {
    const KeyPtr key = ReadPrivateKey(privatePem, passphrase);
    auto text = key ? Sign(key.get(), bytes) : std::nullopt;
    if (!text) error = "not an Ed25519 private key, or the passphrase does not open it";
    return text;
}

// Runs one Packer and turns its exceptions into the return value and message. Files already
// renamed into place stay there when a later step fails.
bool Pack(const Options& options, std::string& error) {
    std::error_code ec;
    // The process number gives runs at the same time separate scratch folders; otherwise they
    // would overwrite each other's "bundle.qab".
    const fs::path scratch = fs::temp_directory_path(ec) / ("corvix-pack-" + std::to_string(::getpid()));
    fs::create_directories(scratch, ec);
    bool ok = true;
    try {
        Packer(options, scratch).Run();
    } catch (const Failure& failure) {
        error = failure.what;
        ok = false;
    } catch (const Json::exception& failure) {
        // A description value of the wrong kind (say, "force": "yes").
        error = std::string("a description value has the wrong kind: ") + failure.what();
        ok = false;
    } catch (const fs::filesystem_error& failure) {
        error = failure.what();
        ok = false;
    }
    // Placed after the handlers, so the scratch folder goes after a handled failure as well as
    // after success. An error while removing it doesn't change the result.
    fs::remove_all(scratch, ec);
    return ok;
}

}  // namespace Corvix::pack

#include "tools/corvix-pack/pack.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/template.h"
#include "platform/core/path_safety.h"
#include "platform/core/text.h"
#include "platform/render/render.h"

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

const std::string kHelp = R"(usage: corvix-pack <source-dir> <content-dir> [--server <server-dir>]

Builds the built-in content folder from a content source tree; with --server, also the content server's
tree. The same source always gives byte-identical files. Every file is written under a temporary name and
renamed into place.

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
                         A shader is a GLSL ES 3.00 program text (see platform/render/render.h); packing
                         fails when it does not compile.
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

Template documents, sprite, atlas and material documents: see docs/content-format.md.
)";

struct Failure {
    std::string what;
};

[[noreturn]] void Fail(std::string what) {
    throw Failure{std::move(what)};
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAtomically(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out.flush()) Fail("cannot write " + temp.string());
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        Fail("cannot rename into " + path.string());
    }
}

Json ReadJson(const fs::path& path) {
    Json doc = Json::parse(ReadFile(path), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) Fail(path.string() + ": not a JSON object");
    return doc;
}

// Regular files below a folder, as sorted relative paths with "/" separators. Hidden entries are skipped;
// links are refused so nothing outside the source tree is packed.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    if (!fs::is_directory(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) Fail(it->path().string() + ": links are not packed");
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct TypeRule {
    std::string_view suffix;
    AssetType type;
};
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

std::pair<std::string, AssetType> NameAndType(const std::string& relative) {
    const std::string file = fs::path(relative).filename().string();
    const std::string lower = platform::ToLower(file);
    for (const auto& rule : kTypeRules)
        if (lower.size() > rule.suffix.size() && lower.ends_with(rule.suffix))
            return {file.substr(0, file.size() - rule.suffix.size()), rule.type};
    const auto dot = file.rfind('.');
    return {dot == 0 || dot == std::string::npos ? file : file.substr(0, dot), AssetType::TextAsset};
}

struct Entry {
    std::string bytes;
    bool force = false;
};
// Relative output name -> content.
using Outputs = std::map<std::string, Entry>;

std::vector<std::uint8_t> AsBytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string BundleBytes(const platform::bundle::BundleWriter& writer, const fs::path& scratch,
                        const std::string& name) {
    std::string error;
    const fs::path temp = scratch / "bundle.qab";
    if (!writer.Write(temp, error)) Fail(name + ": " + error);
    std::string bytes = ReadFile(temp);
    fs::remove(temp);
    return bytes;
}

void AddAsset(platform::bundle::BundleWriter& writer, const std::string& bundle, std::string name,
              AssetType type, std::string bytes) {
    if (type == AssetType::Template) {
        std::string why;
        if (!platform::bundle::ParseTemplateTree(AsBytes(bytes), why))
            Fail(bundle + ": template " + name + ": " + why);
    }
    if (type == AssetType::Shader) {
        if (auto why = platform::render::CheckShaderProgram(bytes))
            Fail(bundle + ": shader " + name + ": " + *why);
    }
    if (!writer.Add(name, type, AsBytes(bytes)))
        Fail(bundle + ": asset \"" + name + "\" is unsafe or listed twice for its type");
}

class Packer {
public:
    Packer(const Options& options, fs::path scratch) : options_(options), scratch_(std::move(scratch)) {}

    void Run() {
        if (!fs::is_directory(options_.source)) Fail(options_.source.string() + " is not a folder");
        if (fs::exists(options_.source / kSettings)) settings_ = ReadJson(options_.source / kSettings);
        BuildAssetBundles();
        BuildScriptBundles();
        BuildMainBundle();
        for (const auto& [name, entry] : content_) WriteAtomically(options_.content / name, entry.bytes);
        WriteAtomically(options_.content / "files1.txt",
                        List(content_, [](const std::string& n) { return !n.starts_with("lua/"); }));
        WriteAtomically(options_.content / "files2.txt",
                        List(content_, [](const std::string& n) { return n.starts_with("lua/"); }));
        if (options_.server) BuildServer(*options_.server);
    }

private:
    std::string Setting(const char* key, const char* fallback) const {
        const auto it = settings_.find(key);
        if (it == settings_.end()) return fallback;
        if (!it->is_string() || !platform::IsSafeRelativePath(it->get<std::string>()) ||
            it->get<std::string>().find('/') != std::string::npos)
            Fail(std::string(kSettings) + ": " + key + " must be a plain folder name");
        return it->get<std::string>();
    }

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
            if (!item.is_directory() || name.starts_with(".") || name == kScriptsFolder ||
                name == kConfigFolder || name == kScenesFolder)
                continue;
            if (!fs::exists(item.path() / kDescription))
                Fail(item.path().string() + " has no " + std::string(kDescription));
            folders.push_back(item.path());
        }
        std::sort(folders.begin(), folders.end());
        for (const auto& folder : folders) {
            const std::string file = platform::ToLower(folder.filename().string()) + ".qab";
            if (graph_.contains(file)) Fail("two bundle folders give " + file);
            const Json desc = ReadJson(folder / kDescription);
            auto& deps = graph_[file];
            const Json listed = desc.value("dependencies", Json::array());
            if (!listed.is_array()) Fail(file + ": \"dependencies\" is not a list");
            for (const auto& dep : listed) {
                if (!dep.is_string()) Fail(file + ": a dependency is not a folder name");
                deps.push_back(platform::ToLower(dep.get<std::string>()) + ".qab");
            }
            platform::bundle::BundleWriter writer;
            if (const auto assets = desc.find("assets"); assets != desc.end()) {
                if (!assets->is_array()) Fail(file + ": \"assets\" is not a list");
                for (const auto& a : *assets) {
                    if (!a.is_object() || !a.value("file", Json()).is_string())
                        Fail(file + ": an asset has no file");
                    const std::string relative = a["file"].get<std::string>();
                    if (!platform::IsSafeRelativePath(relative))
                        Fail(file + ": unsafe file \"" + relative + "\"");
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
                    if (relative == kDescription) continue;
                    auto [name, type] = NameAndType(relative);
                    AddAsset(writer, file, name, type, ReadFile(folder / relative));
                }
            }
            content_[file] = Entry{BundleBytes(writer, scratch_, file), desc.value("force", false)};
        }
    }

    void BuildScriptBundles() {
        std::map<std::string, platform::bundle::BundleWriter> bundles;  // key -> writer
        std::map<std::string, std::string> folderOfKey;
        const fs::path root = options_.source / kScriptsFolder;
        for (const auto& relative : FilesBelow(root)) {
            const std::string lower = platform::ToLower(relative);
            if (!lower.ends_with(".lua") && !lower.ends_with(".pb")) continue;
            const auto slash = relative.rfind('/');
            const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
            std::string key = "lua" + (folder.empty() ? "" : "_" + platform::ToLower(folder));
            std::replace(key.begin(), key.end(), '/', '_');
            if (auto [it, fresh] = folderOfKey.emplace(key, folder); !fresh && it->second != folder)
                Fail("script folders \"" + it->second + "\" and \"" + folder + "\" give the same bundle " +
                     key);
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
            if (!graph_.emplace(key + ".qab", std::vector<std::string>{}).second)
                Fail("bundle folder and script folder both give " + key + ".qab");
            all += file + "\n";
            const bool isLite = liteSetting == settings_.end() ||
                                std::any_of(liteSetting->begin(), liteSetting->end(), [&](const Json& f) {
                                    return f.is_string() && f.get<std::string>() == folderOfKey[key];
                                });
            if (isLite) liteList += file + "\n";
        }
        content_["lua/lua_bundles.txt"] = Entry{all, false};
        content_["lua/lua_bundles_lite.txt"] = Entry{liteList, false};
    }

    void BuildMainBundle() {
        std::string why;
        const auto checked = platform::bundle::BundleManifest::Check(graph_, &why);
        if (!checked) Fail("dependencies: " + why);
        platform::bundle::BundleWriter writer;
        writer.Add(std::string(platform::bundle::kManifestAsset), AssetType::Manifest,
                   AsBytes(platform::bundle::BundleManifest::Serialize(*checked)));
        content_[std::string(kMainBundle)] =
            Entry{BundleBytes(writer, scratch_, std::string(kMainBundle)), false};
    }

    // Copies a source folder's files into outputs under a prefix.
    void Gather(const fs::path& folder, const std::string& prefix, Outputs& out) const {
        for (const auto& relative : FilesBelow(folder))
            out[prefix + relative] = Entry{ReadFile(folder / relative), false};
    }

    void BuildServer(const fs::path& server) {
        const fs::path main = server / kEditionFolder / Setting("assetVersion", "1.0.0");
        for (const auto& [name, entry] : content_) WriteAtomically(main / name, entry.bytes);
        WriteAtomically(main / "files1.txt", List(content_, [](const std::string&) { return true; }));

        Outputs config;
        Gather(options_.source / kConfigFolder, "", config);
        const fs::path configDir = server / kEditionFolder / ("Config_" + Setting("configVersion", "1"));
        for (const auto& [name, entry] : config) WriteAtomically(configDir / name, entry.bytes);
        WriteAtomically(configDir / "config_md5", List(config, [](const std::string&) { return true; }));

        const Json subs = settings_.value("sceneSubVersions", Json::object());
        if (!subs.is_object()) Fail(std::string(kSettings) + ": sceneSubVersions is not an object");
        Outputs scenes;
        std::map<long, std::string> trailer;  // scene number -> line, so the trailer is in number order
        const fs::path scenesRoot = options_.source / kScenesFolder;
        if (fs::is_directory(scenesRoot)) {
            for (const auto& item : fs::directory_iterator(scenesRoot)) {
                const std::string scene = item.path().filename().string();
                if (!item.is_directory() || scene.starts_with(".")) continue;
                const std::string digits = scene.starts_with("scene_") ? scene.substr(6) : "";
                if (digits.empty() || digits.size() > 9 ||
                    !std::all_of(digits.begin(), digits.end(), ::isdigit))
                    Fail(item.path().string() + ": scene folders are named scene_<number>");
                const Json sub = subs.value(scene, Json(1));
                if (!sub.is_number_integer() || sub.get<long long>() < 0 || sub.get<long long>() > INT32_MAX)
                    Fail(std::string(kSettings) + ": sub-version of " + scene + " is not a whole number");
                const std::string subText = std::to_string(sub.get<long long>());
                Gather(item.path(), scene + "/", scenes);
                scenes[scene + "/files_res"] = Entry{"subver:" + subText + "\n", false};
                trailer[std::stol(digits)] = scene + ":" + subText + "\n";
            }
        }
        const fs::path sceneDir = server / kPlatformFolder / ("Scene_" + Setting("sceneVersion", "1"));
        for (const auto& [name, entry] : scenes) WriteAtomically(sceneDir / name, entry.bytes);
        std::string sceneList = List(scenes, [](const std::string&) { return true; });
        for (const auto& [number, line] : trailer) sceneList += line;
        WriteAtomically(sceneDir / "scene_md5", sceneList);
    }

    const Options& options_;
    fs::path scratch_;
    Json settings_ = Json::object();
    Outputs content_;
    platform::bundle::BundleManifest::Graph graph_;
};
}  // namespace

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string_view HelpText() {
    return kHelp;
}

bool Pack(const Options& options, std::string& error) {
    std::error_code ec;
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
    fs::remove_all(scratch, ec);
    return ok;
}

}  // namespace Corvix::pack

#include "tools/corvix-pack/pack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <sstream>

#include "host/startup/list_key.h"

#include "platform/bundle/bundle.h"
#include "platform/bundle/template.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "tests/platform/bundle/test_media.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/content-coding/content_coding.h"

namespace Corvix::pack {
namespace {
using namespace platform::bundle;
using Corvix::test::TempDir;
namespace fs = std::filesystem;

// A component with an asset field and a reference to another of its kind.
class Picture : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<Picture>& c) {
        c.Name("Test.Picture").Field("sprite", &Picture::sprite).Field("peer", &Picture::peer);
    }
    platform::Handle<Sprite> sprite;
    Picture* peer = nullptr;
};

// A shader asset's program text, as the renderer compiles it.
constexpr std::string_view kGlowProgram =
    "#ifdef VERTEX\nin vec3 a_position;\nuniform mat4 u_mvp;\n"
    "void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nuniform vec4 _Glow;\nout vec4 c;\n"
    "void main() { c = _Glow; }\n#endif\n";

struct ListEntry {
    std::string md5;
    std::uint64_t size;
    std::string force;
};

std::map<std::string, ListEntry> ReadList(const std::string& text) {
    std::map<std::string, ListEntry> entries;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
        if (f.size() == 4) entries[f[0]] = {f[1], std::stoull(f[2]), f[3]};
    }
    return entries;
}

std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            auto bytes = Corvix::test::ReadBytes(e.path());
            files[fs::relative(e.path(), root).generic_string()] = std::string(bytes.begin(), bytes.end());
        }
    return files;
}

class PackTest : public ::testing::Test {
protected:
    void TearDown() override { AssetBundle::UnloadAllAssetBundles(true); }

    void WriteSource() {
        const auto png = Corvix::test::MakeImage(4, 4, false);
        Corvix::test::WriteBytes(src.Path() / "Common/art/star.png", png);
        src.Write("Common/bundle.json", R"({"force": true})");
        src.Write("Common/star.sprite.json", R"({"texture": "star", "rect": [0, 0, 2, 2]})");
        src.Write("Common/readme.txt", "shared");
        src.Write("Common/Glow.shader", kGlowProgram);
        src.Write("UI/bundle.json", R"({"dependencies": ["Common"], "assets": [
            {"file": "panel.json", "name": "Login", "type": "template"},
            {"file": "notes.md"}]})");
        src.Write("UI/panel.json", R"({"version": 1, "root": {"name": "Login", "layer": "UI",
            "components": [{"class": "Test.Picture", "id": "picture", "fields": {"sprite": {"asset": "star",
            "type": "sprite", "bundle": "common.qab"}}}],
            "children": [{"name": "Title", "components": [{"class": "Test.Picture",
            "fields": {"peer": {"component": "picture"}}}]}]}})");
        src.Write("UI/notes.md", "not packed by default");
        src.Write("lua/Main.lua", "function Main() end");
        src.Write("lua/Logic/Game.lua", "Game = {}");
        src.Write("lua/Logic/Ui/Main.lua", "-- ui");
        src.Write("lua/proto/msg.pb", "\x0a\x03msg");
        src.Write("lua/notes.txt", "not a script");
        src.Write("config/game.json", "{}");
        src.Write("scenes/scene_4/a.qab", "four");
        src.Write("scenes/scene_10/b.qab", "ten");
        src.Write("pack.json", R"({"liteScriptFolders": ["", "Logic"], "assetVersion": "2.1.0",
            "configVersion": "7", "sceneVersion": "3", "sceneSubVersions": {"scene_4": 2}})");
    }

    bool Run(const fs::path& content, std::optional<fs::path> server = std::nullopt) {
        std::string error;
        const bool ok = Pack({src.Path(), content, server}, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    TempDir src, out;
    Corvix::test::ScopedEngine engine;
};

TEST_F(PackTest, ContentFolderOpensWithManifestListsAndTemplates) {
    WriteSource();
    ASSERT_TRUE(Run(out.Path() / "content"));
    const fs::path content = out.Path() / "content";

    auto main = AssetBundle::OpenFromFile(content / "StreamingAssets");
    ASSERT_TRUE(main);
    auto manifest = main->Load<BundleManifest>(std::string(kManifestAsset), AssetType::Manifest);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"common.qab", "lua.qab", "lua_logic.qab", "lua_logic_ui.qab",
                                        "lua_proto.qab", "ui.qab"}));
    EXPECT_EQ(manifest->GetAllDependencies("ui.qab"), std::vector<std::string>{"common.qab"});

    // The template names an asset of another bundle; it resolves there.
    auto ui = AssetBundle::OpenFromFile(content / "ui.qab");
    ASSERT_TRUE(ui);
    auto login = ui->Load<Template>("Login", AssetType::Template);
    ASSERT_TRUE(login);
    EXPECT_TRUE(ui->Contains("notes", AssetType::TextAsset));
    const auto& ref = std::get<AssetRef>(login->Tree().nodes[0].components[0].fields[0].second.value);
    auto common = AssetBundle::OpenFromFile(content / ref.bundle);
    ASSERT_TRUE(common);
    auto star = common->Load<Sprite>(ref.name, ref.type);
    ASSERT_TRUE(star);
    EXPECT_EQ(star->texture->Width(), 4);
    EXPECT_EQ(common->Load<TextAsset>("readme", AssetType::TextAsset)->Text(), "shared");
    EXPECT_EQ(common->Load<Shader>("Glow", AssetType::Shader)->Source(), kGlowProgram);

    platform::reflect::Register<Picture>();
    std::string error;
    platform::SceneObject* panel = Instantiate(*login, nullptr, &error);
    ASSERT_NE(panel, nullptr) << error;
    auto* picture = panel->GetComponent<Picture>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->sprite, star);
    ASSERT_NE(panel->FindChild("Title"), nullptr);
    EXPECT_EQ(panel->FindChild("Title")->GetComponent<Picture>()->peer, picture);

    const struct {
        const char* bundle;
        const char* asset;
        const char* text;
    } scripts[] = {
        {"lua/lua.qab", "Main.lua.bytes", "function Main() end"},
        {"lua/lua_logic.qab", "Game.lua.bytes", "Game = {}"},
        {"lua/lua_logic_ui.qab", "Main.lua.bytes", "-- ui"},
        {"lua/lua_proto.qab", "msg.pb.bytes", "\x0a\x03msg"},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.bundle);
        auto bundle = AssetBundle::OpenFromFile(content / s.bundle);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{s.asset});
        EXPECT_EQ(bundle->Load<TextAsset>(s.asset, AssetType::TextAsset)->Text(), s.text);
    }
    EXPECT_EQ(
        out.Read("content/lua/lua_bundles.txt"),
        "# corvix script bundles\nlua/lua.qab\nlua/lua_logic.qab\nlua/lua_logic_ui.qab\nlua/lua_proto.qab\n");
    EXPECT_EQ(out.Read("content/lua/lua_bundles_lite.txt"),
              "# corvix script bundles\nlua/lua.qab\nlua/lua_logic.qab\n");

    // Every list entry describes its file exactly; the two lists share no name.
    const auto files1 = ReadList(out.Read("content/files1.txt"));
    const auto files2 = ReadList(out.Read("content/files2.txt"));
    std::vector<std::string> names1, names2;
    for (const auto& [name, e] : files1) names1.push_back(name);
    for (const auto& [name, e] : files2) names2.push_back(name);
    EXPECT_EQ(names1, (std::vector<std::string>{"StreamingAssets", "common.qab", "ui.qab"}));
    EXPECT_EQ(names2,
              (std::vector<std::string>{"lua/lua.qab", "lua/lua_bundles.txt", "lua/lua_bundles_lite.txt",
                                        "lua/lua_logic.qab", "lua/lua_logic_ui.qab", "lua/lua_proto.qab"}));
    for (const auto* list : {&files1, &files2})
        for (const auto& [name, e] : *list) {
            SCOPED_TRACE(name);
            const std::string bytes = out.Read("content/" + name);
            EXPECT_EQ(e.md5, Md5Hex(bytes));
            EXPECT_EQ(e.size, bytes.size());
            EXPECT_EQ(e.force, name == "common.qab" ? "true" : "false");
        }
}

TEST_F(PackTest, ServerTreeFollowsTheContentServerLayout) {
    WriteSource();
    ASSERT_TRUE(Run(out.Path() / "content", out.Path() / "server"));
    const auto main = ReadList(out.Read("server/AppCoins/2.1.0/files1.txt"));
    EXPECT_EQ(main.size(), 9u) << "every content file";
    EXPECT_EQ(main.at("ui.qab").md5, Md5Hex(out.Read("server/AppCoins/2.1.0/ui.qab")));
    EXPECT_EQ(out.Read("server/AppCoins/Config_7/config_md5"), "game.json|" + Md5Hex("{}") + "|2|false\n");
    EXPECT_EQ(out.Read("server/AppCoins/Config_7/game.json"), "{}");
    EXPECT_EQ(out.Read("server/Android/Scene_3/scene_md5"),
              "scene_10/b.qab|" + Md5Hex("ten") + "|3|false\n" +  //
                  "scene_10/files_res|" + Md5Hex("subver:1\n") + "|9|false\n" + "scene_4/a.qab|" +
                  Md5Hex("four") + "|4|false\n" + "scene_4/files_res|" + Md5Hex("subver:2\n") + "|9|false\n" +
                  "scene_4:2\nscene_10:1\n");
    EXPECT_EQ(out.Read("server/Android/Scene_3/scene_4/files_res"), "subver:2\n");
}

TEST_F(PackTest, SameSourceGivesIdenticalBytes) {
    WriteSource();
    ASSERT_TRUE(Run(out.Path() / "one", out.Path() / "s1"));
    ASSERT_TRUE(Run(out.Path() / "two", out.Path() / "s2"));
    const auto one = Tree(out.Path() / "one");
    EXPECT_EQ(one.size(), 11u) << "nine content files and the two file lists";
    EXPECT_EQ(one, Tree(out.Path() / "two"));
    EXPECT_EQ(Tree(out.Path() / "s1"), Tree(out.Path() / "s2"));
    for (const auto& [name, bytes] : one) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(PackTest, EmptySourceGivesAStartableContentFolder) {
    ASSERT_TRUE(Run(out.Path() / "content"));
    auto main = AssetBundle::OpenFromFile(out.Path() / "content/StreamingAssets");
    ASSERT_TRUE(main);
    auto manifest = main->Load<BundleManifest>(std::string(kManifestAsset), AssetType::Manifest);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->GetAllAssetBundles().empty());
    EXPECT_EQ(out.Read("content/lua/lua_bundles.txt"), "# corvix script bundles\n");
    EXPECT_EQ(out.Read("content/lua/lua_bundles_lite.txt"), "# corvix script bundles\n");
    EXPECT_EQ(ReadList(out.Read("content/files1.txt")).size(), 1u);
    EXPECT_EQ(ReadList(out.Read("content/files2.txt")).size(), 2u);
}

TEST_F(PackTest, InvalidSourcesAreRefused) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        const char* reason;
    } cases[] = {
        {"folder without description", {{"Art/a.png", "x"}}, "has no bundle.json"},
        {"cycle",
         {{"A/bundle.json", R"({"dependencies":["B"]})"}, {"B/bundle.json", R"({"dependencies":["A"]})"}},
         "cycle"},
        {"unknown dependency", {{"A/bundle.json", R"({"dependencies":["Nope"]})"}}, "unknown"},
        {"bad template",
         {{"A/bundle.json", "{}"}, {"A/x.template.json", R"({"version":1,"root":{}})"}},
         "template x"},
        {"climbing file", {{"A/bundle.json", R"({"assets":[{"file":"../secret"}]})"}}, "unsafe file"},
        {"duplicate asset",
         {{"A/bundle.json", "{}"}, {"A/a/x.txt", "1"}, {"A/b/x.txt", "2"}},
         "listed twice"},
        {"wrong kind", {{"A/bundle.json", R"({"force":"yes"})"}}, "wrong kind"},
        {"case clash", {{"A/bundle.json", "{}"}, {"a/bundle.json", "{}"}}, "two bundle folders"},
        {"script clash", {{"lua_x/bundle.json", "{}"}, {"lua/x/a.lua", ""}}, "both give"},
        {"bad version folder", {{"pack.json", R"({"assetVersion":"../up"})"}}, "plain folder name"},
        {"bad scene folder", {{"scenes/extra/a", "x"}}, "scene_<number>"},
        {"shader that does not compile",
         {{"A/bundle.json", "{}"}, {"A/Glow.shader", "#ifdef FRAGMENT\nnot glsl\n#endif\n"}},
         "shader Glow: "},
        {"shader with a malformed default",
         {{"A/bundle.json", "{}"}, {"A/Glow.shader", "uniform vec4 _Tint; // default 1 0\n"}},
         "shader Glow: line 1: _Tint: the default needs 4 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, target;
        for (const auto& [path, text] : c.files) source.Write(path, text);
        std::string error;
        EXPECT_FALSE(Pack({source.Path(), target.Path() / "content", target.Path() / "server"}, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

std::string Noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

TEST_F(PackTest, ServerFilesThatShrinkGetCompressedCopies) {
    using Corvix::coding::Coding;
    WriteSource();
    std::string text;
    for (int i = 0; i < 500; ++i) text += "{\"level\": " + std::to_string(i) + ", \"reward\": \"coins\"}\n";
    src.Write("config/levels.json", text);
    src.Write("config/noise.bin", Noise(4096));
    ASSERT_TRUE(Run(out.Path() / "content", out.Path() / "server"));
    const auto server = Tree(out.Path() / "server");
    int copies = 0;
    for (const auto& [name, bytes] : server) {
        if (name.ends_with(".gz") || name.ends_with(".zst") || name.ends_with(".sig")) continue;
        for (const Coding coding : Corvix::coding::kCompressedCodings) {
            SCOPED_TRACE(name + std::string(CopySuffix(coding)));
            const auto copy = server.find(name + std::string(CopySuffix(coding)));
            const std::string compressed = *Corvix::coding::Compress(coding, bytes);
            if (compressed.size() < bytes.size()) {
                ASSERT_NE(copy, server.end());
                EXPECT_EQ(copy->second, compressed);
                ++copies;
            } else {
                EXPECT_EQ(copy, server.end());
            }
        }
    }
    EXPECT_TRUE(server.contains("AppCoins/Config_7/levels.json.zst"));
    EXPECT_TRUE(server.contains("AppCoins/2.1.0/files1.txt.gz")) << "lists are compressed too";
    EXPECT_FALSE(server.contains("AppCoins/Config_7/noise.bin.gz"));
    EXPECT_GT(copies, 4);
    EXPECT_FALSE(ReadList(out.Read("server/AppCoins/Config_7/config_md5")).contains("levels.json.gz"))
        << "copies are not listed";

    // A file that no longer shrinks loses the copies an earlier run left: they would not match it.
    src.Write("config/levels.json", Noise(4096));
    ASSERT_TRUE(Run(out.Path() / "content", out.Path() / "server"));
    EXPECT_FALSE(fs::exists(out.Path() / "server/AppCoins/Config_7/levels.json.zst"));
    EXPECT_FALSE(fs::exists(out.Path() / "server/AppCoins/Config_7/levels.json.gz"));

    // A content file whose name is another's copy would be sent in its place.
    src.Write("config/levels.json.gz", "not a copy");
    std::string error;
    EXPECT_FALSE(Pack({src.Path(), out.Path() / "content", out.Path() / "server"}, error));
    EXPECT_NE(error.find("levels.json.gz is both a content file and the gzip copy of levels.json"),
              std::string::npos)
        << error;
}

TEST_F(PackTest, SignedListsVerifyWithThePublicKeyOfTheGeneratedPair) {
    WriteSource();
    TempDir keys;
    std::string error;
    ASSERT_TRUE(WriteKeyPair(keys.Path(), "", error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat((keys.Path() / kPrivateKeyFile).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the private key is its owner's only";
    const std::string privatePem = keys.Read(std::string(kPrivateKeyFile));
    EXPECT_FALSE(WriteKeyPair(keys.Path(), "", error));
    EXPECT_NE(error.find("never replaced"), std::string::npos) << error;
    EXPECT_EQ(keys.Read(std::string(kPrivateKeyFile)), privatePem);
    const auto key = Corvix::ListKey::FromPem(keys.Read(std::string(kPublicKeyFile)));
    ASSERT_TRUE(key);

    const fs::path signing = keys.Path() / kPrivateKeyFile;
    ASSERT_TRUE(Pack({src.Path(), out.Path() / "content", out.Path() / "server", signing}, error)) << error;
    const char* lists[] = {"AppCoins/2.1.0/files1.txt", "AppCoins/Config_7/config_md5",
                           "Android/Scene_3/scene_md5"};
    // Each signature vouches for its own list and for no other.
    for (const char* list : lists)
        for (const char* signed_ : lists) {
            SCOPED_TRACE(std::string(list) + " with the signature of " + signed_);
            EXPECT_EQ(key->Verifies(Corvix::test::ReadBytes(out.Path() / "server" / list),
                                    out.Read("server/" + std::string(signed_) + ".sig")),
                      list == signed_);
        }
    const auto before = Tree(out.Path() / "server");
    ASSERT_TRUE(Pack({src.Path(), out.Path() / "content", out.Path() / "server", signing}, error)) << error;
    EXPECT_EQ(Tree(out.Path() / "server"), before) << "signing is deterministic";

    // Published unsigned, the tree keeps no signature that no longer vouches for its list.
    ASSERT_TRUE(Run(out.Path() / "content", out.Path() / "server"));
    for (const char* list : lists)
        EXPECT_FALSE(fs::exists(out.Path() / "server" / (std::string(list) + ".sig"))) << list;
}

TEST_F(PackTest, SigningKeysThatCannotSignAreRefusedBeforeAnythingIsWritten) {
    WriteSource();
    TempDir keys;
    std::string error;
    ASSERT_TRUE(WriteKeyPair(keys.Path() / "plain", "", error)) << error;
    ASSERT_TRUE(WriteKeyPair(keys.Path() / "locked", "open sesame", error)) << error;
    EXPECT_TRUE(keys.Read("locked/" + std::string(kPrivateKeyFile))
                    .starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    const fs::path locked = keys.Path() / "locked" / kPrivateKeyFile;
    const struct {
        const char* name;
        fs::path key;
        std::string passphrase;
        bool server;
        const char* reason;  // nullptr: packs
    } cases[] = {
        {"encrypted key with its passphrase", locked, "open sesame", true, nullptr},
        {"encrypted key without a passphrase", locked, "", true, "not an Ed25519 private key"},
        {"encrypted key, wrong passphrase", locked, "open sesamE", true, "not an Ed25519 private key"},
        {"public key", keys.Path() / "plain" / kPublicKeyFile, "", true, "not an Ed25519 private key"},
        {"no key at all", keys.Write("junk.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n"), "", true,
         "not an Ed25519 private key"},
        {"missing key file", keys.Path() / "none.pem", "", true, "cannot read"},
        {"no server tree to sign", keys.Path() / "plain" / kPrivateKeyFile, "", false, "needs --server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir target;
        const std::optional<fs::path> server =
            c.server ? std::optional(target.Path() / "server") : std::nullopt;
        const bool packed = Pack({src.Path(), target.Path() / "content", server, c.key, c.passphrase}, error);
        if (c.reason == nullptr) {
            EXPECT_TRUE(packed) << error;
            EXPECT_TRUE(fs::exists(target.Path() / "server/AppCoins/2.1.0/files1.txt.sig"));
            continue;
        }
        EXPECT_FALSE(packed);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(fs::is_empty(target.Path())) << "nothing written";
    }
    std::string reason;
    EXPECT_TRUE(
        SignatureText(keys.Read("locked/" + std::string(kPrivateKeyFile)), "open sesame", "list", reason));
    EXPECT_FALSE(SignatureText(keys.Read("plain/" + std::string(kPublicKeyFile)), "", "list", reason));
}

TEST(Md5Hex, KnownDigests) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace Corvix::pack

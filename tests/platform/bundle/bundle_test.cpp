/*
 * Checks the bundle format from both ends: archives made by the writer are opened and their assets
 * decoded, and hand-made zip archives with one thing wrong are refused with a telling reason.
 * Opening a bundle checks its index, while payloads are decoded on loading, so a bad payload costs
 * one asset and not the bundle. Open bundles are registered globally and hand out handles that
 * become empty once the object is destroyed. The dependency manifest and the template tree are
 * also tested alone, as parsers that take a document and return a result or an error text.
 */
#include "platform/bundle/bundle.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "platform/bundle/bundle_writer.h"
#include "platform/bundle/template.h"
#include "platform/web/web_request.h"
#include "tests/platform/bundle/test_media.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace platform::bundle {
namespace {
using Corvix::test::TempDir;

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A zip archive with exactly these entries, for archives the writer would never make.
std::vector<std::uint8_t> MakeZip(const TempDir& dir,
                                  const std::vector<std::pair<std::string, std::string>>& entries) {
    // Each call reuses this file name, so the old archive is removed first; callers get the bytes
    // and do not depend on the file.
    const auto path = dir.Path() / "raw.zip";
    std::filesystem::remove(path);
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (const auto& [name, data] : entries) {
        // The final 0 leaves the data owned by the caller. libzip reads it only in zip_close, so
        // the entries must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(zip, data.data(), data.size(), 0);
        zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written here, so reading the file has to come afterwards.
    zip_close(zip);
    return Corvix::test::ReadBytes(path);
}

// The assets text is pasted in as it stands, which lets tests write entries the writer would
// refuse. The version parameter exists for the row with an unsupported one.
std::string Index(const std::string& assets, int version = 1) {
    return R"({"format":"corvix-bundle","version":)" + std::to_string(version) + R"(,"assets":[)" + assets +
           "]}";
}

class BundleTest : public ::testing::Test {
protected:
    // Bundles stay registered as open after a test's handles go out of scope, so without this a
    // later test could meet them by name. Passing true destroys their loaded assets as well.
    void TearDown() override { AssetBundle::UnloadAllAssetBundles(true); }

    // One asset of every decoded kind, plus references between them.
    std::filesystem::path WriteSample() {
        // Assets refer to each other by name: the icon, the sheet and the material use "pic", and
        // the material also uses "UI/Default".
        BundleWriter w;
        w.Add("greeting", AssetType::TextAsset, Bytes("hello"));
        w.Add("pic", AssetType::Texture, Corvix::test::MakeImage(4, 3, false));
        w.Add("photo", AssetType::Texture, Corvix::test::MakeImage(8, 8, true));
        w.Add("beep", AssetType::AudioClip,
              Corvix::test::MakeSound(dir.Path() / "s.wav", 2, 8000, 4000, false));
        w.Add("tone", AssetType::AudioClip,
              Corvix::test::MakeSound(dir.Path() / "s.ogg", 1, 22050, 22050, true));
        // These bytes are no font; the asset is here to show that loading it gives a font object
        // that is not valid.
        w.Add("face", AssetType::Font, Bytes("font-bytes"));
        w.Add("sans", AssetType::Font, Corvix::test::ReadBytes(std::string(Font::kDefaultFontPath)));
        w.Add("hero", AssetType::SkeletonData, Bytes(R"({"animations":[{"name":"idle","duration":1.5}]})"));
        w.Add("UI/Default", AssetType::Shader, Bytes("void main(){}"));
        // No pivot is given, so the test can check the default of one half on both axes.
        w.Add("icon", AssetType::Sprite, Bytes(R"({"texture":"pic","rect":[1,1,2,2],"border":[1,0,0,1]})"));
        // Sprite "a" has a rectangle but no pivot, and "b" a pivot but no rectangle, so "b" falls
        // back to the whole texture.
        w.Add(
            "sheet", AssetType::SpriteAtlas,
            Bytes(
                R"({"texture":"pic","sprites":[{"name":"a","rect":[0,0,2,3]},{"name":"b","pivot":[0,1]}]})"));
        w.Add("mat", AssetType::Material,
              Bytes(R"({"shader":"UI/Default","floats":{"_Stencil":2},"colors":{"_Color":[1,0,0,1]},)"
                    R"("textures":{"_MainTex":"pic"}})"));
        w.Add("AssetBundleManifest", AssetType::Manifest,
              Bytes(BundleManifest::Serialize({{"a.qab", {"b.qab"}}, {"b.qab", {}}})));
        std::string error;
        const auto path = dir.Path() / "sample.qab";
        // A failed write is reported here, but the path is returned all the same, and the caller's
        // ASSERT on opening then ends the test.
        EXPECT_TRUE(w.Write(path, error)) << error;
        return path;
    }

    TempDir dir;
};

TEST_F(BundleTest, OpensFromFileAndBytesAndDecodesEveryKind) {
    const auto path = WriteSample();
    // Each pass ends with Unload(true), so the second starts with nothing loaded and nothing
    // registered.
    for (bool fromBytes : {false, true}) {
        SCOPED_TRACE(fromBytes ? "bytes" : "file");
        std::string error;
        auto bundle = fromBytes ? AssetBundle::OpenFromBytes(Corvix::test::ReadBytes(path), "sample", &error)
                                : AssetBundle::OpenFromFile(path, &error);
        ASSERT_TRUE(bundle) << error;
        // A bundle opened from bytes goes by the name the caller passes; one opened from a file
        // goes by the file name without its folder.
        EXPECT_EQ(bundle->FileName(), fromBytes ? "sample" : "sample.qab");
        EXPECT_EQ(AssetBundle::FindOpen(bundle->FileName()), bundle);
        EXPECT_FALSE(AssetBundle::FindOpen("other.qab"));

        // Before its atlas is loaded, a sprite of the atlas is found by name.
        auto fromAtlas = bundle->Load<Sprite>("b", AssetType::Sprite);
        ASSERT_TRUE(fromAtlas);
        EXPECT_EQ(fromAtlas->pivot, Vector2(0, 1));
        EXPECT_FALSE(bundle->Contains("b", AssetType::Sprite)) << "the index does not list it";
        // No atlas in the bundle has a sprite "c", so the search through the atlases ends empty.
        EXPECT_FALSE(bundle->LoadAsset("c", AssetType::Sprite));

        auto text = bundle->Load<TextAsset>("greeting", AssetType::TextAsset);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Text(), "hello");
        EXPECT_EQ(bundle->LoadAsset("greeting", AssetType::TextAsset), Handle<Object>(text)) << "loaded once";
        EXPECT_FALSE(bundle->LoadAsset("greeting", AssetType::Font)) << "a name is found only with its type";
        EXPECT_FALSE(bundle->LoadAsset("absent", AssetType::TextAsset));

        auto pic = bundle->Load<Texture>("pic", AssetType::Texture);
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->Width(), 4);
        EXPECT_EQ(pic->Height(), 3);
        EXPECT_EQ(pic->Format(), ui::TextureFormat::RGBA32);
        // Counted in pixels, not bytes: 4 times 3 is 12.
        EXPECT_EQ(pic->UploadedPixels().size(), 4u * 3) << "uploaded as it loads";
        // The image's rows run top-down; the texture counts rows from the bottom.
        EXPECT_EQ(Color32(pic->GetPixel(3, 0)), Color32(30, 20, 200, 255));
        // With a height of 3, texture row 2 is the top row of the image and row 0, checked above,
        // is its last. Green therefore reads 0 here and 20 there.
        EXPECT_EQ(Color32(pic->GetPixel(1, 2)), Color32(10, 0, 200, 255));
        auto photo = bundle->Load<Texture>("photo", AssetType::Texture);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->Width(), 8);

        auto beep = bundle->Load<AudioClip>("beep", AssetType::AudioClip);
        ASSERT_TRUE(beep);
        EXPECT_EQ(beep->Channels(), 2);
        EXPECT_EQ(beep->Frequency(), 8000);
        EXPECT_EQ(beep->SampleFrames(), 4000);
        // 4000 frames at 8000 Hz; the length does not depend on the two channels.
        EXPECT_FLOAT_EQ(beep->Length(), 0.5f);
        // Samples are interleaved, so with two channels index 20 is the first channel of frame 10.
        EXPECT_NEAR(beep->Samples()[20], 0.5f * std::sin(1.0), 1e-3);
        auto tone = bundle->Load<AudioClip>("tone", AssetType::AudioClip);
        ASSERT_TRUE(tone);
        EXPECT_EQ(tone->SampleFrames(), 22050);
        EXPECT_FLOAT_EQ(tone->Length(), 1.0f);

        // Unlike an image or a sound that does not decode, a font with useless bytes still gives
        // an object, and users have to ask IsValid.
        EXPECT_FALSE(bundle->Load<Font>("face", AssetType::Font)->IsValid()) << "loads, draws nothing";
        auto sans = bundle->Load<Font>("sans", AssetType::Font);
        ASSERT_TRUE(sans);
        EXPECT_TRUE(sans->IsValid());
        EXPECT_TRUE(sans->GetGlyph(U'A', 16, false, false).present);
        auto hero = bundle->Load<SkeletonData>("hero", AssetType::SkeletonData);
        ASSERT_TRUE(hero);
        ASSERT_NE(hero->FindAnimation("idle"), nullptr);
        EXPECT_FLOAT_EQ(hero->FindAnimation("idle")->duration, 1.5f);

        // The material loads its shader from the bundle before anything else asked for it.
        auto mat = bundle->Load<Material>("mat", AssetType::Material);
        ASSERT_TRUE(mat);
        auto shader = bundle->Load<Shader>("UI/Default", AssetType::Shader);
        ASSERT_TRUE(shader);
        EXPECT_EQ(shader->Source(), "void main(){}");
        // The shader loaded by name afterwards is the same object the material already pulled in,
        // so a reference and a direct load share one copy.
        EXPECT_EQ(mat->GetShader(), shader);
        EXPECT_EQ(Shader::Find("UI/Default"), shader) << "a loaded shader comes before the built-in one";
        EXPECT_FLOAT_EQ(mat->GetFloat("_Stencil"), 2.0f);
        EXPECT_EQ(mat->GetColor("_Color"), Color(1, 0, 0, 1));
        EXPECT_EQ(mat->GetTexture("_MainTex"), pic);

        auto icon = bundle->Load<Sprite>("icon", AssetType::Sprite);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->texture, pic) << "the sprite shares the bundle's texture";
        EXPECT_EQ(icon->rect, Rect(1, 1, 2, 2));
        EXPECT_EQ(icon->border, Vector4(1, 0, 0, 1));
        EXPECT_EQ(icon->pivot, Vector2(0.5f, 0.5f));
        auto sheet = bundle->Load<SpriteAtlas>("sheet", AssetType::SpriteAtlas);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->GetSprite("b"));
        EXPECT_EQ(sheet->GetSprite("b")->rect, Rect(0, 0, 4, 3)) << "no rect: the whole texture";
        EXPECT_EQ(sheet->SpriteCount(), 2);
        EXPECT_FALSE(sheet->GetSprite("c"));
        // The sprite handed out before the atlas was loaded is the one the atlas now returns, so
        // early users do not hold a duplicate.
        EXPECT_EQ(sheet->GetSprite("b"), fromAtlas) << "the same sprite object";

        auto manifest = bundle->Load<BundleManifest>(std::string(kManifestAsset), AssetType::Manifest);
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->GetAllDependencies("a.qab"), std::vector<std::string>{"b.qab"});

        // The two textures are "pic" and "photo". A type the bundle does not contain gives an
        // empty list.
        EXPECT_EQ(bundle->LoadAllAssets(AssetType::Texture).size(), 2u);
        EXPECT_TRUE(bundle->LoadAllAssets(AssetType::Template).empty());
        // Unloading with true empties handles still held by callers, the bundle's own and the
        // shader's here. Lookup by shader name then has to fall back to the built-in one.
        bundle->Unload(true);
        EXPECT_FALSE(bundle);
        EXPECT_FALSE(shader);
        EXPECT_NE(Shader::Find("UI/Default"), Handle<Shader>()) << "the built-in shader is found again";
    }
}

// Covers opening from a web request: the request has to be finished and successful, and the error
// text says which of the two was not met.
TEST_F(BundleTest, OpensFromAFinishedWebRequestOnly) {
    const auto path = WriteSample();
    const struct {
        const char* name;
        std::string url;
        bool poll;
        const char* reason;  // empty: opens
    } cases[] = {
        {"finished", "file://" + path.string(), true, ""},
        {"missing file", "file://" + (dir.Path() / "none.qab").string(), true, "not found"},
        {"not finished", "file://" + path.string(), false, "not finished"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = web::WebRequest::Get(c.url);
        request->Send();
        // The request advances only while the shared system is polled. The loop gives up after
        // 1000 polls, and the row with poll set to false skips it, which leaves the request
        // unfinished.
        for (int i = 0; c.poll && i < 1000 && !request->IsDone(); ++i) web::RequestSystem::Shared().Poll(10);
        std::string error;
        auto bundle = AssetBundle::OpenFromRequest(*request, &error);
        EXPECT_EQ(bool(bundle), *c.reason == '\0') << error;
        // The row that opens has an empty reason, which find locates at position 0, so the same
        // check serves all rows.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (bundle) {
            EXPECT_EQ(bundle->FileName(), "sample.qab") << "a URL's file name";
            EXPECT_TRUE(bundle->Load<TextAsset>("greeting", AssetType::TextAsset));
        }
    }
}

// Unload takes a choice: with false the loaded assets outlive the bundle, with true they go with
// it. In both cases the bundle's own handle becomes empty.
TEST_F(BundleTest, UnloadKeepsOrDestroysLoadedAssets) {
    const auto path = WriteSample();
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "keep");
        auto bundle = AssetBundle::OpenFromFile(path);
        ASSERT_TRUE(bundle);
        auto sheet = bundle->Load<SpriteAtlas>("sheet", AssetType::SpriteAtlas);
        auto sprite = sheet->GetSprite("a");
        // The texture was never asked for by name; it came in through the atlas, and it has to
        // follow the same rule as the assets that were.
        auto texture = sprite->texture;
        bundle->Unload(destroy);
        EXPECT_FALSE(bundle);
        EXPECT_EQ(bool(sheet), !destroy);
        EXPECT_EQ(bool(sprite), !destroy) << "sprites made by an atlas belong to the bundle too";
        EXPECT_EQ(bool(texture), !destroy);
        // After keeping, the caller has to destroy assets itself. In the destroy pass the handle
        // is already empty, so this also shows that an empty handle is accepted.
        Asset::Destroy(sheet);
        EXPECT_FALSE(sheet);
    }
}

TEST_F(BundleTest, RefusesBrokenAndMaliciousArchives) {
    // A well-formed entry. The rows using it go wrong elsewhere: one leaves out the payload "p"
    // and the other lists the entry twice.
    const std::string text = R"({"name":"t","type":"text","entry":"p"})";
    // Rows with a bad name or type do supply the payload, so that its absence cannot be the cause
    // of the refusal. The reason column is a fragment of the error text and pins down which check
    // fired.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* reason;
    } cases[] = {
        {"no index", {{"p", "x"}}, "no index"},
        {"index not json", {{"corvix-index.json", "{oops"}}, "not a JSON object"},
        {"wrong format", {{"corvix-index.json", R"({"format":"zip","version":1,"assets":[]})"}}, "format"},
        {"future version", {{"corvix-index.json", Index("", 2)}}, "version"},
        {"asset list missing",
         {{"corvix-index.json", R"({"format":"corvix-bundle","version":1})"}},
         "asset list"},
        {"climbing name",
         {{"corvix-index.json", Index(R"({"name":"../t","type":"text","entry":"p"})")}, {"p", "x"}},
         "unsafe"},
        {"absolute name",
         {{"corvix-index.json", Index(R"({"name":"/etc/t","type":"text","entry":"p"})")}, {"p", "x"}},
         "unsafe"},
        {"NUL in name",
         {{"corvix-index.json", Index(R"({"name":"a\u0000b","type":"text","entry":"p"})")}, {"p", "x"}},
         "unsafe"},
        {"climbing entry",
         {{"corvix-index.json", Index(R"({"name":"t","type":"text","entry":"../p"})")}},
         "bad entry"},
        {"entry is the index",
         {{"corvix-index.json", Index(R"({"name":"t","type":"text","entry":"corvix-index.json"})")}},
         "bad entry"},
        {"payload missing", {{"corvix-index.json", Index(text)}}, "no payload"},
        {"listed twice", {{"corvix-index.json", Index(text + "," + text)}, {"p", "x"}}, "twice"},
        {"unknown type",
         {{"corvix-index.json", Index(R"({"name":"t","type":"movie","entry":"p"})")}, {"p", "x"}},
         "unknown type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The row's name also serves as the bundle's name.
        EXPECT_FALSE(AssetBundle::OpenFromBytes(MakeZip(dir, c.entries), c.name, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Input that is no archive at all: nothing, a zip signature with no archive behind it, and a
    // run of equal bytes.
    for (const auto& bytes : {Bytes(""), Bytes("PK\3\4 not really"), std::vector<std::uint8_t>(100, 0xff)}) {
        SCOPED_TRACE(bytes.size());
        std::string error;
        EXPECT_FALSE(AssetBundle::OpenFromBytes(bytes, "junk", &error));
        // The error is prefixed with the name given by the caller, which is the only clue to the
        // source when a bundle comes from memory.
        EXPECT_NE(error.find("junk: "), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(AssetBundle::OpenFromFile(dir.Path() / "missing.qab", &error));
    EXPECT_NE(error.find("missing.qab"), std::string::npos) << error;
}

// Four large text assets in a small archive once took a gigabyte: together the assets loaded from one
// bundle hold at most 256 MiB.
TEST_F(BundleTest, LoadedAssetsStayWithinTheBundleBudget) {
    std::vector<std::uint8_t> archive;
    {
        // Assets t1 to t4 all name the same payload, 100 MiB of zeros stored once. Each loaded
        // asset holds its own copy, so the budget has to count loaded bytes and not archive bytes.
        std::string assets;
        for (int i = 1; i <= 4; ++i)
            assets += std::string(i > 1 ? "," : "") + R"({"name":"t)" + std::to_string(i) +
                      R"(","type":"text","entry":"big"})";
        archive =
            MakeZip(dir, {{"corvix-index.json", Index(assets)}, {"big", std::string(100u << 20, '\0')}});
    }
    // Confirms the premise: the archive is below 1 MiB, so its size gives no hint of what the
    // assets will hold.
    ASSERT_LT(archive.size(), 1u << 20);
    auto bundle = AssetBundle::OpenFromBytes(std::move(archive), "bomb.qab");
    ASSERT_TRUE(bundle);
    std::uint64_t held = 0;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const auto text = bundle->Load<TextAsset>("t" + std::to_string(i), AssetType::TextAsset);
        // Two assets make 200 MiB. A third would make 300, above the limit of 256, so it is
        // refused, and the fourth for the same reason.
        EXPECT_EQ(bool(text), i <= 2);
        if (text) held += text->Bytes().size();
    }
    // The refused loads add nothing, and the two assets loaded before them remain.
    EXPECT_EQ(held, std::uint64_t(200) << 20);

    // A small image claiming 16000 x 16000 pixels once decoded to 3 GB from a 563-byte bundle.
    std::vector<std::uint8_t> image = Corvix::test::MakeImage(8, 8, false);
    // A PNG keeps width and height as four big-endian bytes each, at offsets 16 and 20. For 16000
    // the two low bytes are 62 and 128, since 62 * 256 + 128 = 16000; the two high bytes are
    // already zero in an 8 x 8 image.
    for (std::size_t at : {16u, 20u}) image[at + 2] = 16000 >> 8, image[at + 3] = 16000 & 0xff;
    BundleWriter w;
    w.Add("huge", AssetType::Texture, image);
    std::string error;
    // The writer stores the payload without decoding it, so both writing and opening succeed and
    // the refusal comes on loading.
    ASSERT_TRUE(w.Write(dir.Path() / "image-bomb.qab", error)) << error;
    auto imageBomb = AssetBundle::OpenFromFile(dir.Path() / "image-bomb.qab");
    ASSERT_TRUE(imageBomb);
    EXPECT_FALSE(imageBomb->Load<Texture>("huge", AssetType::Texture));
}

// An index of 100,000 assets once took 23 s to open: each entry was looked up among all before it.
TEST_F(BundleTest, ALargeIndexOpensAndFindsItsAssets) {
    std::string assets;
    // All entries share the payload "p", so the index is large while the archive has just two
    // members.
    for (int i = 0; i < 100000; ++i)
        assets += std::string(i > 0 ? "," : "") + R"({"name":"a)" + std::to_string(i) +
                  R"(","type":"text","entry":"p"})";
    auto bundle = AssetBundle::OpenFromBytes(MakeZip(dir, {{"corvix-index.json", Index(assets)}, {"p", "x"}}),
                                             "wide.qab");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->GetAllAssetNames().size(), 100000u);
    // The last entry listed. Asking for the same name as a font fails, because the type is part of
    // what an asset is found by.
    EXPECT_TRUE(bundle->Contains("a99999", AssetType::TextAsset));
    EXPECT_FALSE(bundle->Contains("a99999", AssetType::Font));
    EXPECT_TRUE(bundle->Load<TextAsset>("a54321", AssetType::TextAsset));
}

TEST_F(BundleTest, PayloadsThatDoNotDecodeGiveEmptyEntries) {
    // Several assets share the payload "a", which suits none of their types. The others fail on
    // content: a texture that is not listed, a manifest whose bundle depends on itself, and a
    // material with text where a number belongs. For "off" the rectangle starts at 1 and is 2
    // wide, so it ends at 3 in a texture only 2 wide.
    const auto index =
        Index(R"({"name":"img","type":"texture","entry":"a"},{"name":"snd","type":"audio_clip","entry":"a"},)"
              R"({"name":"spr","type":"sprite","entry":"s"},{"name":"off","type":"sprite","entry":"o"},)"
              R"({"name":"pic","type":"texture","entry":"png"},{"name":"m","type":"manifest","entry":"m"},)"
              R"({"name":"tpl","type":"template","entry":"a"},{"name":"mat","type":"material","entry":"mt"},)"
              R"({"name":"skel","type":"skeleton_data","entry":"a"})");
    const auto png = Corvix::test::MakeImage(2, 2, false);
    auto bundle =
        AssetBundle::OpenFromBytes(MakeZip(dir, {{"corvix-index.json", index},
                                                 {"a", "garbage"},
                                                 {"s", R"({"texture":"nothere"})"},
                                                 {"o", R"({"texture":"pic","rect":[1,1,2,2]})"},
                                                 {"png", std::string(png.begin(), png.end())},
                                                 {"m", R"({"version":1,"bundles":{"a":["a"]}})"},
                                                 {"mt", R"({"shader":"x","floats":{"f":"one"}})"}}));
    // The bundle opens despite all this, since payloads are not decoded until they are loaded.
    ASSERT_TRUE(bundle);
    // The first pair is spelled out because the element type of the list is deduced from it; the
    // bare braces that follow have no type of their own.
    for (auto [name, type] : {std::pair{"img", AssetType::Texture},
                              {"snd", AssetType::AudioClip},
                              {"spr", AssetType::Sprite},
                              {"off", AssetType::Sprite},
                              {"m", AssetType::Manifest},
                              {"tpl", AssetType::Template},
                              {"mat", AssetType::Material},
                              {"skel", AssetType::SkeletonData}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bundle->LoadAsset(name, type));
    }
    // Loaded after the eight failures, one of which, "off", refers to this very texture.
    EXPECT_TRUE(bundle->LoadAsset("pic", AssetType::Texture)) << "one bad asset spoils nothing else";
}

TEST_F(BundleTest, DamagedPayloadIsDetected) {
    BundleWriter w;
    std::string payload(4000, 'a');
    // Dividing 7919 by 26 leaves 15, so the letters step by 15: a, p, e, t and so on, through all
    // 26 before they repeat.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = char('a' + (i * 7919) % 26);
    w.Add("t", AssetType::TextAsset, Bytes(payload));
    std::string error;
    const auto path = dir.Path() / "d.qab";
    ASSERT_TRUE(w.Write(path, error)) << error;
    auto bytes = Corvix::test::ReadBytes(path);
    // Flip a byte in the middle of the compressed payload (after the small index entry).
    bytes[bytes.size() / 2] ^= 0x5a;
    // The changed byte lies in the payload, which opening does not decode, so the damage shows
    // only in LoadAsset.
    auto bundle = AssetBundle::OpenFromBytes(bytes);
    ASSERT_TRUE(bundle) << "the index is intact";
    // The damaged text is not handed out, not even in part: the handle is empty.
    EXPECT_FALSE(bundle->LoadAsset("t", AssetType::TextAsset));
}

// Calls the decoder directly, with no bundle around it. A failure gives an empty handle and
// exactly one error in the log.
TEST(DecodeTexture, ImagesBecomeUploadedUiTexturesAndJunkIsLoggedOnce) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width;  // 0: does not decode
    } cases[] = {
        {"png", Corvix::test::MakeImage(5, 2, false), 5},
        {"jpeg", Corvix::test::MakeImage(3, 3, true), 3},
        {"junk", Bytes("not an image"), 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so the error counts do not add up across rows.
        Corvix::test::LogCapture log;
        Handle<Texture> texture = DecodeTexture(c.bytes, c.name);
        EXPECT_EQ(bool(texture), c.width != 0);
        EXPECT_EQ(log.Count(LogType::Error), c.width != 0 ? 0 : 1);
        if (!texture) continue;
        EXPECT_EQ(texture->Name(), c.name);
        EXPECT_EQ(texture->Width(), c.width);
        EXPECT_FALSE(texture->UploadedPixels().empty());
        // No bundle owns this texture, so the test has to destroy it.
        Asset::Destroy(texture);
        EXPECT_FALSE(texture);
    }
}

TEST(BundleWriter, SameInputSameBytesAndNamesChecked) {
    TempDir dir;
    // Builds one bundle of three assets and returns its bytes; the flag only changes the order in
    // which they are added.
    auto build = [&](const std::string& file, bool reversed) {
        BundleWriter w;
        std::vector<std::pair<std::string, std::string>> items{{"b", "two"}, {"a", "one"}, {"c", "three"}};
        if (reversed) std::reverse(items.begin(), items.end());
        for (const auto& [n, v] : items) EXPECT_TRUE(w.Add(n, AssetType::TextAsset, Bytes(v)));
        std::string error;
        EXPECT_TRUE(w.Write(dir.Path() / file, error)) << error;
        return Corvix::test::ReadBytes(dir.Path() / file);
    };
    // The files differ in name and in the order of the Add calls, so neither may influence the
    // bytes.
    EXPECT_EQ(build("1.qab", false), build("2.qab", true));
    // No temporary file carrying the process id may be left beside the finished bundle.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / ("1.qab.tmp" + std::to_string(getpid()))));

    BundleWriter w;
    // An asset is identified by name and type together, so "x" can be both a text and a font, but
    // not a text twice. An empty payload is accepted.
    EXPECT_TRUE(w.Add("x", AssetType::TextAsset, {}));
    EXPECT_TRUE(w.Add("x", AssetType::Font, {})) << "same name, other type";
    EXPECT_FALSE(w.Add("x", AssetType::TextAsset, {}));
    // The writer refuses a climbing name at once, just as opening a bundle does.
    EXPECT_FALSE(w.Add("../x", AssetType::TextAsset, {}));
}

TEST(Manifest, AllDependenciesComeBeforeTheirDependantsThenByName) {
    // e needs d and c; d needs b and a; c needs a; b needs a.
    const BundleManifest::Graph graph{{"a", {}},         {"b", {"a"}},      {"c", {"a"}},
                                      {"d", {"b", "a"}}, {"e", {"d", "c"}}, {"z", {}}};
    std::string error;
    auto checked = BundleManifest::Check(graph, &error);
    ASSERT_TRUE(checked) << error;
    // The constructor is given the graph that Check returned, not the raw one.
    const BundleManifest m("m", *checked);
    // For "e" the full list starts with "a", which "b" and "c" need, then has those two by name,
    // then "d", which needs "b". The direct list of "d" was given as b, a and comes back sorted.
    // An unknown bundle gives empty lists, not an error.
    const struct {
        const char* bundle;
        std::vector<std::string> direct, all;
    } cases[] = {
        {"a", {}, {}},
        {"b", {"a"}, {"a"}},
        {"d", {"a", "b"}, {"a", "b"}},
        {"e", {"c", "d"}, {"a", "b", "c", "d"}},
        {"unknown", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        EXPECT_EQ(m.GetDirectDependencies(c.bundle), c.direct);
        EXPECT_EQ(m.GetAllDependencies(c.bundle), c.all);
    }
    EXPECT_EQ(m.GetAllAssetBundles(), (std::vector<std::string>{"a", "b", "c", "d", "e", "z"}));

    // Round trip through the document form.
    auto parsed = BundleManifest::Parse(BundleManifest::Serialize(*checked), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(*parsed, *checked);
}

// A 49 KB manifest of 10,000 bundles in one chain once froze the start building every closure up front.
// Closures are worked out for the bundles asked about only; the cycle search needs no deep call stack.
TEST(Manifest, ALongChainCostsOnlyForTheBundlesAskedAbout) {
    constexpr int kChain = 10000;
    const auto name = [](int i) { return "b" + std::to_string(i) + ".qab"; };
    BundleManifest::Graph graph;
    // Each bundle depends on the next one, and the last on nothing.
    for (int i = 0; i < kChain; ++i)
        graph[name(i)] = i + 1 < kChain ? std::vector<std::string>{name(i + 1)} : std::vector<std::string>{};
    std::string error;
    auto parsed = BundleManifest::Parse(BundleManifest::Serialize(graph), &error);
    ASSERT_TRUE(parsed) << error;
    const BundleManifest m("m", *parsed);
    // Held as a reference so that its address can be compared with that of a second answer further
    // down.
    const auto& head = m.GetAllDependencies(name(0));
    // The bundle itself is not part of its own dependencies, hence 9999 of 10000.
    ASSERT_EQ(head.size(), std::size_t(kChain - 1));
    EXPECT_EQ(head.front(), name(kChain - 1)) << "the end of the chain loads first";
    // The direct dependency of the head comes last, because everything it needs has to be loaded
    // before it.
    EXPECT_EQ(head.back(), name(1));
    EXPECT_EQ(&m.GetAllDependencies(name(0)), &head) << "worked out once";
    // A second bundle near the end of the chain gets a list of its own, with just the one bundle
    // behind it.
    EXPECT_EQ(m.GetAllDependencies(name(kChain - 2)), std::vector<std::string>{name(kChain - 1)});

    graph[name(kChain - 1)] = {name(0)};  // close the chain into one long cycle
    EXPECT_FALSE(BundleManifest::Check(graph, &error));
    EXPECT_NE(error.find("cycle"), std::string::npos) << error;
}

TEST(Manifest, RefusesGraphsThatCannotLoad) {
    // The number 4294967297 is 2^32 + 1, which becomes 1 when cut to 32 bits; the version has to
    // be compared before it is narrowed. The other rows fail on the shape of the document or on a
    // graph for which no loading order exists.
    const struct {
        const char* name;
        const char* document;
        const char* reason;
    } cases[] = {
        {"cycle", R"({"version":1,"bundles":{"a":["b"],"b":["c"],"c":["a"]}})", "cycle"},
        {"self", R"({"version":1,"bundles":{"a":["a"]}})", "itself"},
        {"unknown", R"({"version":1,"bundles":{"a":["q"]}})", "unknown"},
        {"unsafe", R"({"version":1,"bundles":{"../a":[]}})", "unsafe"},
        {"not a list", R"({"version":1,"bundles":{"a":"b"}})", "not a list"},
        {"version", R"({"version":7,"bundles":{}})", "version"},
        {"version that wraps to ours", R"({"version":4294967297,"bundles":{}})", "version"},
        {"text", "manifest", "JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(BundleManifest::Parse(c.document, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::string error;
    // A manifest without bundles is valid, unlike one with the wrong version above.
    auto empty = BundleManifest::Parse(R"({"version":1,"bundles":{}})", &error);
    ASSERT_TRUE(empty) << error;
    EXPECT_TRUE(BundleManifest("m", *empty).GetAllAssetBundles().empty());
}

// The parser flattens the tree into one list, each node ahead of its children: Panel is 0, A is 1,
// Btn is 2 and B is 3. Parents, children and references are indexes into that list.
TEST(TemplateTree, ParsesNodesComponentsAndReferences) {
    const std::string doc = R"({"version":1,"root":{"name":"Panel","id":"root","layer":"UI",
        "rect":{"anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[-10,-20]},
        "components":[{"class":"Mover","id":"mv","fields":{"speed":2.5,"on":true,"label":"hi",
            "path":[[0,1],[2,3]],"target":{"object":"btn"},"peer":{"component":"click"},
            "icon":{"asset":"star","type":"sprite","bundle":"common.qab"},"none":null}}],
        "children":[{"name":"A","active":false,"children":[{"name":"Btn","id":"btn",
            "components":[{"class":"Click","id":"click","enabled":false,"fields":{"owner":{"component":"mv"}}}]}]},
            {"name":"B","tag":"Player"}]}})";
    std::string error;
    auto tree = ParseTemplateTree(Bytes(doc), error);
    ASSERT_TRUE(tree) << error;
    ASSERT_EQ(tree->nodes.size(), 4u);
    const auto& root = tree->nodes[0];
    EXPECT_EQ(root.name, "Panel");
    EXPECT_EQ(root.layer, "UI");
    // B has index 3, not 2, because the child of A is numbered before it.
    EXPECT_EQ(root.children, (std::vector<int>{1, 3}));
    ASSERT_TRUE(root.rect);
    EXPECT_EQ(root.rect->anchorMax, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(root.rect->sizeDelta, (std::array<float, 2>{-10, -20}));
    // The document gives no pivot, so this is the default.
    EXPECT_EQ(root.rect->pivot, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_FALSE(tree->nodes[1].active);
    EXPECT_EQ(tree->nodes[2].parent, 1);
    EXPECT_EQ(tree->nodes[3].tag, "Player");

    const auto& fields = root.components[0].fields;
    // Fields are a list of pairs, so a name is searched for in order. A missing one fails the test
    // but must still return a reference, so the empty value is static and outlives the call.
    auto field = [&](const char* name) -> const TemplateValue& {
        static const TemplateValue none;
        for (const auto& [k, v] : fields)
            if (k == name) return v;
        ADD_FAILURE() << "no field " << name;
        return none;
    };
    // Wrapping the expected value in the same type compares the kind held as well as the content,
    // so true would not pass for 1.
    EXPECT_EQ(field("speed").value, (TemplateValue{2.5}.value));
    EXPECT_EQ(field("on").value, (TemplateValue{true}.value));
    EXPECT_EQ(field("label").value, (TemplateValue{std::string("hi")}.value));
    EXPECT_EQ(field("target").value, (TemplateValue{ObjectRef{2}}.value)) << "forward reference";
    // The first number is the node and the second the component's position on it: the first
    // component of Btn.
    EXPECT_EQ(field("peer").value, (TemplateValue{ComponentRef{2, 0}}.value));
    EXPECT_EQ(field("icon").value, (TemplateValue{AssetRef{"common.qab", "star", AssetType::Sprite}}.value));
    // A JSON null stays in the list as a field without a value; it is not dropped.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(field("none").value));
    const auto& path = std::get<TemplateValue::List>(field("path").value);
    ASSERT_EQ(path.size(), 2u);
    // Lists nest, and whole numbers arrive as doubles: the second point is [2,3] and its first
    // element 2.0.
    EXPECT_EQ(std::get<TemplateValue::List>(path[1].value)[0].value, (TemplateValue{2.0}.value));
    const auto& click = tree->nodes[2].components[0];
    EXPECT_FALSE(click.enabled);
    EXPECT_EQ(click.fields[0].second.value, (TemplateValue{ComponentRef{0, 0}}.value))
        << "backward reference";
}

TEST(TemplateTree, RefusesBadDocuments) {
    // Each of the 200 passes wraps the previous document as the only child of a new node, giving
    // 201 levels, to be refused with an error and not by running out of stack.
    std::string deep = R"({"name":"n"})";
    for (int i = 0; i < 200; ++i) deep = R"({"name":"n","children":[)" + deep + "]}";
    // Each document breaks a single rule, and the reason has to appear in the error text, so a
    // refusal for another cause fails the row. The wrapping version is the one used for the
    // manifest, 2^32 + 1.
    const struct {
        const char* name;
        std::string document;
        const char* reason;
    } cases[] = {
        {"not json", "<xml/>", "JSON"},
        {"no version", R"({"root":{"name":"a"}})", "version"},
        {"version that wraps to ours", R"({"version":4294967297,"root":{"name":"a"}})", "version"},
        {"no root", R"({"version":1})", "root"},
        {"nameless node", R"({"version":1,"root":{"id":"x"}})", "no name"},
        {"duplicate id", R"({"version":1,"root":{"name":"a","id":"x","children":[{"name":"b","id":"x"}]}})",
         "unique"},
        {"dangling object",
         R"({"version":1,"root":{"name":"a","components":[{"class":"C","fields":{"f":{"object":"q"}}}]}})",
         "unknown object"},
        {"dangling component",
         R"({"version":1,"root":{"name":"a","components":[{"class":"C","fields":{"f":{"component":"q"}}}]}})",
         "unknown component"},
        {"climbing asset",
         R"({"version":1,"root":{"name":"a","components":[{"class":"C","fields":{"f":{"asset":"../x","type":"sprite"}}}]}})",
         "not valid"},
        {"climbing bundle",
         R"({"version":1,"root":{"name":"a","components":[{"class":"C","fields":{"f":{"asset":"x","type":"sprite","bundle":"/x"}}}]}})",
         "bad bundle"},
        {"odd object value",
         R"({"version":1,"root":{"name":"a","components":[{"class":"C","fields":{"f":{"x":1}}}]}})",
         "neither"},
        {"classless component", R"({"version":1,"root":{"name":"a","components":[{"fields":{}}]}})",
         "no class"},
        {"bad rect", R"({"version":1,"root":{"name":"a","rect":{"pivot":[1]}}})", "bad rect"},
        {"too deep", R"({"version":1,"root":)" + deep + "}", "too deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A refusal yields no tree at all, even when the bad part is a single field of one
        // component.
        EXPECT_FALSE(ParseTemplateTree(Bytes(c.document), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace platform::bundle

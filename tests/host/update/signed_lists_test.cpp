// The update road against a content server whose lists are signed and whose files have compressed copies:
// with the deployment's list key, a list is used only once its signature verifies, and nothing of a refused
// list is fetched or written; without a key, nothing changes. Bodies travel compressed and land decoded.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "tests/host/update/pipeline_fixture.h"
#include "tools/corvix-pack/pack.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMainFolder = "/res//AppCoins/1.0.0/";

// Version 2 with a text that shrinks many times under compression.
Source CompressibleVersion() {
    Source v2 = BuiltInVersion();
    v2["Login/title.txt"] = "Login two";
    std::string catalog;
    for (int i = 0; i < 2000; ++i) catalog += "item " + std::to_string(i) + ": 100 coins, 5 gems\n";
    v2["Shop/bundle.json"] = "{}";
    v2["Shop/catalog.txt"] = catalog;
    v2["lua/Logic/Game.lua"] = "Game = {}";
    v2["scenes/scene_1/map.txt"] = catalog;
    return v2;
}

// Every file below a folder by relative path, with its content; empty when the folder is missing.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[fs::relative(e.path(), folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return files;
}

const std::string* Text(const ScriptValue& value) {
    return value.As<std::string>();
}

class SignedLists : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        server.ServeCompressedCopies(true);
    }
    // Writes a fresh key pair into `folder` below the test folder; answers its private key file.
    fs::path MakeKeys(const std::string& folder) {
        std::string error;
        EXPECT_TRUE(Corvix::pack::WriteKeyPair(root.Path() / folder, "", error)) << error;
        return root.Path() / folder / Corvix::pack::kPrivateKeyFile;
    }
    // The hosts started from now on trust the public key of the pair in `folder`.
    void Trust(const std::string& folder) {
        const nlohmann::json settings = {
            {"WebUrl", server.Url("/res/")},
            {"ListPublicKey", root.Read(folder + "/" + std::string(Corvix::pack::kPublicKeyFile))}};
        ASSERT_EQ(AppConst::LoadConfiguration(root.Path() / "no-template.json",
                                              root.Write("settings.json", settings.dump())),
                  std::nullopt);
        ASSERT_NE(AppConst::ListPublicKey(), nullptr);
    }
    // Starts a host on a fresh data folder and runs the start-up verification until it reports entries.
    void StartAndVerify() {
        fs::remove_all(root.Path() / "persist");
        StartHost();
        ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
        game->VerifyResource();
        ASSERT_TRUE(RunUntil([&] { return Raised("UpdateReady"); }));
    }
    // The entries of the last "UpdateReady".
    std::vector<Uab*> ReadyEntries() const {
        std::vector<Uab*> entries;
        for (const auto& e : lua->Events())
            if (e.function == "UpdateReady") {
                entries.clear();
                for (const ScriptValue& v : *e.args[0].As<ScriptValue::List>())
                    entries.push_back(dynamic_cast<Uab*>(v.AsObject()));
            }
        return entries;
    }
    // Downloads the entries to the end of the run; true when it finished.
    bool Update(const std::vector<Uab*>& entries) {
        game->UpdateResource(entries, 0, "");
        return RunUntil([&] { return Raised("UpdateFinish") || Raised("UpdateFail"); }) &&
               Raised("UpdateFinish");
    }
    // The error texts of the "UpdateFail" events so far.
    std::vector<std::string> Failures() const {
        std::vector<std::string> texts;
        for (const auto& e : lua->Events())
            if (e.function == "UpdateFail" && e.args.size() > 1 && Text(e.args[1]))
                texts.push_back(*Text(e.args[1]));
        return texts;
    }
    // The paths (without query) the server was asked for, and whether each came with a query.
    std::vector<std::string> RequestedPaths() const {
        std::vector<std::string> paths;
        for (const auto& r : server.Requests()) paths.push_back(r.target.substr(0, r.target.find('?')));
        return paths;
    }
    static void ExpectInPlace(const std::vector<Uab*>& entries) {
        for (const Uab* entry : entries) {
            SCOPED_TRACE(entry->FileName());
            EXPECT_EQ(Util::md5file(entry->LocalPath() + entry->FileName()).hex, entry->MD5());
        }
    }
};

TEST_F(SignedLists, SignedRoadFromVerificationToTheLastFile) {
    const fs::path key = MakeKeys("keys");
    PackVersions(BuiltInVersion(), CompressibleVersion(), key);
    Trust("keys");
    StartAndVerify();
    EXPECT_TRUE(Failures().empty());
    const auto entries = ReadyEntries();
    std::set<std::string> names;
    for (const Uab* e : entries) names.insert(e->FileName());
    EXPECT_TRUE(names.contains("shop.qab") && names.contains("login.qab") &&
                names.contains("scene_1/map.txt"));
    ASSERT_TRUE(Update(entries));
    ExpectInPlace(entries);

    // Each list's signature was fetched beside it with the list's own cache-busting query.
    const auto requests = server.Requests();
    for (const std::string& list :
         {std::string(kMainFolder) + "files1.txt", std::string("/res//Android/Scene_1/scene_md5")}) {
        SCOPED_TRACE(list);
        // "?v=<stamp>", without the download job's own query after it.
        std::string listStamp, signatureStamp;
        for (const auto& r : requests) {
            const std::string path = r.target.substr(0, r.target.find('?'));
            const std::string stamp =
                r.target.substr(path.size(), r.target.find('?', path.size() + 1) - path.size());
            if (path == list) listStamp = stamp;
            if (path == list + ".sig") signatureStamp = stamp;
        }
        EXPECT_TRUE(listStamp.starts_with("?v=")) << listStamp;
        EXPECT_EQ(signatureStamp, listStamp);
    }
}

TEST_F(SignedLists, ARefusedListFetchesAndWritesNothing) {
    const fs::path key = MakeKeys("keys");
    const fs::path otherKey = MakeKeys("other-keys");
    const fs::path main = root.Path() / "server" / std::string(kMainFolder).substr(1);
    // Rewrites a served file; its compressed copies go, or they would be sent in its place.
    const auto replace = [](const fs::path& file, const std::string& bytes) {
        fs::remove(file.string() + ".gz");
        fs::remove(file.string() + ".zst");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char* name;
        std::function<void()> tamper;
        const char* reason;
    } cases[] = {
        {"list changed by one byte after signing",
         [&] {
             std::string list = root.Read("server/res/AppCoins/1.0.0/files1.txt");
             list[list.find('|') + 1] ^= 1;
             replace(main / "files1.txt", list);
         },
         "signature of files1.txt does not verify: it was made by another key or for other bytes"},
        {"signature of another list",
         [&] {
             fs::copy_file(root.Path() / "server/res/Android/Scene_1/scene_md5.sig", main / "files1.txt.sig",
                           fs::copy_options::overwrite_existing);
         },
         "signature of files1.txt does not verify: it was made by another key or for other bytes"},
        {"signed by a key the host does not trust",
         [&] {
             std::string error;
             const auto text = Corvix::pack::SignatureText(
                 root.Read("other-keys/" + std::string(Corvix::pack::kPrivateKeyFile)), "",
                 root.Read("server/res/AppCoins/1.0.0/files1.txt"), error);
             replace(main / "files1.txt.sig", *text);
         },
         "signature of files1.txt does not verify: it was made by another key or for other bytes"},
        {"missing signature", [&] { fs::remove(main / "files1.txt.sig"); },
         "signature of files1.txt does not verify: no signature beside the list (HTTP/1.1 404 Not Found)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackVersions(BuiltInVersion(), CompressibleVersion(), key);
        Trust("keys");
        c.tamper();
        log.Clear();
        const std::size_t before = server.Requests().size();
        StartAndVerify();
        const auto hot = Snapshot(HotFolder());

        // The start-up verification goes on with the next list; the refused one adds no entry.
        EXPECT_EQ(Failures(), std::vector<std::string>{c.reason});
        for (const Uab* e : ReadyEntries()) EXPECT_NE(e->LocalPath(), HotFolder()) << e->FileName();
        // The log names the list.
        EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                                [&](const auto& line) {
                                    return line.type == platform::LogType::Error &&
                                           line.text.starts_with("refused the list " +
                                                                 server.Url(kMainFolder) + "files1.txt") &&
                                           line.text.ends_with(c.reason);
                                }),
                  1);

        // A script's own verification of the same list, which would save it and download at once.
        const std::string dataPath = (root.Path() / "script-data").string() + "/";
        game->VerifyResource(server.Url(kMainFolder), "", dataPath, "files1.txt", "pack", true, true);
        ASSERT_TRUE(RunUntil([&] { return Failures().size() == 2; }));
        const auto events = lua->Events();
        EXPECT_EQ(events.back().function, "UpdateFail");
        EXPECT_EQ(*Text(events.back().args[2]), "pack");
        EXPECT_TRUE(Snapshot(dataPath).empty()) << "nothing saved or downloaded";
        engine.Frames(3);
        EXPECT_EQ(Snapshot(HotFolder()), hot) << "nothing written for the refused list";

        // Of the main folder only the list and its signature were asked for.
        const auto paths = RequestedPaths();
        for (std::size_t i = before; i < paths.size(); ++i)
            if (paths[i].starts_with(kMainFolder)) {
                EXPECT_TRUE(paths[i].ends_with("/files1.txt") || paths[i].ends_with("/files1.txt.sig"))
                    << paths[i];
            }
        StopHost();
        GameManager::initialize = false;
    }
}

// No key configured: the host never asks for a signature, whether the server publishes them or not.
TEST_F(SignedLists, WithoutAKeyNothingChanges) {
    const fs::path key = MakeKeys("keys");
    for (const bool signedServer : {false, true}) {
        SCOPED_TRACE(signedServer ? "signed server" : "unsigned server");
        PackVersions(BuiltInVersion(), CompressibleVersion(),
                     signedServer ? std::optional(key) : std::nullopt);
        ASSERT_EQ(AppConst::ListPublicKey(), nullptr);
        StartAndVerify();
        const auto entries = ReadyEntries();
        ASSERT_TRUE(Update(entries));
        ExpectInPlace(entries);
        EXPECT_TRUE(Failures().empty());
        for (const std::string& path : RequestedPaths()) EXPECT_FALSE(path.ends_with(".sig")) << path;
        StopHost();
        GameManager::initialize = false;
    }
}

// Bodies with a compressed copy on the server travel compressed; the files on disk, the digests and the
// byte counts are those of the decoded files, as they are when the server sends no copies.
TEST_F(SignedLists, BodiesTravelCompressedAndLandDecoded) {
    PackVersions(BuiltInVersion(), CompressibleVersion());
    std::map<std::string, std::string> landed[2];
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copies served" : "no copies served");
        server.ServeCompressedCopies(copies);
        const std::size_t before = server.Requests().size();
        StartAndVerify();
        const auto entries = ReadyEntries();
        ASSERT_TRUE(Update(entries));
        ExpectInPlace(entries);

        std::int64_t decoded = 0;
        std::uint64_t wire = 0;
        for (const Uab* entry : entries) {
            SCOPED_TRACE(entry->FileName());
            decoded += entry->FileSize();
            const std::string path = entry->ResPath().substr(server.Url("").size()) + entry->FileName();
            const auto requests = server.Requests();
            const auto found = std::find_if(requests.begin() + std::ptrdiff_t(before), requests.end(),
                                            [&](const auto& r) { return r.target.starts_with(path + "?"); });
            ASSERT_NE(found, requests.end());
            const bool hasCopy = fs::exists(root.Path() / "server" / (path.substr(1) + ".zst"));
            EXPECT_EQ(found->contentEncoding, copies && hasCopy ? "zstd" : "");
            wire += found->bodyBytesSent;
        }
        const auto events = lua->Events();
        const auto last = std::find_if(events.rbegin(), events.rend(),
                                       [](const auto& e) { return e.function == "UpdateDownBytes"; });
        ASSERT_NE(last, events.rend());
        EXPECT_EQ(*last->args[0].As<std::int64_t>(), decoded) << "byte counts are of the decoded files";
        EXPECT_EQ(*last->args[1].As<std::int64_t>(), decoded);
        if (copies) {
            EXPECT_LT(wire * 5, std::uint64_t(decoded)) << "what shrinks travels compressed";
        } else {
            EXPECT_EQ(wire, std::uint64_t(decoded));
        }
        landed[copies ? 0 : 1] = Snapshot(Util::DataPath());
        StopHost();
        GameManager::initialize = false;
    }
    EXPECT_EQ(landed[0], landed[1]);
}

}  // namespace
}  // namespace Corvix::test

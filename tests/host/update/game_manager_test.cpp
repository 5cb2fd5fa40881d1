/*
 * Runs start-up, verification and updating end to end against loopback HTTP servers and real
 * files, and judges them by the events the scripts receive. A run packs content, starts the host,
 * waits for GameManager::initialize, calls VerifyResource and, after UpdateReady, hands the
 * reported entries to UpdateResource. That order matters, since each step uses what the one before
 * produced. The later tests cover the file writing offered to scripts, an unreachable server and
 * two plain helpers.
 */
#include "host/update/game_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "host/startup/app_const.h"
#include "host/startup/util.h"
#include "platform/core/application.h"
#include "platform/reflect/registry.h"
#include "tests/host/update/pipeline_fixture.h"
#include "tools/corvix-pack/pack.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;
using Corvix::test::HttpFault;

// Builds one line of a server list, such as "b.txt|<digest>|5|false" for the body "bravo". The
// size is taken from the body even when a digest is passed in, so such a line is wrong in its
// digest alone.
std::string Line(const std::string& name, const std::string& body, std::optional<std::string> md5 = {}) {
    return name + "|" + md5.value_or(Corvix::pack::Md5Hex(body)) + "|" + std::to_string(body.size()) +
           "|false\n";
}

// Gives null when the value holds no string, so callers check before they dereference. The pointer
// leads to the string held by the value and must not be kept longer than the value itself.
const std::string* Text(const ScriptValue& v) {
    return v.As<std::string>();
}

// A loopback port in [first, last) that nothing listens on (bound once, then closed); 0 when none is free.
int ClosedLoopbackPort(int first, int last) {
    for (int port = first; port < last; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A successful bind shows that the port is free. The socket never listens and is closed
        // before the number is returned, so a later connection to that port is refused.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound) return port;
    }
    return 0;
}

using Failures = PipelineTest;

// Each row serves a main list naming a.txt, b.txt and c.txt (unless the list itself is the fault), runs the
// start-up verification and, when it reports entries, the update run of what it reported.
TEST_F(Failures, EndTheirRunWithTheRightEventAndWriteNothingWrong) {
    // This content only lets the host start; the files under test, a.txt to c.txt, are not part of
    // it.
    const Source content{
        {"Common/bundle.json", "{}"}, {"Common/hello.txt", "hello"}, {"lua/Main.lua", "function Main() end"}};
    PackVersions(content, content);
    // The lengths are 5, 5 and 7 bytes. The 5 of "bravo" is the limit named in the "body too
    // large" row.
    const std::string a = "alpha", b = "bravo", c = "charlie";
    // A list that is absent means there is nothing to update, while a server error on the list is
    // a failure. The faults on files all hit b.txt, the second entry: a.txt has been written by
    // then, and c.txt must never be. The oversized body is refused for exceeding its listed size,
    // without reaching the digest check.
    const struct {
        const char* name;
        bool serveList;
        std::optional<std::string> bListMd5;  // a wrong digest for b.txt in the list
        std::optional<HttpFault> bFault;      // on b.txt
        std::optional<HttpFault> listFault;   // on the list
        bool serveB;
        const char* event;       // the event that ends the sequence
        const char* errorPart;   // in its error text; nullptr for an event without one
        const char* failedFile;  // the entry it names; nullptr for a list failure
        bool aWritten;
    } cases[] = {
        {"missing list", false, {}, {}, {}, true, "UpdateNotRequired", nullptr, nullptr, false},
        {"500 on the list",
         true,
         {},
         {},
         HttpFault::Status(500),
         true,
         "UpdateFail",
         "HTTP/1.1 500 Internal Server Error",
         nullptr,
         false},
        {"404 mid-run", true, {}, {}, {}, false, "UpdateFail", "404", "b.txt", true},
        {"stalled file", true, {}, HttpFault::Stall(), {}, true, "UpdateFail", "Timeout", "b.txt", true},
        {"body far beyond its size",
         true,
         {},
         HttpFault::Endless(std::uint64_t(64) << 30, 1 << 16, 0),
         {},
         true,
         "UpdateFail",
         "body too large: more than 5 bytes",
         "b.txt",
         true},
        {"wrong md5",
         true,
         std::string(32, '0'),
         {},
         {},
         true,
         "UpdateFail",
         "md5 mismatch: b.txt",
         "b.txt",
         true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Every row has its own server and folder, so neither files nor faults carry over. The
        // server is declared second and is therefore destroyed before the folder it serves.
        Corvix::test::TempDir rowRoot;
        Corvix::test::HttpServer rowServer(rowRoot.Path());
        AppConst::WebUrl = rowServer.Url("/res/");
        std::error_code ec;
        // Removes what an earlier row downloaded; an a.txt left in place would falsify both the
        // reported entries and the aWritten check.
        fs::remove_all(root.Path() / "persist", ec);
        const std::string folder = "res/AppCoins/1.0.0/";
        if (row.serveList)
            rowRoot.Write(folder + "files1.txt",
                          Line("a.txt", a) + Line("b.txt", b, row.bListMd5) + Line("c.txt", c));
        rowRoot.Write(folder + "a.txt", a);
        if (row.serveB) rowRoot.Write(folder + "b.txt", b);
        rowRoot.Write(folder + "c.txt", c);
        // The fault is set under the path as the client requests it, with the double slash that
        // the list address contains, while the file on disk is written with a single one.
        if (row.listFault) rowServer.SetFault("/res//AppCoins/1.0.0/files1.txt", *row.listFault);
        if (row.bFault) rowServer.SetFault("/res//AppCoins/1.0.0/b.txt", *row.bFault);

        StartHost();
        // On a timeout the collected log lines become the failure message, since the condition
        // alone would not say why the start failed.
        ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; })) << [&] {
            std::string all;
            for (const auto& l : log.Lines()) all += l.text + "\n";
            return all;
        }();
        game->VerifyResource();
        // UpdateNotRequired alone does not end the sequence: for a missing list it comes first
        // with the list's name and then again with an empty string. Only the empty one counts as
        // the end. Text is tested for null before it is used.
        const auto verified = [&] {
            return Raised("UpdateReady") || Raised("UpdateFail") ||
                   (Raised("UpdateNotRequired") && Text(lua->Events().back().args[0]) &&
                    Text(lua->Events().back().args[0])->empty());
        };
        ASSERT_TRUE(RunUntil(verified));
        auto events = lua->Events();
        if (Raised("UpdateReady")) {
            const auto& ready = events.back();
            ASSERT_EQ(ready.function, "UpdateReady");
            std::vector<Uab*> entries;
            // The event carries a script list of objects. The cast gives null for an object of
            // another type, so the pointers handed on are the host's own entries and not copies.
            for (const ScriptValue& v : *ready.args[0].As<ScriptValue::List>())
                entries.push_back(dynamic_cast<Uab*>(v.AsObject()));
            // The data folder was emptied before the start, so all three listed files are reported
            // as needed.
            ASSERT_EQ(entries.size(), 3u);
            game->UpdateResource(entries, 0, "");
            ASSERT_TRUE(RunUntil([&] { return Raised("UpdateFail") || Raised("UpdateFinish"); }, 0.25));
            events = lua->Events();
        }
        engine.Frames(3);  // nothing more follows the end of the run
        // Reads the events again after the extra frames, so a stray event after the end would
        // become the last one and fail the check below.
        events = lua->Events();
        const auto& last = events.back();
        EXPECT_EQ(last.function, row.event);
        if (row.errorPart) {
            // A failure event has three arguments. The first is the entry that failed, or nil when
            // the list itself was at fault, and the second is the error text.
            ASSERT_EQ(last.args.size(), 3u);
            ASSERT_TRUE(Text(last.args[1]));
            EXPECT_NE(Text(last.args[1])->find(row.errorPart), std::string::npos) << *Text(last.args[1]);
            const auto* entry = dynamic_cast<Uab*>(last.args[0].AsObject());
            if (row.failedFile) {
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->FileName(), row.failedFile);
            } else {
                EXPECT_TRUE(last.args[0].IsNil());
            }
        } else {
            // A missing list names itself with its query; the sequence then ends with "" (nothing failed).
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[0].function, "UpdateNotRequired");
            EXPECT_TRUE(Text(events[0].args[0])->starts_with("files1.txt?v=")) << *Text(events[0].args[0]);
            EXPECT_EQ(*Text(last.args[0]), "");
        }
        EXPECT_EQ(Util::FileExists(HotFolder() + "a.txt"), row.aWritten);
        EXPECT_FALSE(Util::FileExists(HotFolder() + "b.txt")) << "nothing is written for a failed file";
        // Downloads pass through a ".part" name, so a failed file must leave neither the final nor
        // the temporary one.
        EXPECT_FALSE(Util::FileExists(HotFolder() + "b.txt.part"));
        EXPECT_FALSE(Util::FileExists(HotFolder() + "c.txt"));
        // The rest of the run may have been fetched ahead, but it is never written and leaves nothing.
        EXPECT_FALSE(Util::FileExists(HotFolder() + "c.txt.part")) << "the rest of the run is not kept";
        StopHost();
    }
}

// The files of an update run are fetched ahead while the run reports them one by one: when the slow first
// file arrives, the others are already there, and all of them end in that frame, in list order.
TEST_F(Failures, BodiesThatArrivedAheadEndInTheFrameTheirTurnComes) {
    const Source content{
        {"Common/bundle.json", "{}"}, {"Common/hello.txt", "hello"}, {"lua/Main.lua", "function Main() end"}};
    PackVersions(content, content);
    // The slow file comes first in the list, so the others can overtake it on the wire but not in
    // the reports. One name lies in a subfolder, and the last body, at 70000 bytes, is larger than
    // 64 KiB.
    const std::vector<std::pair<std::string, std::string>> files = {{"slow.txt", "the slow one"},
                                                                    {"b.txt", "bravo"},
                                                                    {"c/d.txt", "delta"},
                                                                    {"e.txt", std::string(70000, 'e')}};
    std::string list;
    for (const auto& [name, body] : files) {
        root.Write("server/res/AppCoins/1.0.0/" + name, body);
        list += Line(name, body);
    }
    root.Write("server/res/AppCoins/1.0.0/files1.txt", list);
    server.SetFault(ServerMain() + "slow.txt", HttpFault::DelayHeaders(400));

    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    game->VerifyResource();
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateReady"); }));
    std::vector<Uab*> entries;
    // Copies the event, which keeps the list alive while the loop reads through a pointer into it.
    const auto ready = lua->Events().back();
    for (const ScriptValue& v : *ready.args[0].As<ScriptValue::List>())
        entries.push_back(dynamic_cast<Uab*>(v.AsObject()));
    ASSERT_EQ(entries.size(), files.size());

    game->UpdateResource(entries, 0, "ahead");
    std::vector<int> progressAfterFrame;
    // RunUntil calls this condition again and again, so it also samples the number of progress
    // events so far. The expected samples are 0, 0, ..., 0, 4: nothing until the slow file
    // arrives, then all four together.
    ASSERT_TRUE(RunUntil([&] {
        int progress = 0;
        for (const auto& e : lua->Events()) progress += e.function == "UpdateProgress";
        progressAfterFrame.push_back(progress);
        return Raised("UpdateFinish") || Raised("UpdateFail");
    }));
    EXPECT_FALSE(Raised("UpdateFail"));
    ASSERT_GE(progressAfterFrame.size(), 2u);
    EXPECT_EQ(progressAfterFrame[progressAfterFrame.size() - 2], 0) << "nothing ends before the slow file";
    EXPECT_EQ(progressAfterFrame.back(), int(files.size())) << "the rest ends in the same frame";
    int position = 0;
    for (const auto& e : lua->Events())
        if (e.function == "UpdateProgress") {
            // The first argument is the running position, so the four events must read 1, 2, 3, 4.
            EXPECT_EQ(*e.args[0].As<std::int64_t>(), ++position);
        }
    for (const auto& [name, body] : files) {
        SCOPED_TRACE(name);
        // Compares digests of the bytes on disk, which also catches a body that was cut short or
        // stored under another entry's name.
        EXPECT_EQ(Util::md5file(HotFolder() + name).hex, Corvix::pack::Md5Hex(body));
        EXPECT_FALSE(fs::exists(HotFolder() + name + ".part"));
    }
}

// A copy cut off on the way into the hot-update folder once blocked every later start; the lists now go
// through a temporary name on every platform, and one that names no bundle is copied again.
TEST_F(Failures, ScriptListsAreCopiedWholeAndACutOffCopyIsReplaced) {
    const Source content{{"Common/bundle.json", "{}"}, {"lua/Main.lua", "function Main() end"}};
    PackVersions(content, content);
    const std::string lite = "lua/lua_bundles_lite.txt";
    const std::string builtIn = root.Read("content/" + lite);
    // The reference list itself has to name a bundle; otherwise a correct copy could not be told
    // from one that needs replacing.
    ASSERT_NE(builtIn.find(".qab"), std::string::npos);
    // What decides is whether the existing copy names a bundle. A lone comment line does not, so
    // it is replaced; "lua/lua_mine.qab" does, so that copy stays although it differs from the
    // built-in list. An absent file and an empty one are separate rows, which is why "before" is
    // optional.
    const struct {
        const char* name;
        const char* platform;
        std::optional<std::string> before;  // the hot-update copy before the start; nothing: none
        bool replaced;
    } cases[] = {
        {"none yet, copied as a file", "iOS", std::nullopt, true},
        {"none yet, fetched", "Android", std::nullopt, true},
        {"empty", "iOS", "", true},
        {"cut after its first line", "iOS", "# script bundles\n", true},
        {"names a bundle", "iOS", "# mine\nlua/lua_mine.qab\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Applying a profile sets the platform along with the paths, so each row gives all of them
        // again.
        platform::DeviceProfile profile;
        profile.platform = c.platform;
        profile.persistentDataPath = root.Path() / "persist";
        profile.contentPath = root.Path() / "content";
        profile.appDataPath = root.Path() / "appdata";
        platform::Application::ApplyProfile(profile);
        std::error_code ec;
        fs::remove_all(root.Path() / "persist", ec);
        // The data path is worked out again after the profile changed and before HotFolder() is
        // used to place the old copy. Write expects a path relative to the temporary root, so the
        // absolute one is converted.
        Util::InitDataPath();
        if (c.before) root.Write(fs::relative(HotFolder() + lite, root.Path()).string(), *c.before);
        StartHost();
        ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
        EXPECT_EQ(Util::GetFileText(HotFolder() + lite), c.replaced ? builtIn : *c.before);
        EXPECT_FALSE(fs::exists(HotFolder() + lite + ".part"));
        StopHost();
        // The flag is static. If it stayed true, the wait in the next row could end before that
        // row's host had started.
        GameManager::initialize = false;
    }
}

// A list of many entries once made a folder for each before anything was downloaded; folders now come
// with the files written into them.
TEST_F(Failures, VerificationMakesNoFolders) {
    const Source content{{"Common/bundle.json", "{}"}, {"lua/Main.lua", "function Main() end"}};
    PackVersions(content, content);
    std::string list;
    constexpr int kEntries = 200000;
    // Each entry has a folder of its own, so making folders during verification would mean 200000
    // of them.
    for (int i = 0; i < kEntries; ++i)
        list += "many/f" + std::to_string(i) + "/x.txt|" + std::string(32, 'a') + "|1|false\n";
    root.Write("server/res/AppCoins/1.0.0/files1.txt", list);
    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    game->VerifyResource();
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateReady"); }));
    EXPECT_EQ(lua->Events().back().args[0].As<ScriptValue::List>()->size(), std::size_t(kEntries));
    // Not even the common parent folder may appear, although every entry was reported as needed.
    EXPECT_FALSE(fs::exists(HotFolder() + "many"));
}

// Scripts may write below the data folder only.
TEST_F(Failures, ScriptsWriteInsideTheDataFolderOnly) {
    StartHost();
    Corvix::test::TempDir outside;
    // Goes through the registered method, as a script call does. The direct C++ call in the last
    // test writes to an ordinary temporary folder, so the limit to the data folder is checked on
    // this route.
    const auto* method = platform::reflect::Register<GameManager>().FindMethod("WriteAllBytes");
    ASSERT_NE(method, nullptr);
    const ScriptValue bytes(ScriptValue::Bytes{1, 2, 3});
    // The folder has to exist before a link can be created inside it.
    fs::create_directories(Util::DataPath());
    std::error_code ec;
    fs::create_symlink(outside.Path(), Util::DataPath() + "link", ec);
    ASSERT_FALSE(ec) << ec.message();
    // The refused paths differ in kind: one is plainly outside, one climbs out with "..", one
    // starts with the data folder but passes through a link that leads outside, and one is
    // relative. Comparing the start of the path alone would let the second and third through.
    const struct {
        std::string file;
        bool written;
    } cases[] = {
        {Util::HotDataPath() + "lua/ok.txt", true},     {Util::DataPath() + "Scene_1/a.bin", true},
        {outside.Str() + "/escaped.bin", false},        {Util::DataPath() + "../escaped.bin", false},
        {Util::DataPath() + "link/escaped.bin", false}, {"relative.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ScriptValue args[] = {ScriptValue(c.file), bytes};
        const auto result = method->Invoke(nullptr, args);
        // A refused write is still a successful call that answers false; an error here would mean
        // that the call itself could not be made.
        ASSERT_TRUE(result) << result.Error();
        EXPECT_EQ(result.Get(), ScriptValue(c.written));
        EXPECT_EQ(fs::exists(c.file), c.written);
    }
    // The rows look only at the paths they name; this also catches a file that got outside under
    // another name.
    EXPECT_TRUE(fs::is_empty(outside.Path()));
}

// A refused connection is a failure even when its error text happens to contain "404" (here in the port
// number): only a list the server or the disk says is absent means there is nothing to update.
TEST_F(Failures, AnUnreachableServerIsNotAMissingList) {
    const Source content{{"Common/bundle.json", "{}"}, {"lua/Main.lua", "function Main() end"}};
    PackVersions(content, content);
    // Every port from 40400 to 40499 contains the digits 404, so an error text that quotes the
    // port looks like a missing file to a plain text search.
    const int port = ClosedLoopbackPort(40400, 40500);
    ASSERT_GT(port, 0) << "no closed port in range";
    AppConst::WebUrl = "http://127.0.0.1:" + std::to_string(port) + "/res/";
    StartHost();
    ASSERT_TRUE(RunUntil([&] { return GameManager::initialize; }));
    game->VerifyResource();
    // Waits for either outcome, so a wrong classification shows at once instead of as a timeout.
    ASSERT_TRUE(RunUntil([&] { return Raised("UpdateFail") || Raised("UpdateNotRequired"); }));
    const auto events = lua->Events();
    ASSERT_EQ(events.back().function, "UpdateFail");
    ASSERT_TRUE(Text(events.back().args[1]));
    // The text must really contain the port; without it the misleading digits would be absent and
    // the test would prove nothing.
    EXPECT_NE(Text(events.back().args[1])->find(std::to_string(port)), std::string::npos)
        << *Text(events.back().args[1]);
    EXPECT_FALSE(Raised("UpdateNotRequired"));
}

TEST(GameManagerHelpers, FormatSize) {
    // Sizes below 1048576 are shown in KB and the rest in MB. The division drops the fraction
    // before formatting, so the decimals are zero in every row: 1048575 bytes give 1023.00KB, and
    // 3670016 bytes, which are 3.5 MB, give 3.00MB. No unit is larger than MB, so 5 TiB reads as
    // 5242880.00MB, a size that needs the 64-bit parameter.
    const struct {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, "0.00KB"},
        {1023, "0.00KB"},
        {1024, "1.00KB"},
        {1048575, "1023.00KB"},
        {1048576, "1.00MB"},
        {3670016, "3.00MB"},
        {5LL << 40, "5242880.00MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(GameManager::FormatSize(c.size), c.text);
    }
}

TEST(GameManagerHelpers, WriteAllBytesReplacesThroughATemporaryFileAndRefusesClimbs) {
    Corvix::test::TempDir dir;
    // Neither "deep" nor "er" exists yet, so the first write has to create both.
    const std::string file = dir.Str() + "/deep/er/file.bin";
    // The second content is shorter than the first, so bytes left over from the old file would
    // show in the comparison.
    const std::vector<std::uint8_t> first{1, 2, 3}, second{9};
    ASSERT_TRUE(GameManager::WriteAllBytes(file, first));
    ASSERT_TRUE(GameManager::WriteAllBytes(file, second));
    EXPECT_EQ(dir.Read("deep/er/file.bin"), std::string(1, '\x09'));
    EXPECT_FALSE(fs::exists(file + ".part"));
    Corvix::test::LogCapture log;
    // A ".." segment is refused even though "deep/../x.bin" would stay inside the folder. The path
    // with a NUL is built with an explicit length of 4, because a C string would end after "/a";
    // an empty path is refused too.
    for (const std::string& bad :
         {dir.Str() + "/deep/../x.bin", dir.Str() + std::string("/a\0b", 4), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GameManager::WriteAllBytes(bad, first));
    }
    // This is where the climbing path would have ended up if it had been resolved instead of
    // refused.
    EXPECT_FALSE(fs::exists(dir.Path() / "x.bin"));
}

}  // namespace
}  // namespace Corvix::test

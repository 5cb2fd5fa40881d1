// Bundles read from a content server that stalls, breaks off, lies about lengths or redirects elsewhere:
// every load ends in "OnLoadAssetError" within its time-out, holds no more memory than its limit, leaves
// nothing in a loading state and reads nothing from the disk.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "host/assets/resource_manager.h"
#include "host/startup/app_const.h"
#include "platform/bundle/assets.h"
#include "tests/host/assets/assets_fixture.h"
#include "tests/support/heap_watch.h"
#include "tests/support/http_server.h"

namespace Corvix::test {
namespace {

namespace fs = std::filesystem;
namespace bundle = platform::bundle;
using Clock = std::chrono::steady_clock;

// The to-file redirect leads to a file holding this text, and the test compares the file with it
// again at the end.
constexpr std::string_view kSecret = "the content of a file outside the data folder";

// The built-in content lies on a loopback server, as it does behind a device's package reader.
class BundleFaultTest : public AssetsTest {
protected:
    void SetUp() override {
        AssetsTest::SetUp();
        platform::DeviceProfile profile;
        profile.platform = "Android";
        profile.appVersion = "1.0.0";
        profile.persistentDataPath = temp.Path() / "persist";
        profile.contentPath = server.Url("/content");
        platform::Application::ApplyProfile(profile);
        Util::InitDataPath();
        // Both limits are globals that outlive the test, so the old values are taken before the
        // short ones go in. Saving them after the assignments would make TearDown put back 1 and 4
        // MiB for whatever test runs next.
        saved = {AppConst::DDOWNLOAD_TIMEOUT, AppConst::DOWNLOAD_MAX_BYTES};
        AppConst::DDOWNLOAD_TIMEOUT = 1;
        AppConst::DOWNLOAD_MAX_BYTES = kLimit;
    }
    void TearDown() override {
        // The tie must list the limits in the order in which SetUp packed them, time-out first.
        std::tie(AppConst::DDOWNLOAD_TIMEOUT, AppConst::DOWNLOAD_MAX_BYTES) = saved;
        AssetsTest::TearDown();
    }
    // Frames until `done`, sampling the heap; false past the deadline.
    template <class F>
    bool PumpUntil(F done, Clock::duration limit, HeapPeak& heap) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without running a frame. The deadline is looked at between frames and cannot cut short a
        // frame that blocks.
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            engine.Frames(1);
            heap.Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // 4 << 20 is 4,194,304 bytes. The same constant sets the download limit and the bound on heap
    // growth, so the two move together.
    static constexpr int kLimit = 4 << 20;
    HttpServer server{temp.Path()};
    std::pair<float, int> saved;
};

TEST_F(BundleFaultTest, EveryFaultEndsInALoadError) {
    const fs::path secret = temp.Write("outside/secret.txt", kSecret);
    const auto secretTime = fs::last_write_time(secret);
    const char* const names[] = {"reset",   "stall",   "500",     "flaky",  "short", "overstated", "huge",
                                 "endless", "trickle", "to-file", "to-ftp", "junk",  "404"};
    platform::bundle::BundleManifest::Graph graph;
    for (const char* name : names) {
        // Each name is listed without dependencies, so a load involves one faulty download and no
        // other. The name 404 is in the manifest but gets no file, which makes the request reach
        // the server and find nothing there.
        graph[std::string(name) + ".qab"] = {};
        if (std::string_view(name) != "404") WriteBundle(std::string(name) + ".qab", {{"t", "bundled text"}});
    }
    WriteManifest(graph);
    // Must follow the loop, which has already given junk a proper bundle; this text takes its
    // place.
    temp.Write("content/junk.qab", "no zip at all");
    server.SetFault("/content/reset.qab", HttpFault::Drop());
    server.SetFault("/content/stall.qab", HttpFault::Stall());
    server.SetFault("/content/500.qab", HttpFault::Status(500));
    // The fault is used up by one request, so the next one gets the real bundle. The end of the
    // test depends on that.
    server.SetFault("/content/flaky.qab", HttpFault::Status(500).Times(1));
    server.SetFault("/content/short.qab", HttpFault::WrongLength());
    server.SetFault("/content/overstated.qab", HttpFault::WrongLength(1 << 20));
    // The cast makes the shift 64 bits wide: 64 << 30 is 68,719,476,736, which does not fit in a
    // 32-bit int.
    server.SetFault("/content/huge.qab", HttpFault::Endless(std::uint64_t(64) << 30, 64 << 10, 0));
    server.SetFault("/content/endless.qab", HttpFault::Endless(0, 64 << 10, 0));
    server.SetFault("/content/trickle.qab", HttpFault::Endless(0, 1, 1000));
    server.SetFault("/content/to-file.qab", HttpFault::Redirect("file://" + secret.string()));
    server.SetFault("/content/to-ftp.qab", HttpFault::Redirect("ftp://127.0.0.1/content/junk.qab"));
    {
        // The manifest comes first and has no fault set, so the loads below fail on their own
        // download and not for want of a manifest. The assertion leaves the test if it does not
        // arrive within 5 seconds.
        bool ready = false;
        HeapPeak heap;
        res->Initialize(std::string(kDefaultManifest), [&] { ready = true; });
        ASSERT_TRUE(PumpUntil([&] { return ready; }, std::chrono::seconds(5), heap));
    }

    int delivered = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Twice: a load that hung on would leave the second request waiting behind it.
        for (int round = 0; round < 2; ++round) {
            // A failed load calls no callback, so its end is recognised by a new event. Events
            // pile up over all names and rounds, hence the comparison with the count taken just
            // before the request.
            const std::size_t before = Events().size();
            const auto start = Clock::now();
            HeapPeak heap;
            res->LoadTextAssets(name, {"t"}, [&](const AssetList&) { ++delivered; });
            // The wait is a second longer than the 3 seconds allowed below, so a load that ends at
            // 3.5 seconds is reported as late and not as hanging.
            if (!PumpUntil([&] { return Events().size() > before; }, std::chrono::seconds(4), heap)) {
                ADD_FAILURE() << "the load hangs";
                break;
            }
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
            // With the 4 MiB limit this allows 2 * 4 + 1 = 9 MiB of growth, far below what the
            // huge and endless answers would reach if they were kept whole.
            EXPECT_LE(heap.Growth(), std::size_t(2 * kLimit + (1 << 20)));
            // The text after "at " is the folder part of the requested path. These names have no
            // folder, so reset gives "reset.qab at " with nothing behind it.
            EXPECT_EQ(Events().back(), (std::pair<std::string, std::string>{"OnLoadAssetError",
                                                                            std::string(name) + ".qab at "}));
            // A count of -1 means the manager holds no such bundle, so the failed load left no
            // entry behind.
            EXPECT_EQ(Count(std::string(name) + ".qab"), -1);
            if (std::string_view(name) == "flaky") break;  // answers from now on
        }
    }
    // Checked after all names, so a callback that arrives late, during a later name's frames, is
    // counted too.
    EXPECT_EQ(delivered, 0);

    // The flaky server answers now, and its bundle loads.
    std::string text;
    HeapPeak heap;
    res->LoadTextAssets("flaky", {"t"}, [&](const AssetList& assets) {
        if (auto t = assets.at(0).Cast<bundle::TextAsset>()) text = t->Text();
    });
    // The text starts empty and is filled by the callback alone, so it doubles as the signal that
    // the load has finished.
    ASSERT_TRUE(PumpUntil([&] { return !text.empty(); }, std::chrono::seconds(4), heap));
    EXPECT_EQ(text, "bundled text");
    EXPECT_EQ(temp.Read("outside/secret.txt"), kSecret);
    // The unchanged time shows that the file was not written again, even with identical content.
    EXPECT_EQ(fs::last_write_time(secret), secretTime);
}

}  // namespace
}  // namespace Corvix::test

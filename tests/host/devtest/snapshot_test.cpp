/*
 * Pins down when CheckSnapshot passes a frame and which pictures it leaves on disk. A test draws a
 * small frame with Grey, may store a reference PNG through Reference, then calls Check and reads
 * the folder back. An empty optional is a pass and a string is the failure message. The fixture's
 * `place` carries the folder and the update flag into each check, and the folder is not created up
 * front, so a test can prove that a refused check wrote nothing.
 */
#include "host/devtest/snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "platform/render/render.h"
#include "tests/support/temp_dir.h"

namespace Corvix::devtest {
namespace {

namespace fs = std::filesystem;
using platform::render::Image;

// A 10 x 10 grey picture with `changed` pixels (from the top-left, row by row) brighter by `delta`.
Image Grey(int changed = 0, int delta = 0) {
    // 10 x 10 pixels of four bytes make the 400 bytes; each starts at 100, and the loop below
    // turns every fourth byte, the alpha, to 255.
    Image image{10, 10, std::vector<std::uint8_t>(400, 100)};
    for (std::size_t i = 0; i < 400; ++i) {
        if (i % 4 == 3) image.rgba[i] = 255;
    }
    // Only the red byte of a pixel changes, so `delta` is the largest channel difference of that
    // pixel. 100 + delta must stay within 0 to 255, or the cast wraps.
    for (int p = 0; p < changed; ++p) image.rgba[std::size_t(p) * 4] = std::uint8_t(100 + delta);
    return image;
}

class SnapshotCheck : public ::testing::Test {
protected:
    fs::path File(const std::string& name) const { return place.folder / name; }
    std::optional<std::string> Check(const Image& frame, std::string_view name = "card",
                                     SnapshotTolerance tolerance = {}) {
        return CheckSnapshot(frame, place, name, tolerance);
    }
    // The folder has to be made here because the fixture leaves it absent. A failed ASSERT ends
    // only this helper, not the test that called it.
    void Reference(const Image& image, const std::string& name = "card.png") {
        fs::create_directories(place.folder);
        ASSERT_TRUE(platform::render::WritePng(File(name), image));
    }
    // Compares decoded pixels rather than file bytes, and gives false when the file cannot be
    // read.
    static bool SamePicture(const fs::path& file, const Image& image) {
        const auto read = platform::render::ReadPng(file);
        return read && read->width == image.width && read->height == image.height && read->rgba == image.rgba;
    }

    test::TempDir temp;
    // Declared after `temp`, since its initializer needs the temporary path.
    SnapshotPlace place{temp.Path() / "snapshots", false};
};

TEST_F(SnapshotCheck, NamesThatLeaveTheFolderAreRefusedAndWriteNothing) {
    using namespace std::string_literals;
    // The `s` suffix keeps the NUL and the "x" behind it; as a plain C string the name would end
    // at "card" and be valid. Names ending in ".new" or ".diff" would collide with the pictures a
    // failed check writes.
    const std::string cases[] = {"../card",  "/tmp/card", "a/../../card", "card\0x"s, "",
                                 "card.new", "card.diff", "card.new.png", "lobby/"};
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        const auto failure = Check(Grey(), name);
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("is refused"), std::string::npos) << *failure;
        // The message may not carry the NUL of the refused name along.
        EXPECT_EQ(failure->find('\0'), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(place.folder));
    EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST_F(SnapshotCheck, ToleranceDecidesWhatDiffers) {
    Reference(Grey());
    // With a hundred pixels, one pixel is a share of 0.01. A difference of 16 is still within a
    // channel tolerance of 16 and 17 is not; a share equal to the limit passes, so one pixel
    // passes at 0.01 and two (0.02) fail.
    const struct {
        const char* what;
        int changed, delta;
        SnapshotTolerance tolerance;
        bool passes;
    } cases[] = {
        {"the same picture", 0, 0, {}, true},
        {"every pixel within the channel tolerance", 100, 16, {}, true},
        {"one pixel beyond it, one pixel is too many of a hundred", 1, 17, {}, false},
        {"a share that allows one pixel", 1, 17, {.channel = 16, .share = 0.01}, true},
        {"two pixels are above that share", 2, 17, {.channel = 16, .share = 0.01}, false},
        {"an exact check", 1, 1, {.channel = 0, .share = 0}, false},
        {"a loose channel tolerance", 100, 150, {.channel = 200, .share = 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto failure = Check(Grey(c.changed, c.delta), "card", c.tolerance);
        EXPECT_EQ(!failure.has_value(), c.passes) << failure.value_or("");
    }
}

TEST_F(SnapshotCheck, ToleranceOutOfRangeIsAFailure) {
    // NaN is neither below 0 nor above 1, so a range test made of those two comparisons alone
    // would let it through.
    const SnapshotTolerance cases[] = {
        {.channel = -1, .share = 0}, {.channel = 256, .share = 0},           {.channel = 16, .share = -0.1},
        {.channel = 16, .share = 2}, {.channel = 16, .share = std::nan("")},
    };
    for (const auto& tolerance : cases) {
        SCOPED_TRACE(std::to_string(tolerance.channel) + " " + std::to_string(tolerance.share));
        const auto failure = Check(Grey(), "card", tolerance);
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("a channel tolerance is 0 to 255 and a share 0 to 1"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(place.folder));
}

TEST_F(SnapshotCheck, AMissingReferenceFailsAndWritesTheFrame) {
    const auto failure = Check(Grey(), "lobby/top");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "no reference picture " + File("lobby/top.png").string() + "; the frame is " +
                            File("lobby/top.new.png").string() +
                            " (corvix test --update-snapshots accepts it)");
    EXPECT_TRUE(SamePicture(File("lobby/top.new.png"), Grey()));
    EXPECT_FALSE(fs::exists(File("lobby/top.png")));
    // Without a reference there is nothing to compare, so no difference picture is made.
    EXPECT_FALSE(fs::exists(File("lobby/top.diff.png")));
}

TEST_F(SnapshotCheck, ADifferenceNamesBothPicturesAndKeepsTheReference) {
    Reference(Grey());
    // Three of a hundred pixels go from 100 to 180 in red, which gives the "3%" and "worst 80" of
    // the message; 16 and 0.01% are the default tolerance.
    const Image frame = Grey(3, 80);
    const auto failure = Check(frame);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "the frame differs from " + File("card.png").string() +
                            ": 3 pixels (3%) differ by more than 16 (worst 80), above the 0.01% allowed; the "
                            "frame is " +
                            File("card.new.png").string() + ", the difference " +
                            File("card.diff.png").string() + " (corvix test --update-snapshots accepts it)");
    EXPECT_TRUE(SamePicture(File("card.png"), Grey()));
    EXPECT_TRUE(SamePicture(File("card.new.png"), frame));
    const auto diff = platform::render::ReadPng(File("card.diff.png"));
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(diff->rgba[0], 255);  // a changed pixel: red
    EXPECT_EQ(diff->rgba[1], 0);
    // Index 12 is the red byte of the fourth pixel, the first one left unchanged: 100 / 4 = 25.
    EXPECT_EQ(diff->rgba[3 * 4], 25);  // an unchanged one: the frame at a quarter
}

TEST_F(SnapshotCheck, OtherSizesAndUnreadableReferencesDiffer) {
    Reference(Image{4, 4, std::vector<std::uint8_t>(64, 100)});
    const auto resized = Check(Grey());
    ASSERT_TRUE(resized.has_value());
    EXPECT_NE(resized->find("the frame is 10x10, the reference " + File("card.png").string() + " 4x4; "),
              std::string::npos)
        << *resized;
    // A difference picture is written even when the sizes do not match. It also serves as the
    // leftover that the next check has to remove.
    EXPECT_TRUE(fs::exists(File("card.diff.png")));

    std::ofstream(File("card.png"), std::ios::trunc) << "no picture";
    const auto unreadable = Check(Grey());
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_NE(unreadable->find("the reference " + File("card.png").string() + " is no PNG picture; "),
              std::string::npos)
        << *unreadable;
    EXPECT_FALSE(fs::exists(File("card.diff.png")));  // no difference to show, and none left from before
}

TEST_F(SnapshotCheck, APassClearsAnEarlierFailuresPictures) {
    Reference(Grey());
    ASSERT_TRUE(Check(Grey(5, 90)).has_value());
    ASSERT_TRUE(fs::exists(File("card.new.png")));
    EXPECT_FALSE(Check(Grey(), "card.png").has_value());  // the suffix is optional
    EXPECT_FALSE(fs::exists(File("card.new.png")));
    EXPECT_FALSE(fs::exists(File("card.diff.png")));
}

TEST_F(SnapshotCheck, UpdateAcceptsWhatDiffersAndKeepsWhatMatches) {
    place.update = true;
    EXPECT_FALSE(Check(Grey(), "new").has_value());
    EXPECT_TRUE(SamePicture(File("new.png"), Grey()));

    // A red difference of 90 is beyond the default tolerance of 16, so the update replaces this
    // reference and also clears the old ".new.png" beside it.
    Reference(Grey(5, 90), "changed.png");
    ASSERT_TRUE(platform::render::WritePng(File("changed.new.png"), Grey()));
    EXPECT_FALSE(Check(Grey(), "changed").has_value());
    EXPECT_TRUE(SamePicture(File("changed.png"), Grey()));
    EXPECT_FALSE(fs::exists(File("changed.new.png")));

    // Within the tolerance the reference stays as it is, so references do not churn.
    Reference(Grey(5, 10), "close.png");
    // Here the difference is 10, within the tolerance, so the stored picture must keep its five
    // brighter pixels.
    EXPECT_FALSE(Check(Grey(), "close").has_value());
    EXPECT_TRUE(SamePicture(File("close.png"), Grey(5, 10)));
}

TEST_F(SnapshotCheck, AnEmptyFrameIsAFailure) {
    const auto failure = Check(Image{});
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("no frame was drawn"), std::string::npos);
    EXPECT_FALSE(fs::exists(place.folder));
}

}  // namespace
}  // namespace Corvix::devtest

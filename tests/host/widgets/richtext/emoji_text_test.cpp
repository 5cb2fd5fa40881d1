/*
 * Tests the emoji index, a tab-separated table from names to atlas cells, and the quads that an
 * emoji text builds from it. Loading replaces the static index that the texts share, so each test
 * loads the table it needs. For a quad tag whose name is in the index, the atlas cell goes into
 * uv1 and the box becomes a square; other vertices keep a zero uv1.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/application.h"
#include "tests/host/widgets/richtext/richtext_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Vector4;
using platform::ui::UiVertex;
using richtexttest::RichTextTest;

using EmojiTextTest = RichTextTest;

// The first line is skipped as a header whatever it says. The empty line, the extra column and the
// \r\n ending are there to be tolerated.
constexpr const char* kIndex =
    "id\tname\tcode\tx\ty\tsize\n"
    "1\tluck\tU+1F340\t0.25\t0.5\t0.125\n"
    "\n"
    "2\tsmile\tU+1F600\t0\t0\t0.125\textra\r\n";

TEST(EmojiIndex, Loading) {
    // A bad line stops the reading, but the entries before it stay: the short line leaves two, and
    // the late entry after it is not read. A decimal comma counts as a number that does not read.
    const struct {
        const char* name;
        std::string text;
        bool ok;
        std::size_t entries;
    } cases[] = {
        {"header, entries and an empty line", kIndex, true, 2},
        {"header only", "id\tname\tcode\tx\ty\tsize", true, 0},
        {"a short line ends the reading", std::string(kIndex) + "3\tshort\tx\t0\t0\n4\tlate\t-\t0\t0\t1\n",
         false, 2},
        {"a name given twice", std::string(kIndex) + "3\tluck\t-\t0\t0\t1\n", false, 2},
        {"a number that does not read", "h\n1\tluck\t-\t0,25\t0\t1\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case, so the count below is not carried over from earlier failures.
        Corvix::test::LogCapture log;
        EXPECT_EQ(EmojiText::LoadEmojiIndex(c.text), c.ok);
        EXPECT_EQ(EmojiText::EmojiIndex().size(), c.entries);
        EXPECT_EQ(log.Count(platform::LogType::Error, "emoji index"), c.ok ? 0 : 1);
    }
    // The last case left the index empty, so the good table is loaded again.
    ASSERT_TRUE(EmojiText::LoadEmojiIndex(kIndex));
    const EmojiInfo& luck = EmojiText::EmojiIndex().at("luck");
    EXPECT_FLOAT_EQ(luck.x, 0.25f);
    EXPECT_FLOAT_EQ(luck.y, 0.5f);
    EXPECT_FLOAT_EQ(luck.size, 0.125f);
    EXPECT_EQ(luck.len, 0);
}

TEST_F(EmojiTextTest, EmojiQuadsAreSquaresCarryingTheirAtlasCell) {
    ASSERT_TRUE(EmojiText::LoadEmojiIndex(kIndex));
    EmojiText* t = MakeText<EmojiText>();
    t->SetText("a <quad name=luck size=30 width=2> b<quad name=nope size=30 width=2>");
    engine.Frames(1);
    const auto& mesh = t->Mesh().Vertices();
    // Spaces make no quads, so the four quads take 16 vertices: luck starts at vertex 4 and nope
    // at vertex 12.
    ASSERT_EQ(mesh.size(), 4u * 4u);  // a, luck, b, nope
    const UiVertex* luck = &mesh[4];
    const UiVertex* nope = &mesh[12];

    // Corners top-left, top-right, bottom-right, bottom-left; the cell inset by 1/64 of its side.
    const float h = 0.125f / 64;
    // The cell spans 0.25 to 0.375 across and 0.5 to 0.625 up, being 0.125 wide from x 0.25 and y
    // 0.5. The top corners take the larger y.
    const Vector4 cell[4] = {{0.25f + h, 0.625f - h, 0, 0},
                             {0.375f - h, 0.625f - h, 0, 0},
                             {0.375f - h, 0.5f + h, 0, 0},
                             {0.25f + h, 0.5f + h, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(luck[k].uv1, cell[k]);
        EXPECT_EQ(nope[k].uv1, Vector4());
        EXPECT_EQ(mesh[std::size_t(k)].uv1, Vector4());  // the letter a
    }
    const float height = luck[0].position.y - luck[3].position.y;
    EXPECT_FLOAT_EQ(height, 30);
    EXPECT_FLOAT_EQ(luck[1].position.x - luck[0].position.x, height);  // widened from 2 x 30 to a square
    EXPECT_FLOAT_EQ(luck[2].position.x - luck[3].position.x, height);
    // Size 30 times width 2 gives 60, the box as the tag asks for it.
    EXPECT_FLOAT_EQ(nope[1].position.x - nope[0].position.x, 60);  // not an emoji: its own box

    // Without rich text the tags are text: no emoji.
    t->SetRichText(false);
    engine.Frames(1);
    for (const UiVertex& v : t->Mesh().Vertices()) EXPECT_EQ(v.uv1, Vector4());
}

TEST_F(EmojiTextTest, TheBuiltInIndexComesFromTheContentResources) {
    Corvix::test::TempDir content;
    content.Write("Resources/emoji.txt", kIndex);
    platform::DeviceProfile profile = platform::Application::Profile();
    profile.contentPath = content.Path();
    platform::Application::ApplyProfile(profile);
    // The index outlives a test, so what an earlier one loaded is overwritten before the load
    // under test.
    EmojiText::LoadEmojiIndex("");
    EXPECT_TRUE(EmojiText::LoadBuiltInEmojiIndex());
    EXPECT_EQ(EmojiText::EmojiIndex().size(), 2u);

    profile.contentPath = content.Path() / "none";
    platform::Application::ApplyProfile(profile);
    EXPECT_FALSE(EmojiText::LoadBuiltInEmojiIndex());
    EXPECT_EQ(log.Count(platform::LogType::Error, "no built-in emoji index"), 1);
    // The profile is global, so the changed content path must not reach later tests.
    platform::Application::Reset();
}

}  // namespace

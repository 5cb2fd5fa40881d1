#include <gtest/gtest.h>

#include "tests/platform/render/render_fixture.h"

namespace rendertest {
namespace {

using platform::ui::Canvas;

class DrawTest : public RenderTest {};

TEST_F(DrawTest, ImageLandsWhereItsElementIs) {
    SceneObject* canvas = MakeCanvas();
    MakeImage(canvas, "red", {-32, 32}, {32, 32}, nullptr, Color(1, 0, 0, 1));
    const auto frame = Frame();
    ASSERT_EQ(frame.width, 128);
    ASSERT_EQ(frame.height, 128);
    // Centred 32 px left of and above the middle: x 16..48, y (from the top) 16..48.
    EXPECT_EQ(PixelAt(frame, 32, 32), Color32(255, 0, 0, 255));
    EXPECT_EQ(PixelAt(frame, 10, 32), Color32(0, 0, 0, 255));
    EXPECT_EQ(PixelAt(frame, 32, 60), Color32(0, 0, 0, 255));
    EXPECT_EQ(renderer->LastFrameStats().drawCalls, 1);
}

}  // namespace
}  // namespace rendertest

#include <gtest/gtest.h>

#include "platform/render/render.h"

namespace {

using platform::render::CompareImages;
using platform::render::Image;

Image Solid(int width, int height, std::uint8_t value) {
    return Image{width, height,
                 std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, value)};
}

TEST(CompareImages, CountsPixelsBeyondTheChannelTolerance) {
    Image actual = Solid(2, 1, 200);
    actual.rgba[3] = 210;  // first pixel: alpha off by 10
    actual.rgba[4] = 240;  // second pixel: red off by 40
    const struct {
        int tolerance;
        long differing;
    } cases[] = {{0, 2}, {9, 2}, {10, 1}, {39, 1}, {40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tolerance);
        const auto d = CompareImages(actual, Solid(2, 1, 200), c.tolerance);
        EXPECT_EQ(d.differing, c.differing);
        EXPECT_EQ(d.worst, 40);
    }
    // Differing pixels are red; the others the picture at a quarter, opaque.
    const auto d = CompareImages(actual, Solid(2, 1, 200), 10);
    EXPECT_EQ(d.diff.rgba, (std::vector<std::uint8_t>{50, 50, 50, 255, 255, 0, 0, 255}));
}

TEST(CompareImages, PixelsOutsideTheReferenceDiffer) {
    const auto larger = CompareImages(Solid(3, 2, 10), Solid(2, 1, 10), 255);
    EXPECT_EQ(larger.differing, 4);  // all but the two pixels both cover, whatever the tolerance allows
    EXPECT_EQ(larger.worst, 255);
    EXPECT_EQ(larger.diff.width, 3);
    EXPECT_EQ(CompareImages(Solid(1, 1, 10), Solid(2, 2, 10), 0).differing, 0);
}

}  // namespace

/*
 * Compares two pictures pixel by pixel, counting the differences and painting them into a copy of
 * the first. The reference may have another size, or a buffer that does not fit its stated size,
 * in which case no pixel counts as covered.
 */
#include <algorithm>
#include <cstdlib>

#include "platform/render/render.h"

namespace platform::render {

ImageDifference CompareImages(const Image& actual, const Image& expected, int channelTolerance) {
    ImageDifference result;
    result.diff = actual;
    const bool sized = expected.rgba.size() == std::size_t(expected.width) * std::size_t(expected.height) * 4;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(actual.width) + std::size_t(x)) * 4;
            const bool covered = sized && x < expected.width && y < expected.height;
            int most = 255;
            if (covered) {
                // Each picture has its own row length: with widths 4 and 3, pixel x=1, y=2 is at
                // byte 36 in one and 28 in the other.
                const std::size_t j = (std::size_t(y) * std::size_t(expected.width) + std::size_t(x)) * 4;
                most = 0;
                for (std::size_t c = 0; c < 4; ++c)
                    most = std::max(most, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[j + c])));
            }
            result.worst = std::max(result.worst, most);
            // The coverage test stands apart from the tolerance, so an uncovered pixel differs
            // even at a tolerance of 255.
            const bool differs = !covered || most > channelTolerance;
            result.differing += differs;
            std::uint8_t* out = result.diff.rgba.data() + i;
            // `out` still holds the copied pixel here, so a matching red of 200 becomes 50.
            out[0] = differs ? 255 : out[0] / 4;
            out[1] = differs ? 0 : out[1] / 4;
            out[2] = differs ? 0 : out[2] / 4;
            out[3] = 255;
        }
    }
    return result;
}

}  // namespace platform::render

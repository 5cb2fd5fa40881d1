#pragma once
// Small media files made on the fly for bundle and packer tests. Include from one .cpp per test program.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace Corvix::test {

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A width x height image whose pixel (x, y) is (x*10, y*10, 200, 255).
inline std::vector<std::uint8_t> MakeImage(int width, int height, bool jpeg) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {std::uint8_t(x * 10), std::uint8_t(y * 10), 200, 255});
    std::vector<std::uint8_t> out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, width, height, 4, pixels.data(), 100);
    else
        stbi_write_png_to_func(sink, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// A sine tone of `frames` sample frames, written as WAV (16-bit) or OGG Vorbis through a temporary file.
inline std::vector<std::uint8_t> MakeSound(const std::filesystem::path& scratch, int channels, int rate,
                                           int frames, bool ogg) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(scratch.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * float(std::sin(double(i) * 0.05));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return ReadBytes(scratch);
}

}  // namespace Corvix::test

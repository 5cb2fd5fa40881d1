/*
 * Saves RGBA pictures as PNG files and loads them back, with the stb libraries compiled privately
 * into this translation unit. Writing checks the picture, drops an alpha channel that is opaque
 * throughout, encodes into memory and only then touches the disk. Reading expands to four
 * channels, so the dropped alpha comes back as 255.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/core/log.h"
#include "platform/render/render.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
// A PNG wider or higher than this fails to decode, and ReadPng then returns nothing.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace platform::render {

bool WritePng(const std::filesystem::path& file, const Image& image) {
    // Negative sizes become 0 before the cast; otherwise they would wrap to huge unsigned counts.
    const std::size_t pixels = std::size_t(std::max(image.width, 0)) * std::size_t(std::max(image.height, 0));
    if (pixels == 0 || image.rgba.size() != pixels * 4) {
        LogError("Snapshot " + file.string() + ": no picture to write");
        return false;
    }
    bool opaque = true;
    // Alpha sits at bytes 3, 7, 11 and so on; the scan stops at the first one that is not 255.
    for (std::size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* data = image.rgba.data();
    int channels = 4;
    if (opaque) {
        rgb.reserve(pixels * 3);
        for (std::size_t i = 0; i < image.rgba.size(); i += 4)
            rgb.insert(rgb.end(), {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
        data = rgb.data();
        channels = 3;
    }
    std::string bytes;
    // stb hands over the encoded file in pieces through a plain function pointer, so the lambda
    // captures nothing and gets the string through `context`.
    const auto sink = [](void* context, void* chunk, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(chunk), std::size_t(size));
    };
    if (!stbi_write_png_to_func(sink, &bytes, image.width, image.height, channels, data,
                                image.width * channels)) {
        LogError("Snapshot " + file.string() + ": cannot encode the picture");
        return false;
    }
    // Written beside the target and renamed, so a reader never sees half a picture.
    std::filesystem::path temp = file;
    // Appends to the name, so "a.png" becomes "a.png.part" in the same directory, where a rename
    // need not copy between file systems.
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushing brings out errors still hidden by buffering; a failed open ends up here too.
        // The enclosing scope closes the stream before the rename.
        if (!out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            LogError("Snapshot " + file.string() + ": cannot write the file");
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        LogError("Snapshot " + file.string() + ": cannot write the file");
        return false;
    }
    return true;
}

std::optional<Image> ReadPng(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; `channels` merely receives the file's own
    // count.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                          &w, &h, &channels, 4);
    if (!data) return std::nullopt;
    Image image{w, h, std::vector<std::uint8_t>(data, data + std::size_t(w) * std::size_t(h) * 4)};
    stbi_image_free(data);
    return image;
}

}  // namespace platform::render

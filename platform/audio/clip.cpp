/*
 * Turns WAV or OGG bytes held in memory into float samples, and loads the built-in sounds that
 * ship in the content folder. LoadBuiltInClip finds and reads a file, then hands its bytes to
 * DecodeClip, which lets libsndfile pull them through the callbacks below. A MemoryReader holds
 * the read position those callbacks share during one decode.
 */
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"

namespace platform::audio {
namespace {
// Built-in resources sit beside the bundles, in this folder of the content folder.
constexpr std::string_view kResourcesFolder = "Resources";
// Tried in this order, so "click" looks for a file of exactly that name, then "click.wav", then
// "click.ogg". A path that already has its extension matches at the first step.
constexpr std::string_view kExtensions[] = {"", ".wav", ".ogg"};
// A decoded sound larger than this (about 6 minutes of 48 kHz stereo) is refused rather than allocated.
constexpr sf_count_t kMaxSamples = sf_count_t(1) << 25;

// libsndfile reads through these callbacks from a span in memory.
struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) {
    return sf_count_t(static_cast<MemoryReader*>(user)->bytes.size());
}

// Offsets past either end are refused and leave the position alone. With 100 bytes, -10 from the
// end gives 90, and a further +20 gives 110 and returns -1. The end itself, 100, is a valid
// position.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    const sf_count_t size = sf_count_t(r->bytes.size());
    sf_count_t target = whence == SEEK_SET   ? offset
                        : whence == SEEK_CUR ? r->position + offset
                                             : size + offset;
    if (target < 0 || target > size) return -1;
    r->position = target;
    return target;
}

// Hands out at most what is left, so a read at the end returns 0, which libsndfile takes as end of
// data.
sf_count_t Read(void* out, sf_count_t count, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    const sf_count_t left = sf_count_t(r->bytes.size()) - r->position;
    const sf_count_t n = count < left ? count : left;
    if (n > 0) std::memcpy(out, r->bytes.data() + r->position, std::size_t(n));
    r->position += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t Tell(void* user) {
    return static_cast<MemoryReader*>(user)->position;
}

// The owner of every built-in clip: they are loaded once and kept for the process.
std::vector<std::unique_ptr<AudioClip>>& BuiltInClips() {
    static std::vector<std::unique_ptr<AudioClip>> clips;
    return clips;
}

}  // namespace

std::unique_ptr<AudioClip> DecodeClip(std::span<const std::uint8_t> bytes, std::string name,
                                      std::string& error) {
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    // The file handle keeps a pointer to this local, so sf_close has to run before the function
    // returns.
    MemoryReader reader{bytes};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!file) {
        // No handle exists after a failed open, so the reason is asked for with null.
        error = std::string("sound does not decode: ") + sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<AudioClip> clip;
    // Dividing the limit avoids overflow in frames times channels. Stereo may have 33554432 / 2 =
    // 16777216 frames.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
        info.frames > kMaxSamples / info.channels) {
        error = "sound has no usable format or is too long";
    } else {
        std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
        const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
        // The header's frame count can exceed what really decodes, so the vector is cut to the
        // frames read.
        samples.resize(std::size_t(got > 0 ? got : 0) * std::size_t(info.channels));
        clip =
            std::make_unique<AudioClip>(std::move(name), info.channels, info.samplerate, std::move(samples));
    }
    sf_close(file);
    return clip;
}

Handle<AudioClip> LoadBuiltInClip(std::string_view path) {
    if (!platform::IsSafeRelativePath(path)) {
        LogError("LoadBuiltInClip: refused path \"" + std::string(path) + "\"");
        return {};
    }
    const std::filesystem::path base = Application::ContentPath() / kResourcesFolder;
    for (std::string_view extension : kExtensions) {
        const std::filesystem::path file = base / (std::string(path) + std::string(extension));
        std::error_code error;
        // The error_code overload reports a failed lookup without throwing, and the next extension
        // is tried.
        if (!std::filesystem::is_regular_file(file, error)) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            LogError("LoadBuiltInClip: cannot read \"" + file.string() + "\"");
            return {};
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string name = file.stem().string();
        std::string why;
        auto clip = DecodeClip(bytes, name, why);
        if (!clip) {
            LogError("DecodeAudioClip " + name + ": " + why);
            return {};
        }
        // The vector holds pointers, so its growth does not move clips that handles already refer
        // to.
        return Handle<AudioClip>(BuiltInClips().emplace_back(std::move(clip)).get());
    }
    LogWarning("LoadBuiltInClip: no sound at \"" + std::string(path) + "\"");
    return {};
}

}  // namespace platform::audio

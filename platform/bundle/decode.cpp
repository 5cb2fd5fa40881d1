#include "platform/bundle/decode.h"

#include <cstring>

#include <sndfile.h>

#include "platform/bundle/store.h"
#include "platform/core/log.h"

namespace platform::bundle {
namespace {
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
}  // namespace

namespace detail {
std::unique_ptr<Texture> DecodeImage(std::span<const std::uint8_t> bytes, std::string name,
                                     std::string& error) {
    auto texture = std::make_unique<Texture>(0, 0, ui::TextureFormat::RGBA32, std::move(name));
    if (!texture->LoadImage(bytes)) {
        error = "image does not decode";
        return nullptr;
    }
    return texture;
}

std::unique_ptr<AudioClip> DecodeSound(std::span<const std::uint8_t> bytes, std::string name,
                                       std::string& error) {
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    MemoryReader reader{bytes};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!file) {
        error = std::string("sound does not decode: ") + sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<AudioClip> clip;
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
        info.frames > kMaxSamples / info.channels) {
        error = "sound has no usable format or is too long";
    } else {
        std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
        const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
        samples.resize(std::size_t(got > 0 ? got : 0) * std::size_t(info.channels));
        clip =
            std::make_unique<AudioClip>(std::move(name), info.channels, info.samplerate, std::move(samples));
    }
    sf_close(file);
    return clip;
}
}  // namespace detail

Handle<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string name) {
    std::string error;
    auto texture = detail::DecodeImage(bytes, std::move(name), error);
    if (!texture) return {};  // the texture logged why
    return detail::Adopt(std::move(texture));
}

Handle<AudioClip> DecodeAudioClip(std::span<const std::uint8_t> bytes, std::string name) {
    std::string error;
    auto clip = detail::DecodeSound(bytes, name, error);
    if (!clip) {
        LogError("DecodeAudioClip " + name + ": " + error);
        return {};
    }
    return detail::Adopt(std::move(clip));
}

}  // namespace platform::bundle

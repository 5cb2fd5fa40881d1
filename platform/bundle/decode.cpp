/*
 * Turns encoded image and sound bytes into engine objects: DecodeImage hands back a plain
 * unique_ptr, while the two public functions pass their results to the store through detail::Adopt
 * and return the handle, or an empty one on failure.
 */
#include "platform/bundle/decode.h"

#include "platform/bundle/store.h"
#include "platform/core/log.h"

namespace platform::bundle {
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

}  // namespace detail

Handle<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string name) {
    std::string error;
    auto texture = detail::DecodeImage(bytes, std::move(name), error);
    if (!texture) return {};  // the texture logged why
    return detail::Adopt(std::move(texture));
}

Handle<AudioClip> DecodeAudioClip(std::span<const std::uint8_t> bytes, std::string name) {
    std::string error;
    // The name is passed without a move because the error line below still needs it.
    auto clip = audio::DecodeClip(bytes, name, error);
    if (!clip) {
        LogError("DecodeAudioClip " + name + ": " + error);
        return {};
    }
    return detail::Adopt(std::move(clip));
}

}  // namespace platform::bundle

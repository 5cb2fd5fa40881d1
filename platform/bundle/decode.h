#pragma once
// Private: payload decoders shared by the bundle loader and the public decode operations.

#include <memory>
#include <span>
#include <string>

#include "platform/bundle/assets.h"

namespace platform::bundle::detail {

// Nothing, and the reason in error, when the bytes do not decode. Images decode through the UI library's
// Texture::LoadImage, which logs its own reason.
std::unique_ptr<Texture> DecodeImage(std::span<const std::uint8_t> bytes, std::string name,
                                     std::string& error);

}  // namespace platform::bundle::detail

#pragma once
// Private to widgets/effects: the effects' shaders as the build embedded them from shaders/bundle.json.

#include <string_view>
#include <vector>

namespace widgets::effects::detail {

struct EmbeddedShader {
    std::string_view name;
    std::string_view source;  // a GLSL ES program text (see platform/render/render.h)
};

extern const std::vector<EmbeddedShader> kEmbeddedShaders;

}  // namespace widgets::effects::detail

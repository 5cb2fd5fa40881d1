#include <memory>
#include <string>

#include "host/widgets/effects/effects.h"
#include "host/widgets/effects/embedded_shaders.h"
#include "platform/core/log.h"
#include "platform/ui/resources.h"

namespace widgets::effects {

void AddBuiltInShaders() {
    static const bool added = [] {
        for (const detail::EmbeddedShader& s : detail::kEmbeddedShaders) {
            std::string error;
            // The build's own texts: a bad declaration is a fault of this program, said once.
            if (!platform::ui::ParseShaderProperties(s.source, error))
                platform::LogError("Built-in shader '" + std::string(s.name) + "': " + error);
            platform::ui::Shader::AddBuiltIn(
                std::make_unique<platform::ui::Shader>(std::string(s.name), std::string(s.source)));
        }
        return true;
    }();
    (void)added;
}

}  // namespace widgets::effects

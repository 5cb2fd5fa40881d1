#pragma once
// MaskImage: an image whose material masks it by a texture, given to the shader as "_MaskTex".

#include "platform/ui/image.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class MaskImage : public platform::ui::Image {
public:
    static constexpr const char* kMaskTexProperty = "_MaskTex";

    // The texture the image is masked by. It is set on the material, so images sharing that material are
    // masked alike; an image drawing with the default UI material gets a copy of its own first.
    void Mask(platform::Handle<platform::ui::Texture> tex);

    static void Describe(platform::reflect::ClassBuilder<MaskImage>& c);

protected:
    // Re-binds the material's shader to the loaded one of the same name.
    void OnCreate() override;
};

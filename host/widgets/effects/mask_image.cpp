/*
 * Passes a mask texture through MaterialKeeper to an image's material, and sets that material's
 * shader again by name when the image is created.
 */
#include "host/widgets/effects/mask_image.h"

#include "host/widgets/effects/material_keeper.h"
#include "platform/reflect/registry.h"

void MaskImage::OnCreate() {
    Image::OnCreate();
    platform::ui::Material* mat = GetMaterial();
    // A material whose shader handle is empty is left as it is.
    if (const platform::ui::Shader* shader = mat->GetShader().Get()) mat->SetShaderByName(shader->Name());
}

void MaskImage::Mask(platform::Handle<platform::ui::Texture> tex) {
    MaterialKeeper::Writable(*this).SetTexture(kMaskTexProperty, tex);
}

void MaskImage::Describe(platform::reflect::ClassBuilder<MaskImage>& c) {
    c.Name("MaskImage")
        .Base<platform::ui::Image>()
        .Property("maskTex", nullptr, &MaskImage::Mask)
        .Method("Mask", &MaskImage::Mask);
}

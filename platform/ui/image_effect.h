#pragma once
// Full-screen passes over a camera's finished image.
//
// Once a camera's image is drawn, the renderer hands it to every enabled image effect on the camera's
// object, in component order. Each effect writes the next image through the pass it is given: a plain copy,
// or the image drawn over the whole screen through a material whose shader reads it as its main texture.

#include "platform/core/component.h"

namespace platform::ui {

class Material;

// The renderer's side of one effect's turn.
class ImagePass {
public:
    // The image goes on unchanged.
    virtual void Copy() = 0;
    // The image goes on drawn through `material`.
    virtual void CopyThrough(const Material& material) = 0;

protected:
    ~ImagePass() = default;
};

class ImageEffect : public Component {
public:
    // Called once for every rendered frame of the camera, after the camera has drawn.
    virtual void OnRenderImage(ImagePass& pass) = 0;
};

}  // namespace platform::ui

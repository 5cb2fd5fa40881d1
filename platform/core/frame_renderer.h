#pragma once
// The frame's optional rendering step. The core draws nothing itself: whatever draws the scene implements
// this interface, and the composition root hands it in once at start.

namespace platform {

class IFrameRenderer {
public:
    // Draws the scene as this frame left it. Runs after the Render hooks and before the end-of-frame
    // routines; an exception is logged as an Exception line and the frame goes on.
    virtual void RenderFrame() = 0;

protected:
    ~IFrameRenderer() = default;
};

// The renderer every frame calls; nullptr (the default) draws nothing. The caller keeps it alive until it
// sets another one or nullptr.
void SetFrameRenderer(IFrameRenderer* renderer);
IFrameRenderer* FrameRenderer();

}  // namespace platform

#pragma once
// Scratch cards. A ScratchReceiver is one scratchable surface: its image draws through the shader
// "UI/scratch" from a private copy of the cover texture, the surface ("_SurfTex"). Each scratch clears a
// disc of the surface around the finger; the receiver counts the cleared pixels that were at least half
// opaque and calls a Lua function once that count reaches fillThreshold of the surface. A receiver without
// an image counts coverage on an invisible white RGBA4444 surface of its rectangle's size.
//
// A ScreenScratcher on a drag-receiving element over the card turns a drag into points lerpStep screen
// pixels apart and hands each to all its receivers, so one stroke scratches several surfaces.
//
// Surface pixels are the element's local units, with the pivot taken to be at the element's centre.

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/ui/event_system.h"
#include "platform/ui/image.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}
namespace platform::ui {
class Camera;
class UiElement;
}  // namespace platform::ui

class ScratchReceiver : public platform::Component {
public:
    static constexpr const char* kShaderName = "UI/scratch";
    static constexpr const char* kSurfaceProperty = "_SurfTex";

    platform::Handle<platform::ui::UiElement> rect;  // own element
    platform::Handle<platform::ui::Texture> surfTex;
    platform::Handle<platform::ui::Image> mainImage;  // own image; none for an invisible coverage counter
    int radius = 9;                                   // of the scratch disc, in pixels
    // Written into scratched pixels.
    inline static platform::Color Transp{1, 1, 1, 0};
    float fillThreshold = 0.8f;
    int pixelCount = 0;
    int markedPixels = 0;
    platform::lua::Function triggerFunc;
    bool triggered = false;
    platform::lua::Function startScratchFunc;
    bool scratchStarted = false;
    bool isInited = false;

    // Sets the counters up, once until the next resetTexture.
    void initScratch();
    // With an image: a fresh copy of its texture becomes the surface. Counters and flags are cleared.
    void resetTexture();
    // Scratches a disc around the screen point seen through fromCamera (none: overlay), when the point is
    // inside the element; then calls the start function the first time and the trigger function once
    // the cleared fraction reaches fillThreshold.
    void OnScratch(platform::Vector2 position, platform::ui::Camera* fromCamera);
    // Called (with no arguments) at the next first scratch.
    void SetStartFunc(platform::lua::Function func);
    // Called with the receiver's scene object once the threshold is reached (re-armed).
    void SetTrigger(platform::lua::Function func);
    // Uncovers the whole surface without counting or triggering.
    void ClearAll();
    // With an image: resetTexture. Without: the counters and flags cleared and the surface white again.
    void Reset();

    static void Describe(platform::reflect::ClassBuilder<ScratchReceiver>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    void ApplySurfTex();
    // Makes `surface` the receiver's surface and uploads it.
    void UseSurface(std::unique_ptr<platform::ui::Texture> surface);

    std::unique_ptr<platform::ui::Texture> surface_;
};

class ScreenScratcher : public platform::Component,
                        public platform::ui::BeginDragHandler,
                        public platform::ui::DragHandler {
public:
    std::vector<platform::Handle<ScratchReceiver>> receivers;
    float lerpStep = 1;  // screen pixels between the points sent along a drag
    platform::Vector2 lastDragPos;
    bool newDrag = true;
    bool isEnabled = true;
    bool scratchStarted = false;
    platform::lua::Function startFunc;

    // Called (with no arguments) at the next first drag event, which then scratches nothing.
    void SetStartFunc(platform::lua::Function func);
    void OnBeginDrag(platform::ui::PointerData& data) override;
    void OnDrag(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<ScreenScratcher>& c);

protected:
    void OnDestroy() override;

private:
    void ScratchAll(platform::Vector2 position, platform::ui::Camera* camera);
};

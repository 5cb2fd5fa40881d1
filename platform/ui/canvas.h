#pragma once
// Canvases (the roots UI graphics draw under), orthographic cameras, and canvas groups.

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// Extra vertex data a canvas passes to shaders (bit flags).
enum class ShaderChannels : std::uint32_t {
    None = 0,
    TexCoord1 = 1,
    TexCoord2 = 2,
    TexCoord3 = 4,
    Normal = 8,
    Tangent = 16,
};
constexpr ShaderChannels operator|(ShaderChannels a, ShaderChannels b) {
    return ShaderChannels(std::uint32_t(a) | std::uint32_t(b));
}
constexpr bool HasChannel(ShaderChannels set, ShaderChannels c) {
    return (std::uint32_t(set) & std::uint32_t(c)) != 0;
}

// An orthographic camera looking along +z from `position`. Rotation is not modelled.
class Camera : public Component {
public:
    Vector3 position{0, 0, -10};
    float orthographicSize = 5;  // half the visible height in world units
    int pixelWidthOverride = 0;  // 0: the screen's width
    int pixelHeightOverride = 0;
    float depth = 0;  // cameras draw in increasing depth, before the overlay canvases

    int PixelWidth() const;
    int PixelHeight() const;
    // Screen pixels (origin bottom-left); z is the distance from the camera along its view.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The world point under a screen point, on the plane z = 0.
    Vector3 ScreenToWorldPoint(Vector2 screen) const;
    // World units per screen pixel.
    float WorldPerPixel() const;

    static void Describe(reflect::ClassBuilder<Camera>& c);
};

class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Handle<Camera> worldCamera;
    float scaleFactor = 1;
    float referencePixelsPerUnit = 100;
    bool pixelPerfect = false;
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases only: use their own sorting order
    ShaderChannels additionalShaderChannels = ShaderChannels::None;

    // True when no ancestor object carries a canvas.
    bool IsRootCanvas() const;
    // The outermost canvas this one is nested in (itself for a root).
    Canvas* RootCanvas();
    // The sorting order that applies: own for roots and overriding nested canvases, else the parent's.
    int EffectiveSortingOrder() const;
    // The camera events and conversions go through: none for overlay canvases.
    Camera* EventCamera() const;
    // Screen size this canvas covers, in pixels.
    Vector2 ScreenSize() const;

    static void Describe(reflect::ClassBuilder<Canvas>& c);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// The canvas of `object`: the nearest one on the object or an ancestor (enabled ones only); nullptr when
// none.
Canvas* FindCanvas(const SceneObject* object);

// Fades and stops raycasts for a whole subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void Describe(reflect::ClassBuilder<CanvasGroup>& c);
};

// The product of the alphas of the enabled groups on `object` and its ancestors (up to a group that
// ignores its parents).
float GroupAlpha(const SceneObject* object);
// False when an enabled group on `object` or an ancestor blocks no raycasts.
bool GroupsAllowRaycast(const SceneObject* object);

}  // namespace platform::ui

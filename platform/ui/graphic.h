#pragma once
// UI graphics, their mesh step and the mesh modifiers beside them.
//
// A graphic builds its mesh once per frame when it is dirty (UiRebuild phase, after the late hooks): its
// own mesh step fills a cleared mesh builder, then every mesh modifier on the same object runs on it in
// component order, each seeing the output of the previous one. Disabled modifiers are called too and
// decide for themselves what to do. Changing a graphic's values, its rectangle, or enabling or disabling
// a modifier marks the graphic dirty; so does a change of its rectangle, found at the rebuild phase.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/ui/mesh.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::ui {

class Camera;
class Canvas;
class Material;
class Texture;
class UiElement;

class Graphic : public Component {
public:
    ~Graphic() override;

    Color GetColor() const { return color_; }
    // The colour is baked into the vertex colours, so changing it marks the mesh dirty.
    void SetColor(Color c);
    // The material set on this graphic; none means the default UI material.
    Handle<Material> GetExplicitMaterial() const { return material_; }
    void SetMaterial(Handle<Material> material);
    // The material the graphic draws with: its own, else the default UI material.
    Material* GetMaterial() const;
    // The one default UI material every graphic without its own shares. Changing it affects them all.
    static Material* DefaultMaterial();
    // The texture drawn: the sprite's page, the font atlas or the raw texture; none draws white.
    virtual Texture* MainTexture() const { return nullptr; }

    bool raycastTarget = true;

    // Marks the mesh for a rebuild in this frame's UI rebuild phase.
    void SetVerticesDirty() { dirty_ = true; }
    bool IsVerticesDirty() const { return dirty_; }
    // Enabled, and dirty or its rectangle differs from the one of the last rebuild.
    bool NeedsRebuild() const;
    // Builds the mesh now: the mesh step, then the modifiers.
    void Rebuild();
    // The mesh of the last rebuild.
    const MeshBuilder& Mesh() const { return mesh_; }

    UiElement* Element() const;
    Canvas* GetCanvas() const;
    // True when the graphic is active, a raycast target, unblocked by canvas groups, contains the point
    // and its hit filter accepts it.
    bool Raycast(Vector2 screen, const Camera* camera) const;
    // The hit filter; accepts every point unless a derived graphic says otherwise.
    virtual bool IsRaycastLocationValid(Vector2 screen, const Camera* camera) const;
    // The point snapped to whole screen pixels when the canvas is pixel-perfect; else unchanged.
    Vector2 PixelAdjustPoint(Vector2 point) const;
    // The element's rectangle with its corners snapped as PixelAdjustPoint snaps points.
    Rect GetPixelAdjustedRect() const;

    static void Describe(reflect::ClassBuilder<Graphic>& c);

protected:
    // The graphic's own mesh step; the default is one quad over the rectangle in the graphic's colour.
    virtual void OnPopulateMesh(MeshBuilder& builder);
    // Derived graphics that override these call the base.
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Color color_ = Color::White();
    Handle<Material> material_;
    MeshBuilder mesh_;
    Rect builtRect_;
    bool dirty_ = true;
    bool listed_ = false;
};

// A graphic that stencil masks may clip.
class MaskableGraphic : public Graphic {
public:
    bool maskable = true;

    static void Describe(reflect::ClassBuilder<MaskableGraphic>& c);
};

// Rewrites the mesh of the graphic on the same object whenever that graphic rebuilds.
class MeshModifier : public Component {
public:
    // Called for every rebuild, enabled or not; `builder` holds the output so far.
    virtual void ModifyMesh(MeshBuilder& builder) = 0;
    // The graphic on the same object; nullptr when none.
    Graphic* GetGraphic() const;

    static void Describe(reflect::ClassBuilder<MeshModifier>& c);

protected:
    // Derived modifiers that override these call the base.
    void OnEnable() override;
    void OnDisable() override;
};

// Rebuilds every dirty graphic now, as the UiRebuild phase does each frame.
void RebuildGraphics();

// The enabled graphics on active objects, in the order they were enabled (a snapshot).
std::vector<Graphic*> EnabledGraphics();

// A component that places and sizes other elements. The UI rebuild phase runs every enabled controller
// (outer ones before inner ones) before any mesh is rebuilt, so meshes see the final rectangles.
class LayoutController : public Component {
public:
    ~LayoutController() override;
    // Places the children now.
    virtual void ApplyLayout() = 0;

protected:
    // Derived controllers that override these call the base.
    void OnEnable() override;
    void OnDisable() override;

private:
    bool listed_ = false;
};

// Runs every enabled layout controller now, outer ones first.
void RunLayouts();

// Builds a quad vertex with position, colour and uv0.
UiVertex MakeVertex(Vector2 position, Color32 color, Vector2 uv);

}  // namespace platform::ui

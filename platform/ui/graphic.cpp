/*
 * Keeps the enabled graphics and layout controllers in two lists behind one shared static and
 * drives both from a single frame hook. Components enter their list when enabled and leave it when
 * disabled or destroyed. Each frame the layouts run first, then the graphics that are dirty or
 * whose rectangle has changed refill their meshes and pass them through the mesh modifiers on the
 * same object. Pointer hit tests and pixel snapping work from the element's rectangle and don't
 * touch the mesh.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/resources.h"

namespace platform::ui {
namespace {
// The enabled graphics and layout controllers, and the frame hook that lays them out and rebuilds them;
// the hook exists while either list is not empty, so it never outlives the engine it was added to.
struct RebuildList {
    std::vector<Graphic*> graphics;
    std::vector<LayoutController*> layouts;
    Engine* engine = nullptr;
    // Zero means that no hook is installed.
    FrameHookId hook = 0;
};

RebuildList& List() {
    static RebuildList list;
    return list;
}

// The order matters: a layout can change rectangles, and the graphics step compares them with the
// last built ones. Run the other way round, meshes would lag one frame behind their layout.
void RebuildStep() {
    RunLayouts();
    RebuildGraphics();
}

// Doesn't check for duplicates; callers guard with their own listed_ flag. Without a current
// engine the item is still listed, and the next call that finds an engine installs the hook for
// everything already waiting.
template <class T>
void Enlist(std::vector<T*>& list, T* item) {
    RebuildList& l = List();
    list.push_back(item);
    if (l.hook == 0 && Engine::Current()) {
        l.engine = Engine::Current();
        l.hook = l.engine->AddFrameHook(FramePhase::UiRebuild, RebuildStep);
    }
}

template <class T>
void Delist(std::vector<T*>& list, T* item) {
    RebuildList& l = List();
    std::erase(list, item);
    if (l.graphics.empty() && l.layouts.empty() && l.hook != 0) {
        // The stored engine is dereferenced only when it is still the current one; otherwise the
        // hook id is just forgotten.
        if (Engine::Current() == l.engine) l.engine->RemoveFrameHook(l.hook);
        l.hook = 0;
        l.engine = nullptr;
    }
}
}  // namespace

UiVertex MakeVertex(Vector2 position, Color32 color, Vector2 uv) {
    UiVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv;
    return v;
}

// Covers a graphic destroyed while still enabled, which would otherwise leave a dangling pointer
// in the list.
Graphic::~Graphic() {
    if (listed_) Delist(List().graphics, this);
}

void Graphic::SetColor(Color c) {
    color_ = c;
    SetVerticesDirty();
}

void Graphic::SetMaterial(Handle<Material> material) {
    material_ = material;
    SetVerticesDirty();
}

Material* Graphic::GetMaterial() const {
    Material* own = material_.Get();
    return own ? own : DefaultMaterial();
}

Material* Graphic::DefaultMaterial() {
    // Created on the first call and owned here for the rest of the program, so callers only borrow
    // the pointer.
    static const std::unique_ptr<Material> material =
        std::make_unique<Material>(Shader::Find("UI/Default"), "Default UI Material");
    return material.get();
}

UiElement* Graphic::Element() const {
    return Owner() ? Owner()->GetComponent<UiElement>() : nullptr;
}

Canvas* Graphic::GetCanvas() const {
    return FindCanvas(Owner());
}

void Graphic::Rebuild() {
    const UiElement* element = Element();
    builtRect_ = element ? element->GetRect() : Rect();
    // Cleared before the mesh step runs, so a step that marks the graphic dirty again gets another
    // rebuild next frame, and one that throws isn't retried until something changes.
    dirty_ = false;
    mesh_.Clear();
    // An exception ends only this graphic's rebuild: the mesh keeps what was written so far, the
    // remaining modifiers are skipped, and the other graphics still get their turn.
    try {
        OnPopulateMesh(mesh_);
        if (Owner())
            for (MeshModifier* m : Owner()->GetComponents<MeshModifier>()) m->ModifyMesh(mesh_);
    } catch (const std::exception& e) {
        LogException(std::string("Graphic '") + (Owner() ? Owner()->Name() : "") + "' rebuild: " + e.what());
    }
}

void Graphic::OnPopulateMesh(MeshBuilder& builder) {
    const UiElement* element = Element();
    const Rect r = element ? element->GetRect() : Rect();
    const Color32 c = color_;
    // Corners run top left, top right, bottom right, bottom left, with v = 1 at the top edge. A
    // rectangle from (0, 0) to (100, 50) gives (0, 50), (100, 50), (100, 0), (0, 0).
    const UiVertex quad[4] = {
        MakeVertex({r.XMin(), r.YMax()}, c, {0, 1}), MakeVertex({r.XMax(), r.YMax()}, c, {1, 1}),
        MakeVertex({r.XMax(), r.YMin()}, c, {1, 0}), MakeVertex({r.XMin(), r.YMin()}, c, {0, 0})};
    builder.AddQuad(quad);
}

void Graphic::OnCreate() {
    EnsureElement(Owner());
}

void Graphic::OnEnable() {
    if (!listed_) Enlist(List().graphics, this);
    listed_ = true;
    // Forces a rebuild even if the rectangle is unchanged, since modifiers or values may have
    // changed while the graphic was off.
    SetVerticesDirty();
}

void Graphic::OnDisable() {
    if (listed_) Delist(List().graphics, this);
    listed_ = false;
}

bool Graphic::IsRaycastLocationValid(Vector2, const Camera*) const {
    return true;
}

bool Graphic::Raycast(Vector2 screen, const Camera* camera) const {
    // The virtual filter comes last, so when called from here an override can rely on the point
    // lying inside the rectangle.
    return IsActiveAndEnabled() && raycastTarget && GroupsAllowRaycast(Owner()) &&
           RectangleContainsScreenPoint(Element(), screen, camera) && IsRaycastLocationValid(screen, camera);
}

// Goes from local to world to screen space, rounds there, and comes back the same way. Without an
// event camera on the root canvas, world x and y are taken as screen pixels.
Vector2 Graphic::PixelAdjustPoint(Vector2 point) const {
    const Canvas* canvas = GetCanvas();
    const UiElement* element = Element();
    if (!canvas || !canvas->pixelPerfect || !element) return point;
    const Camera* camera = const_cast<Canvas*>(canvas)->RootCanvas()->EventCamera();
    const Matrix4x4 m = element->LocalToWorld();
    const Vector3 world = m.MultiplyPoint3x4(point);
    Vector2 screen = camera ? Vector2(camera->WorldToScreenPoint(world)) : Vector2(world);
    // std::round takes halves away from zero: 10.4 becomes 10, 10.5 becomes 11 and -10.5 becomes
    // -11.
    screen = {std::round(screen.x), std::round(screen.y)};
    Vector3 back = camera ? camera->ScreenToWorldPoint(screen) : Vector3(screen);
    // The rounded screen point has no depth, so the original world z is restored before the
    // inverse transform.
    back.z = world.z;
    return Vector2(m.Inverse().MultiplyPoint3x4(back));
}

Rect Graphic::GetPixelAdjustedRect() const {
    const UiElement* element = Element();
    const Rect r = element ? element->GetRect() : Rect();
    // The corners snap independently, so the size can change too: with no camera and an identity
    // transform, 0.4 to 10.6 becomes 0 to 11.
    const Vector2 min = PixelAdjustPoint(r.Min()), max = PixelAdjustPoint(r.Max());
    return Rect::MinMax(min.x, min.y, max.x, max.y);
}

Graphic* MeshModifier::GetGraphic() const {
    return Owner() ? Owner()->GetComponent<Graphic>() : nullptr;
}

void MeshModifier::OnEnable() {
    if (Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void MeshModifier::OnDisable() {
    if (Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

bool Graphic::NeedsRebuild() const {
    // An unlisted graphic keeps its dirty flag but isn't rebuilt until it is enabled.
    if (!listed_) return false;
    const UiElement* element = Element();
    return dirty_ || !((element ? element->GetRect() : Rect()) == builtRect_);
}

void RebuildGraphics() {
    // A rebuild may enable or disable graphics: walk a copy. Graphics disabled or destroyed meanwhile are
    // no longer listed (their memory lasts until the end of the frame).
    const std::vector<Graphic*> graphics = List().graphics;
    // A graphic enabled during this walk isn't in the copy; enabling marked it dirty, so it is
    // built in the next pass.
    for (Graphic* g : graphics)
        if (g->NeedsRebuild()) g->Rebuild();
}

std::vector<Graphic*> EnabledGraphics() {
    return List().graphics;
}

LayoutController::~LayoutController() {
    if (listed_) Delist(List().layouts, this);
}

// Needs no dirty mark, because listed controllers run in every pass.
void LayoutController::OnEnable() {
    if (!listed_) Enlist(List().layouts, this);
    listed_ = true;
}

void LayoutController::OnDisable() {
    if (listed_) Delist(List().layouts, this);
    listed_ = false;
}

void RunLayouts() {
    // Outer controllers first, so inner ones lay out inside their final rectangles.
    std::vector<std::pair<int, LayoutController*>> byDepth;
    for (LayoutController* c : List().layouts) {
        int depth = 0;
        // Counts the owner and all its ancestors, so a controller on a root object has depth 1 and
        // one on its child has depth 2.
        for (const SceneObject* o = c->Owner(); o; o = o->Parent()) ++depth;
        byDepth.emplace_back(depth, c);
    }
    // Stable, so controllers at equal depth keep the order in which they were enabled.
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, c] : byDepth) {
        // An earlier layout in this loop may have disabled or destroyed this controller after the
        // list was gathered.
        if (!c->IsAlive() || !c->IsActiveAndEnabled()) continue;
        try {
            c->ApplyLayout();
        } catch (const std::exception& e) {
            LogException(std::string("Layout '") + c->Owner()->Name() + "': " + e.what());
        }
    }
}

// Colour and material are written through their setters, which mark the mesh dirty; the m_ entries
// expose the raw fields for reading only.
void Graphic::Describe(reflect::ClassBuilder<Graphic>& c) {
    c.Name("UI.Graphic")
        .Property("color", &Graphic::GetColor, &Graphic::SetColor)
        .Property("material", &Graphic::GetMaterial, &Graphic::SetMaterial)
        .Property("mainTexture", &Graphic::MainTexture)
        .Property("canvas", &Graphic::GetCanvas)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("PixelAdjustPoint", &Graphic::PixelAdjustPoint)
        .Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect)
        .StaticProperty("defaultMaterial", &Graphic::DefaultMaterial)
        .Field("m_Color", &Graphic::color_, reflect::Access::Read)
        .Field("m_Material", &Graphic::material_, reflect::Access::Read);
}

void MaskableGraphic::Describe(reflect::ClassBuilder<MaskableGraphic>& c) {
    c.Name("UI.MaskableGraphic").Base<Graphic>().Field("maskable", &MaskableGraphic::maskable);
}

void MeshModifier::Describe(reflect::ClassBuilder<MeshModifier>& c) {
    c.Name("UI.MeshModifier").Property("graphic", &MeshModifier::GetGraphic);
}

}  // namespace platform::ui

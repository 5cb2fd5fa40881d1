#include "platform/render/draw_list.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/graphic.h"

namespace platform::render {
namespace {

using ui::ShaderChannels;

// Depth range of the projections: wide enough that no UI element is ever clipped by it.
constexpr float kDepthRange = 1e5f;
// How far back a graphic may move to join an earlier batch: batches passed, and graphics checked for
// overlap on the way. Past either it starts a batch of its own.
constexpr std::size_t kBatchLookBack = 32;
constexpr std::size_t kOverlapChecks = 512;

bool Overlap(const Rect& a, const Rect& b) {
    return a.XMin() < b.XMax() && b.XMin() < a.XMax() && a.YMin() < b.YMax() && b.YMin() < a.YMax();
}

// Screen pixels (origin bottom-left) to clip space.
Matrix4x4 ScreenToClip(int width, int height) {
    Matrix4x4 m = Matrix4x4::Identity();
    m(0, 0) = 2.0f / float(std::max(width, 1));
    m(1, 1) = 2.0f / float(std::max(height, 1));
    m(2, 2) = -1.0f / kDepthRange;
    m(0, 3) = -1;
    m(1, 3) = -1;
    return m;
}

// World to screen pixels exactly as the camera's WorldToScreenPoint maps them, so what is drawn at a pixel
// is what a raycast through that pixel hits.
Matrix4x4 CameraToScreen(const ui::Camera& camera) {
    const float perPixel = camera.WorldPerPixel();
    const float k = perPixel > 0 ? 1.0f / perPixel : 0.0f;
    Matrix4x4 m = Matrix4x4::Identity();
    m(0, 0) = k;
    m(1, 1) = k;
    m(0, 3) = float(camera.PixelWidth()) / 2 - camera.position.x * k;
    m(1, 3) = float(camera.PixelHeight()) / 2 - camera.position.y * k;
    m(2, 3) = -camera.position.z;
    return m;
}

constexpr std::uint32_t Bit(ShaderChannels c) {
    return std::uint32_t(c);
}

}  // namespace

const DrawList& DrawListBuilder::Build(int width, int height, bool batching) {
    for (std::size_t i = 0; i < groupCount_; ++i) groups_[i].entries.clear();
    groupCount_ = 0;
    list_.targets.clear();
    list_.cameras.clear();
    list_.vertices.clear();
    list_.indices.clear();
    list_.batches.clear();
    list_.graphics = 0;
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        pending_[i].indices.clear();
        pending_[i].bounds.clear();
    }
    pendingCount_ = 0;

    for (const SceneObject* root : SceneObject::Roots()) Visit(*root, Walk{});

    // Cameras in increasing depth (ties in the order their canvases come), then the overlay.
    std::vector<const ui::Camera*> cameras;
    for (std::size_t i = 0; i < groupCount_; ++i)
        if (const ui::Camera* c = groups_[i].camera;
            c && std::find(cameras.begin(), cameras.end(), c) == cameras.end())
            cameras.push_back(c);
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const ui::Camera* a, const ui::Camera* b) { return a->depth < b->depth; });
    cameras.push_back(nullptr);

    const Matrix4x4 toClip = ScreenToClip(width, height);
    order_.resize(groupCount_);
    for (std::size_t i = 0; i < groupCount_; ++i) order_[i] = int(i);
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        return groups_[std::size_t(a)].order < groups_[std::size_t(b)].order;
    });
    for (std::size_t t = 0; t < cameras.size(); ++t) {
        const ui::Camera* camera = cameras[t];
        list_.targets.push_back(camera ? toClip * CameraToScreen(*camera) : toClip);
        list_.cameras.push_back(camera);
        for (const int g : order_) {
            const Group& group = groups_[std::size_t(g)];
            if (group.camera != camera) continue;
            for (const Entry& entry : group.entries) Emit(entry, int(t), batching);
        }
    }
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        const Pending& p = pending_[i];
        list_.batches.push_back({p.material, p.texture, p.target, std::uint32_t(list_.indices.size()),
                                 std::uint32_t(p.indices.size())});
        list_.indices.insert(list_.indices.end(), p.indices.begin(), p.indices.end());
    }
    return list_;
}

void DrawListBuilder::Visit(const SceneObject& object, Walk walk) {
    if (!object.IsActiveSelf()) return;
    const std::vector<Component*> components = object.ComponentsSnapshot();

    const ui::Canvas* canvas = nullptr;
    float groupAlpha = 1;
    bool ignoreParents = false;
    for (Component* c : components) {
        if (!c->IsEnabled()) continue;
        if (auto* cv = dynamic_cast<const ui::Canvas*>(c); cv && !canvas) {
            canvas = cv;
        } else if (auto* g = dynamic_cast<const ui::CanvasGroup*>(c); g && !ignoreParents) {
            groupAlpha *= g->alpha;
            ignoreParents = g->ignoreParentGroups;
        }
    }
    walk.alpha = ignoreParents ? groupAlpha : groupAlpha * walk.alpha;

    const bool root = canvas && walk.group < 0;
    if (root || (canvas && canvas->overrideSorting)) {
        if (root) {
            walk.camera = canvas->renderMode == ui::RenderMode::ScreenSpaceOverlay
                              ? nullptr
                              : canvas->worldCamera.Get();
            walk.channels = std::uint32_t(canvas->additionalShaderChannels);
        }
        if (groupCount_ == groups_.size()) groups_.emplace_back();
        Group& group = groups_[groupCount_];
        group.camera = walk.camera;
        group.order = canvas->sortingOrder;
        walk.group = int(groupCount_++);
    }

    if (walk.group >= 0)
        for (Component* c : components)
            if (auto* g = dynamic_cast<ui::Graphic*>(c); g && g->IsEnabled())
                groups_[std::size_t(walk.group)].entries.push_back({g, walk.alpha, walk.channels});

    for (int i = 0, n = object.ChildCount(); i < n; ++i) Visit(*object.Child(i), walk);
}

void DrawListBuilder::Emit(const Entry& entry, int target, bool batching) {
    const ui::MeshBuilder& mesh = entry.graphic->Mesh();
    if (mesh.IndexCount() == 0) return;
    const ui::UiElement* element = entry.graphic->Element();
    const Matrix4x4 toWorld = element ? element->LocalToWorld() : Matrix4x4::Identity();
    const auto base = std::uint32_t(list_.vertices.size());
    float xMin = INFINITY, yMin = INFINITY, xMax = -INFINITY, yMax = -INFINITY;
    for (ui::UiVertex v : mesh.Vertices()) {
        v.position = toWorld.MultiplyPoint3x4(v.position);
        xMin = std::min(xMin, v.position.x);
        yMin = std::min(yMin, v.position.y);
        xMax = std::max(xMax, v.position.x);
        yMax = std::max(yMax, v.position.y);
        if (entry.alpha < 1)
            v.color.a = std::uint8_t(std::lround(float(v.color.a) * std::max(entry.alpha, 0.0f)));
        if (!(entry.channels & Bit(ShaderChannels::TexCoord1))) v.uv1 = {};
        if (!(entry.channels & Bit(ShaderChannels::TexCoord2))) v.uv2 = {};
        if (!(entry.channels & Bit(ShaderChannels::TexCoord3))) v.uv3 = {};
        if (!(entry.channels & Bit(ShaderChannels::Normal))) v.normal = {};
        if (!(entry.channels & Bit(ShaderChannels::Tangent))) v.tangent = {};
        list_.vertices.push_back(v);
    }
    const Rect bounds(xMin, yMin, xMax - xMin, yMax - yMin);
    const ui::Material* material = entry.graphic->GetMaterial();
    const ui::Texture* texture = entry.graphic->MainTexture();
    ++list_.graphics;

    Pending* batch = batching ? FindBatch(material, texture, target, bounds) : nullptr;
    if (!batch) {
        if (pendingCount_ == pending_.size()) pending_.emplace_back();
        batch = &pending_[pendingCount_++];
        batch->material = material;
        batch->texture = texture;
        batch->target = target;
    }
    for (const int i : mesh.Indices()) batch->indices.push_back(base + std::uint32_t(i));
    batch->bounds.push_back(bounds);
}

// A graphic may join an earlier batch of its key when nothing drawn between that batch and now covers any
// of its pixels: each pixel then sees the same draws in the same order, so the picture (and the stencil)
// is the same as with one call per graphic. Bounds are the graphics' world rectangles, a superset of the
// pixels they cover; a camera change is never crossed.
DrawListBuilder::Pending* DrawListBuilder::FindBatch(const ui::Material* material, const ui::Texture* texture,
                                                     int target, const Rect& bounds) {
    std::size_t checks = 0;
    for (std::size_t k = pendingCount_, passed = 0; k-- > 0 && passed < kBatchLookBack; ++passed) {
        Pending& p = pending_[k];
        if (p.target != target) return nullptr;
        if (p.material == material && p.texture == texture) return &p;
        for (const Rect& other : p.bounds)
            if (++checks > kOverlapChecks || Overlap(other, bounds)) return nullptr;
    }
    return nullptr;
}

}  // namespace platform::render

#pragma once
// Private to platform/render: the frame's geometry in draw order, gathered from the scene on the CPU (the
// order and batching rules are in render.h).

#include <cstdint>
#include <vector>

#include "platform/math/math.h"
#include "platform/ui/mesh.h"

namespace platform {
class SceneObject;
}
namespace platform::ui {
class Camera;
class Graphic;
class Material;
class Texture;
}  // namespace platform::ui

namespace platform::render {

// Graphics drawn with one call: one material, texture and target, and a run of the list's indices.
struct Batch {
    const ui::Material* material = nullptr;  // never null
    const ui::Texture* texture = nullptr;    // the graphics' own texture; null for none
    int target = 0;                          // index into DrawList::targets
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

struct DrawList {
    std::vector<Matrix4x4> targets;          // world to clip space: cameras by depth, then the overlay
    std::vector<const ui::Camera*> cameras;  // the camera of each target; null for the overlay
    std::vector<ui::UiVertex> vertices;      // world space
    std::vector<std::uint32_t> indices;
    std::vector<Batch> batches;
    int graphics = 0;
};

// Gathers the scene into a draw list, keeping its buffers from frame to frame.
class DrawListBuilder {
public:
    // The scene as the last UI rebuild left it, for a screen of width x height pixels. With `batching`
    // off every graphic is a batch of its own.
    const DrawList& Build(int width, int height, bool batching);

private:
    struct Entry {
        ui::Graphic* graphic;
        float alpha;
        std::uint32_t channels;
    };
    // A root canvas or a nested canvas that overrides sorting.
    struct Group {
        const ui::Camera* camera;  // null: overlay
        int order;
        std::vector<Entry> entries;
    };
    struct Walk {
        int group = -1;  // index into groups_; -1 outside any canvas
        const ui::Camera* camera = nullptr;
        float alpha = 1;
        std::uint32_t channels = 0;
    };

    // A batch being gathered: its triangles and the bounds of each graphic in it.
    struct Pending {
        const ui::Material* material = nullptr;
        const ui::Texture* texture = nullptr;
        int target = 0;
        std::vector<std::uint32_t> indices;
        std::vector<Rect> bounds;  // world space
    };

    void Visit(const SceneObject& object, Walk walk);
    void Emit(const Entry& entry, int target, bool batching);
    // The pending batch a graphic of that key and bounds joins; nullptr when it needs a new one.
    Pending* FindBatch(const ui::Material* material, const ui::Texture* texture, int target,
                       const Rect& bounds);

    std::vector<Group> groups_;
    std::size_t groupCount_ = 0;  // groups_ in use this frame; the rest keep their buffers
    std::vector<int> order_;
    std::vector<Pending> pending_;
    std::size_t pendingCount_ = 0;  // same as groupCount_
    DrawList list_;
};

}  // namespace platform::render

#pragma once
// MaterialKeeper: keeps the materials that effects make at run time alive for as long as the scene object
// that draws with them.
//
// Materials are owned by whoever made them, and graphics and renderers only refer to them. A material an
// effect makes for a graphic (a stencil copy, a shader swap) must outlive the effect when it stays with the
// graphic, and one copy may be shared by many graphics; so each object that draws with such a material
// holds a share of it in its keeper, one per graphic or renderer, and lets it go when that graphic gets
// another one or the object is destroyed.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class MaterialKeeper final : public platform::Component {
public:
    using MaterialPtr = std::shared_ptr<platform::ui::Material>;

    // A new material with the shader found under `shaderName`, named after it.
    static MaterialPtr New(std::string_view shaderName);
    // A new copy of `material` (name, shader and every property).
    static MaterialPtr Copy(const platform::ui::Material& material);

    // The graphic (or renderer) draws with `material` from now on, and its object keeps the material,
    // letting go of the one it kept for that graphic before. Returns the material.
    static platform::ui::Material* Assign(platform::ui::Graphic& graphic, MaterialPtr material);
    static platform::ui::Material* Assign(platform::ui::Renderer& renderer, MaterialPtr material);
    // The graphic's material, for changing it. A graphic drawing with the default UI material gets a copy
    // of it first, since every other such graphic draws with that one too.
    static platform::ui::Material& Writable(platform::ui::Graphic& graphic);

    static void Describe(platform::reflect::ClassBuilder<MaterialKeeper>& c);

private:
    static void Keep(const platform::Component& user, MaterialPtr material);

    // Per graphic or renderer of the object (by id), the material it was given.
    std::vector<std::pair<platform::ObjectId, MaterialPtr>> kept_;
};

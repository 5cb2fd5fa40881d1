/*
 * Makes materials and ties their lifetime to the objects that draw with them. Both Assign
 * overloads hand the raw pointer to the user and the shared one to Keep, which stores it in a
 * MaterialKeeper on the user's object, adding that component when it is missing.
 */
#include "host/widgets/effects/material_keeper.h"

#include <string>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

using platform::ui::Material;

MaterialKeeper::MaterialPtr MaterialKeeper::New(std::string_view shaderName) {
    return std::make_shared<Material>(platform::ui::Shader::Find(shaderName), std::string(shaderName));
}

MaterialKeeper::MaterialPtr MaterialKeeper::Copy(const Material& material) {
    return MaterialPtr(material.Copy());
}

Material* MaterialKeeper::Assign(platform::ui::Graphic& graphic, MaterialPtr material) {
    Material* m = material.get();
    // The switch comes before Keep, which may drop the last share of the previous material while
    // the graphic would still refer to it.
    graphic.SetMaterial(m);
    Keep(graphic, std::move(material));
    return m;
}

Material* MaterialKeeper::Assign(platform::ui::Renderer& renderer, MaterialPtr material) {
    Material* m = material.get();
    renderer.SetMaterial(m);
    Keep(renderer, std::move(material));
    return m;
}

Material& MaterialKeeper::Writable(platform::ui::Graphic& graphic) {
    if (!graphic.GetExplicitMaterial()) return *Assign(graphic, Copy(*graphic.GetMaterial()));
    return *graphic.GetMaterial();
}

void MaterialKeeper::Keep(const platform::Component& user, MaterialPtr material) {
    platform::SceneObject* object = user.Owner();
    if (!object) return;
    auto* keeper = object->GetComponent<MaterialKeeper>();
    if (!keeper) keeper = object->AddComponent<MaterialKeeper>();
    if (!keeper) return;  // a destroyed object: it draws nothing any more
    // One entry per user id: a second material for the same graphic replaces the first, so
    // replaced materials do not pile up.
    for (auto& [id, kept] : keeper->kept_)
        if (id == user.Id()) {
            kept = std::move(material);
            return;
        }
    keeper->kept_.emplace_back(user.Id(), std::move(material));
}

void MaterialKeeper::Describe(platform::reflect::ClassBuilder<MaterialKeeper>& c) {
    c.Name("MaterialKeeper");
}

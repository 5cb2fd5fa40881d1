/*
 * Walks the owner's subtree depth first, giving renderers their sorting order and re-binding or
 * swapping the shaders it meets. OnStart runs the first pass and OnUpdate repeats it when
 * RecordActivity asks; batchedPool keeps a repeated pass from handling an object twice, and
 * conflictedPool remembers where it must not descend. The replaceChildrenMaterial overloads are
 * virtual steps of that walk, so a derived batch can change what happens to a material without
 * touching the walk. The weak-effect functions are static and use none of this state.
 */
#include "host/widgets/effects/ui_effect_batch.h"

#include "host/startup/canvas_holder.h"
#include "host/widgets/effects/material_keeper.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/image.h"

using platform::SceneObject;
using platform::ui::Material;

void StopEffectBatch::Describe(platform::reflect::ClassBuilder<StopEffectBatch>& c) {
    c.Name("StopEffectBatch");
}

void UIEffectWeak::Describe(platform::reflect::ClassBuilder<UIEffectWeak>& c) {
    c.Name("UIEffectWeak")
        .Field("Preserve", &UIEffectWeak::Preserve)
        .Field("WeakColor", &UIEffectWeak::WeakColor);
}

// A new entry does not reach objects that are already in a batch's batchedPool; ReBatchChildren
// has to empty the pool first.
void UIEffectBatch::SetReplaceShader(std::string oriShader, std::string replaceShader) {
    s_DictReplaceShader.insert_or_assign(std::move(oriShader), std::move(replaceShader));
}

void UIEffectBatch::SetSortingOrder(int _baseOrder, int _offsetOrder) {
    baseOrder = _baseOrder;
    offsetOrder = _offsetOrder;
    BatchChildren();
}

void UIEffectBatch::BatchChildren() {
    if (Owner()) recurReplaceEffect(*Owner());
}

void UIEffectBatch::ReBatchChildren() {
    batchedPool.clear();
    conflictedPool.clear();
    BatchChildren();
}

void UIEffectBatch::OnStart() {
    BatchChildren();
}

void UIEffectBatch::OnUpdate() {
    if (RecordActivity(*Owner())) BatchChildren();
}

bool UIEffectBatch::RecordActivity(SceneObject& node) {
    const bool active = node.IsActiveInHierarchy();
    const auto [entry, added] = activePool.try_emplace(node.Id(), active);
    // True for an active object whether or not it was active before, so the pass repeats while
    // anything here is active, and once more when a known object goes inactive. An object first
    // seen inactive asks for nothing.
    bool changed = active || (!added && entry->second);
    entry->second = active;
    // The |= does not short-circuit, so the flags below are recorded even when changed is already
    // true.
    for (int i = 0; i < node.ChildCount(); ++i)
        if (SceneObject* child = node.Child(i); child && child->IsAlive()) changed |= RecordActivity(*child);
    return changed;
}

bool UIEffectBatch::conflicted(SceneObject& go, bool& batched) {
    // An inactive object is reported as batched but not put into the pool, so it is still handled
    // once it becomes active.
    batched = !go.IsActiveInHierarchy() || batchedPool.contains(go.Id());
    if (batched) return conflictedPool.contains(go.Id());
    batchedPool.insert(go.Id());
    // The owner is exempt: it carries this very batch and would otherwise end its own walk at the
    // root.
    const bool conflict =
        &go != Owner() && (go.GetComponent<UIEffectBatch>() || go.GetComponent<StopEffectBatch>());
    if (conflict) conflictedPool.insert(go.Id());
    return conflict;
}

void UIEffectBatch::recurReplaceEffect(SceneObject& trans) {
    bool batched = false;
    const bool conflict = conflicted(trans, batched);
    if (batched) {
        // An object handled earlier is still walked through, because children may have been added
        // or switched on below it since.
        if (conflict) return;
    } else {
        bool handled = true;
        if (auto* renderer = trans.GetComponent<platform::ui::Renderer>()) {
            if (!trans.GetComponent<Corvix::CanvasHolder>()) renderer->sortingOrder = baseOrder + offsetOrder;
            handled = replaceChildrenMaterial(*renderer);
        } else if (auto* graphic = trans.GetComponent<platform::ui::MaskableGraphic>()) {
            handled = replaceChildrenMaterial(*graphic);
        }
        // An object whose step keeps its subtree to itself keeps it in later passes too.
        if (!handled) conflictedPool.insert(trans.Id());
        if (!handled || conflict) return;
    }
    // A step may call into Lua, which may change the tree: children are read by index as they are now.
    for (int i = 0; i < trans.ChildCount(); ++i)
        if (SceneObject* child = trans.Child(i); child && child->IsAlive()) recurReplaceEffect(*child);
}

bool UIEffectBatch::replaceChildrenMaterial(platform::ui::Renderer& renderer) {
    Material* mat = renderer.GetMaterial();
    return !mat || replaceChildrenMaterial(*mat);
}

bool UIEffectBatch::replaceChildrenMaterial(platform::ui::MaskableGraphic& maskGraphic) {
    Material* mat = maskGraphic.GetMaterial();
    // Swapping the default material's shader would swap it for every graphic: this one gets a copy.
    if (!maskGraphic.GetExplicitMaterial() && ReplacementFor(*mat))
        mat = &MaterialKeeper::Writable(maskGraphic);
    return replaceChildrenMaterial(*mat);
}

bool UIEffectBatch::replaceChildrenMaterial(Material& mat) {
    if (const std::string* replacement = ReplacementFor(mat)) {
        mat.SetShaderByName(*replacement);
        afterReplaceMaterial(mat);
    } else if (const platform::ui::Shader* shader = mat.GetShader().Get()) {
        mat.SetShaderByName(shader->Name());
    }
    return true;
}

// One lookup, not a chain: with A mapped to B and B to C, a material on A gets B. The pointer
// leads into the map, where it stays valid while other entries are added.
const std::string* UIEffectBatch::ReplacementFor(const Material& mat) {
    const platform::ui::Shader* shader = mat.GetShader().Get();
    if (!shader) return nullptr;
    const auto mapped = s_DictReplaceShader.find(shader->Name());
    return mapped == s_DictReplaceShader.end() ? nullptr : &mapped->second;
}

void UIEffectBatch::WeakEffect(SceneObject* wRoot, bool onlyDisable) {
    if (!wRoot || !wRoot->IsAlive()) return;
    WeakTextEffect(wRoot, onlyDisable);
    // Preserve covers its own node only, so the children of a preserved node are still visited.
    for (int i = 0; i < wRoot->ChildCount(); ++i) WeakEffect(wRoot->Child(i), onlyDisable);
}

void UIEffectBatch::WeakTextEffect(SceneObject* wNode, bool onlyDisable) {
    if (!wNode || !wNode->IsAlive()) return;
    if (const auto* weak = wNode->GetComponent<UIEffectWeak>()) {
        if (weak->Preserve) return;
        if (auto* graphic = wNode->GetComponent<platform::ui::Graphic>()) graphic->SetColor(weak->WeakColor);
    }
    const auto turnOff = [onlyDisable](platform::ui::Shadow* effect) {
        if (!effect) return;
        if (onlyDisable)
            effect->SetEnabled(false);
        else
            platform::Destroy(effect);
    };
    platform::ui::Outline* outline = wNode->GetComponent<platform::ui::Outline>();
    // An Outline is also a Shadow, so the search below finds it again; comparing addresses keeps
    // it from being taken for the drop shadow. At most one other shadow is turned off.
    turnOff(outline);
    // The drop shadow: a shadow-type effect other than the outline.
    for (platform::ui::Shadow* shadow : wNode->GetComponents<platform::ui::Shadow>())
        if (shadow != outline) {
            turnOff(shadow);
            break;
        }
}

void UIEffectBatch::Describe(platform::reflect::ClassBuilder<UIEffectBatch>& c) {
    c.Name("UIEffectBatch")
        .Field("baseOrder", &UIEffectBatch::baseOrder)
        .Field("offsetOrder", &UIEffectBatch::offsetOrder)
        .StaticMethod("SetReplaceShader", &UIEffectBatch::SetReplaceShader)
        .Method("ResetData", &UIEffectBatch::ResetData)
        .Method("SetSortingOrder", &UIEffectBatch::SetSortingOrder)
        .Method("BatchChildren", &UIEffectBatch::BatchChildren)
        .Method("ReBatchChildren", &UIEffectBatch::ReBatchChildren)
        .StaticMethod("WeakEffect", &UIEffectBatch::WeakEffect)
        .StaticMethod("WeakTextEffect", &UIEffectBatch::WeakTextEffect)
        .StaticMethod("WeakParticle", &UIEffectBatch::WeakParticle);
}

#pragma once
// UIEffectBatch: prepares the materials and renderers of a subtree that arrived from a bundle. Every
// material's shader is re-bound to the loaded shader of the same name (or swapped for another through the
// class-wide replacement table), and every non-UI renderer (particles, meshes) gets the sorting order
// baseOrder + offsetOrder, between the panel's layers. Objects switched on later are handled in the frame
// they become active; objects handled once are not handled again until ReBatchChildren.
//
// An object below that carries its own batch (or a StopEffectBatch) has its own renderer and material
// handled, but its subtree is left to it. A renderer on an object with a CanvasHolder keeps its order.
//
// The class-wide weak-effect operations turn off the outlines and shadows of a subtree; a UIEffectWeak on
// a node keeps that node as it is (Preserve) or recolours its graphic.

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/graphic.h"
#include "platform/ui/resources.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

// Marks an object whose subtree no batch above it touches.
class StopEffectBatch : public platform::Component {
public:
    static void Describe(platform::reflect::ClassBuilder<StopEffectBatch>& c);
};

// Marks a node for the weak-effect operations of UIEffectBatch.
class UIEffectWeak : public platform::Component {
public:
    bool Preserve = true;                                  // leave this node alone
    platform::Color WeakColor = platform::Color::White();  // its graphic's colour when not preserved

    static void Describe(platform::reflect::ClassBuilder<UIEffectWeak>& c);
};

class UIEffectBatch : public platform::Component {
public:
    int baseOrder = 0;
    int offsetOrder = 1;
    // Shader name -> name of the shader to use instead; shared by every batch and mask.
    inline static std::map<std::string, std::string, std::less<>> s_DictReplaceShader;
    std::unordered_set<platform::ObjectId> batchedPool;       // objects handled already
    std::unordered_set<platform::ObjectId> conflictedPool;    // objects whose subtree is left to them
    std::unordered_map<platform::ObjectId, bool> activePool;  // last seen active flag per object

    // Materials whose shader is named oriShader get the shader named replaceShader from now on (replacing
    // an earlier entry for oriShader).
    static void SetReplaceShader(std::string oriShader, std::string replaceShader);
    void ResetData() { activePool.clear(); }
    // Stores both and runs the subtree pass; objects handled already keep their order.
    void SetSortingOrder(int _baseOrder, int _offsetOrder);
    // Runs the subtree pass from this object.
    virtual void BatchChildren();
    // Forgets which objects were handled, then runs the subtree pass.
    virtual void ReBatchChildren();

    // WeakTextEffect on wRoot and on every object below it, depth first.
    static void WeakEffect(platform::SceneObject* wRoot, bool onlyDisable);
    // Unless the node's UIEffectWeak preserves it: recolours its graphic to the weak colour (with a
    // UIEffectWeak), then disables (onlyDisable) or destroys its outline and its other shadow.
    static void WeakTextEffect(platform::SceneObject* wNode, bool onlyDisable);
    // Particles have no weak form.
    static void WeakParticle(platform::SceneObject*) {}

    // The per-object steps of the subtree pass, which masks override. A false result leaves the object's
    // subtree alone, in this pass and the later ones.
    virtual bool replaceChildrenMaterial(platform::ui::Renderer& renderer);
    virtual bool replaceChildrenMaterial(platform::ui::MaskableGraphic& maskGraphic);
    // Re-binds mat's shader by name, or through the replacement table (then afterReplaceMaterial).
    virtual bool replaceChildrenMaterial(platform::ui::Material& mat);
    virtual void afterReplaceMaterial(platform::ui::Material&) {}
    // Whether go's subtree belongs to another batch. `batched` is set when go is inactive or was handled
    // already; otherwise go counts as handled from now on.
    virtual bool conflicted(platform::SceneObject& go, bool& batched);

    static void Describe(platform::reflect::ClassBuilder<UIEffectBatch>& c);

protected:
    // Derived batches that override these call the base.
    void OnStart() override;
    void OnUpdate() override;
    // The name the replacement table gives mat's shader instead; nullptr when it names none.
    static const std::string* ReplacementFor(const platform::ui::Material& mat);

private:
    void recurReplaceEffect(platform::SceneObject& trans);
    // Records the active flags of node and below; true when the pass should run again.
    bool RecordActivity(platform::SceneObject& node);
};

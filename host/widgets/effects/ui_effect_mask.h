#pragma once
// UIEffectMask: clips a subtree to the shape of its own graphic through the stencil buffer, UI graphics and
// non-UI renderers alike.
//
// Its graphic writes the mask's reference where it is drawn; every graphic and renderer below gets a copy
// of its material (shared per shader name with useSharedMat) that draws only where that reference is.
// Masks nest: nesting level d uses bit d - 1 of the stencil buffer and the reference 2^d - 1, so a nested
// mask clips to the intersection. A sibling "<name>_unmask" drawn after the subtree zeroes the stencil
// under the mask's shape again: every bit for a mask with no mask above, its own level's bit for a nested
// one, whose unmask the masks above leave alone. A grid reveal (MaskStencil) or a mask met below is handed
// its own reference and left to handle its subtree.
//
// A mask takes one of the eight stencil bits the screen offers while it lives (AccuStencilID counts them)
// and gives it back when destroyed or switched to stop-batch mode; with all eight taken it warns "Too Much
// Effect Mask" and leaves its stencil values alone. In stop-batch mode the mask takes its values from
// SetMaskParam instead and creates no unmask sibling.

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "host/widgets/effects/material_keeper.h"
#include "host/widgets/effects/ui_effect_batch.h"
#include "platform/lua/reference.h"

namespace platform::ui {
class UiElement;
}

class UIEffectMask : public UIEffectBatch {
public:
    static constexpr int kMaxStencilBits = 8;
    static constexpr std::string_view kTooManyMasks = "Too Much Effect Mask";
    static constexpr std::string_view kTooDeep = "Depth Cannot Over 8 !!!";

    bool useSharedMat = true;  // children with the same shader share one copied material
    bool stopBatch = false;    // stencil values come from SetMaskParam; no depth, no unmask sibling
    bool enableMask = true;    // when false no stencil property is written
    bool clipAlpha = false;    // the mask graphic uses the alpha-clipping shader
    bool isRoot = true;        // whether this mask creates an unmask sibling
    int m_stencilDepth = 1;
    float m_stencilID = 0;
    float m_stencilComp = 3;  // equal
    float m_stencilOp = 0;    // keep
    float m_writeMask = 255;  // of the mask graphic, in stop-batch mode
    float m_childStencilID = 0;
    float m_childStencilComp = 3;
    float m_ChildReadMask = 255;
    platform::lua::Function afterReplaceMaterialCallBack;
    platform::Handle<platform::ui::Material> m_maskGraphicMat;
    platform::Handle<platform::SceneObject> m_unmaskGraphic;
    bool enableUnmask = true;
    // Masks holding a stencil bit.
    inline static int S_AccuStencilIDBit = 0;
    std::unordered_map<std::string, MaterialKeeper::MaterialPtr> dict_replaceMat;
    std::set<std::string> additionalStencilBit;  // other stencil users met below ("MaskStencil")

    // Shows or hides the unmask sibling (shown only while the mask is enabled too).
    void EnableUnmask(bool _enable);
    // Stop-batch set-up: the mask graphic uses these values and its children (stencilID, stencilComp,
    // stencilID as read mask). The read mask argument has no effect. The first call with _stopBatch true
    // gives the mask's stencil bit back.
    void SetMaskParam(float stencilID, float stencilComp, float stencilOp, float stencilWriteMask,
                      float stencilReadMask, bool _stopBatch);
    // The same with the children's reference, comparison and read mask given.
    void SetMaskParam(float stencilID, float stencilComp, float stencilOp, float stencilWriteMask,
                      float stencilReadMask, float childStencilID, float childStencilComp,
                      float childReadMask, bool _stopBatch);
    // Sets "_Stencil", "_StencilComp" and "_StencilOp" on the material of every renderer and graphic of
    // trans's subtree (with new_mat, on a fresh copy each gets first; a graphic drawing with the default
    // UI material always gets one); with check_active, inactive subtrees are passed over.
    static void Revert(platform::SceneObject* trans, bool new_mat, bool check_active, float _stencil_id,
                       float _stencil_comp, float _stencil_op);
    // Called with no arguments after each child material is set up.
    void SetAfterReplaceMaterialCallBack(platform::lua::Function action);

    // The nesting level: `_depth` plus one for every ancestor from `_parent` up that carries a mask.
    int CalcStencilDepth(platform::SceneObject* _parent, int _depth) const;
    // Writes the mask's own stencil values into its graphic's material (when enableMask).
    void updateMask();
    // Takes the reference a mask above hands down, then sets up the subtree again.
    void resetMaterial(int _stencilID, bool fromRoot);
    // The shared copy of oriMaterial for shaderName (with useSharedMat), else a new copy.
    MaterialKeeper::MaterialPtr getMaterial(const std::string& shaderName,
                                            const platform::ui::Material& oriMaterial);

    bool replaceChildrenMaterial(platform::ui::Renderer& renderer) override;
    bool replaceChildrenMaterial(platform::ui::MaskableGraphic& maskGraphic) override;
    bool replaceChildrenMaterial(platform::ui::Material& mat) override;
    void afterReplaceMaterial(platform::ui::Material& mat) override;

    static void Describe(platform::reflect::ClassBuilder<UIEffectMask>& c);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void createUnmask();
    void ShowUnmask(bool show);
    // A nested mask's unmask zeroes only the bits of the mask's level, so that what the masks above draw
    // after it still finds theirs; a root mask's unmask zeroes them all.
    void SetUnmaskWriteMask(float writeMask);
    // Whether go is the unmask sibling of the mask just before it; no other mask gives it stencil values.
    static bool IsUnmaskSibling(const platform::SceneObject& go);
    void GiveBitBack();
    // Swaps mat's shader when the replacement table names one for it; true when it did.
    static bool ReplaceMapped(platform::ui::Material& mat);

    bool holdsBit_ = false;
    bool handedDown_ = false;  // a mask above set the reference
};

/*
 * Masks a subtree through the stencil buffer: the mask's graphic writes a reference value, and the
 * materials below are copied or changed so that they test against it. OnCreate installs the mask's
 * material, OnStart works out its reference from the nesting depth, and the inherited subtree pass
 * then hands the values to the children through afterReplaceMaterial. A sibling made by
 * createUnmask clears the mask's bits again. A mask met inside the subtree gets its reference from
 * the outer one through resetMaterial and runs its own pass. SetMaskParam replaces these computed
 * values with the caller's.
 */
#include "host/widgets/effects/ui_effect_mask.h"

#include <charconv>
#include <cmath>

#include "host/diag/log_writer.h"
#include "host/widgets/effects/mask_stencil.h"
#include "host/widgets/effects/stencil_properties.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/image.h"

using platform::SceneObject;
using platform::ui::Material;
using namespace widgets::effects;

namespace {

// The shortest text that reads back as the same float, so 3 gives "3" where std::to_string would
// give "3.000000". 32 characters are enough for any float in this form.
std::string Number(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string ShaderName(const Material& mat) {
    const platform::ui::Shader* shader = mat.GetShader().Get();
    return shader ? shader->Name() : std::string();
}

// Accepts null because a renderer may have no material.
void SetStencilTest(Material* mat, float id, float comp, float op) {
    if (!mat) return;
    mat->SetFloat(stencil::kRef, id);
    mat->SetFloat(stencil::kComp, comp);
    mat->SetFloat(stencil::kPassOp, op);
}

// Sets the reference, comparison and pass operation on everything below; the read and write masks
// stay as they were. With check_active an inactive object ends the walk for its whole subtree.
// Without new_mat a renderer's current material is changed in place, which shows on whatever else
// draws with it.
void RevertChildren(SceneObject& trans, bool new_mat, bool check_active, float id, float comp, float op) {
    if (check_active && !trans.IsActiveInHierarchy()) return;
    if (auto* renderer = trans.GetComponent<platform::ui::Renderer>()) {
        if (Material* mat = renderer->GetMaterial(); mat && new_mat)
            MaterialKeeper::Assign(*renderer, MaterialKeeper::Copy(*mat));
        SetStencilTest(renderer->GetMaterial(), id, comp, op);
    }
    if (auto* graphic = trans.GetComponent<platform::ui::MaskableGraphic>()) {
        if (new_mat) MaterialKeeper::Assign(*graphic, MaterialKeeper::Copy(*graphic->GetMaterial()));
        SetStencilTest(&MaterialKeeper::Writable(*graphic), id, comp, op);
    }
    for (int i = 0; i < trans.ChildCount(); ++i)
        if (SceneObject* child = trans.Child(i); child && child->IsAlive())
            RevertChildren(*child, new_mat, check_active, id, comp, op);
}

}  // namespace

void UIEffectMask::OnCreate() {
    auto* graphic = Owner()->GetComponent<platform::ui::MaskableGraphic>();
    if (!graphic) return;
    // Until the start step sets the mask's values, the graphic draws no colour and writes its reference.
    MaterialKeeper::MaterialPtr mat =
        MaterialKeeper::New(clipAlpha ? stencil::kMaskBottomClipShader : stencil::kMaskBottomShader);
    mat->SetFloat(stencil::kComp, stencil::kNever);
    mat->SetFloat(stencil::kFailOp, stencil::kReplace);
    m_maskGraphicMat = MaterialKeeper::Assign(*graphic, std::move(mat));
}

// On the first enable, before the start step, there is no unmask object yet and this does nothing;
// createUnmask applies enableUnmask itself.
void UIEffectMask::OnEnable() {
    ShowUnmask(enableUnmask);
}

void UIEffectMask::OnDisable() {
    ShowUnmask(false);
}

void UIEffectMask::OnStart() {
    // In this mode the mask takes no stencil bit, makes no unmask object and leaves out the base's
    // first pass; its values come from SetMaskParam.
    if (stopBatch) {
        isRoot = false;
        return;
    }
    createUnmask();
    // The counter is shared by the masks that hold a bit. A mask beyond the limit takes none and
    // skips updateMask, but still runs the subtree pass.
    if (S_AccuStencilIDBit < kMaxStencilBits) {
        ++S_AccuStencilIDBit;
        holdsBit_ = true;
        m_stencilDepth = CalcStencilDepth(Owner()->Parent(), 1);
        // A reference handed down by a mask above (which counts the grid reveals met before this mask)
        // stands, whichever of the two started first.
        if (!handedDown_) m_stencilID = std::exp2(float(m_stencilDepth)) - 1;
        updateMask();
    } else {
        platform::LogWarning(kTooManyMasks);
    }
    UIEffectBatch::OnStart();
}

void UIEffectMask::OnDestroy() {
    GiveBitBack();
    afterReplaceMaterialCallBack.Release();
}

// May be called twice, by SetMaskParam and again on destruction; holdsBit_ makes sure that the
// shared counter goes down once per bit taken.
void UIEffectMask::GiveBitBack() {
    if (!holdsBit_) return;
    holdsBit_ = false;
    --S_AccuStencilIDBit;
}

// Adds one to _depth for each ancestor that carries a mask. OnStart passes 1 for the mask itself,
// so two masks above give depth 3 and the reference 2^3 - 1 = 7, one bit per level.
int UIEffectMask::CalcStencilDepth(SceneObject* _parent, int _depth) const {
    int depth = _depth;
    for (SceneObject* ancestor = _parent; ancestor; ancestor = ancestor->Parent()) {
        if (ancestor->GetComponent<UIEffectMask>()) {
            ++depth;
            Corvix::LogWriter::LuaPrint(Owner()->Name() + " got a mask parent " + ancestor->Name() +
                                        " depth add to " + std::to_string(depth));
        }
        if (depth > kMaxStencilBits) platform::LogError(kTooDeep);
    }
    return depth;
}

// Writes the current fields to the mask graphic's material, so it has to run after they change.
// Without enableMask, or on an object that had no graphic at creation, it does nothing.
void UIEffectMask::updateMask() {
    Material* mat = m_maskGraphicMat.Get();
    if (!enableMask || !mat) return;
    mat->SetFloat(stencil::kComp, m_stencilComp);
    mat->SetFloat(stencil::kPassOp, m_stencilOp);
    mat->SetFloat(stencil::kRef, m_stencilID);
    // A nested mask writes only its own level's bit, the top bit of its reference 2^level - 1.
    const float writeMask = stopBatch            ? m_writeMask
                            : m_stencilDepth < 2 ? m_stencilID
                                                 : (m_stencilID + 1) / 2;
    mat->SetFloat(stencil::kWriteMask, writeMask);
    mat->SetFloat(stencil::kReadMask, m_stencilID);
    if (clipAlpha) mat->SetFloat(stencil::kUseAlphaClip, 1);
    // The unmask object zeroes what it may write, so it is limited to the same bit; otherwise it
    // would also erase the outer masks' bits for whatever is drawn after it.
    if (!stopBatch && m_stencilDepth >= 2) SetUnmaskWriteMask(writeMask);
}

void UIEffectMask::SetUnmaskWriteMask(float writeMask) {
    if (const SceneObject* unmask = m_unmaskGraphic.Get())
        if (const auto* image = unmask->GetComponent<platform::ui::Image>())
            if (Material* mat = image->GetExplicitMaterial().Get())
                mat->SetFloat(stencil::kWriteMask, writeMask);
}

// Recognises an unmask object by its place directly after its mask, where createUnmask puts it. If
// it is moved elsewhere among its siblings, an outer mask treats it as an ordinary graphic and
// overwrites its stencil values.
bool UIEffectMask::IsUnmaskSibling(const SceneObject& go) {
    const SceneObject* parent = go.Parent();
    const SceneObject* before = parent ? parent->Child(go.SiblingIndex() - 1) : nullptr;
    const auto* mask = before ? before->GetComponent<UIEffectMask>() : nullptr;
    return mask && mask->m_unmaskGraphic.Get() == &go;
}

// Makes a sibling with the mask's placement and sprite, directly after the mask and so behind its
// whole subtree in hierarchy order. The bits are thus cleared only once the children have had
// their use of them.
void UIEffectMask::createUnmask() {
    if (!isRoot) return;
    SceneObject* self = Owner();
    SceneObject* unmask = SceneObject::Create(self->Name() + "_unmask", self->Parent());
    if (!unmask) return;
    unmask->SetSiblingIndex(self->SiblingIndex() + 1);
    const platform::ui::UiElement* from = platform::ui::EnsureElement(self);
    platform::ui::UiElement* to = platform::ui::EnsureElement(unmask);
    to->SetWorldPosition(from->WorldPosition());
    to->SetLocalScale(from->LocalScale());
    to->SetLocalRotation(from->LocalRotation());
    to->SetSizeDelta(from->SizeDelta());
    to->SetAnchorMin(from->AnchorMin());
    to->SetAnchorMax(from->AnchorMax());
    to->SetPivot(from->Pivot());
    // Set last, because an anchored position is measured from the anchors and pivot assigned
    // above.
    to->SetAnchoredPosition(from->AnchoredPosition());

    auto* image = unmask->AddComponent<platform::ui::Image>();
    if (const auto* own = self->GetComponent<platform::ui::Image>()) image->SetSprite(own->GetSprite());
    // The copy covers the mask's area and must not take pointer input there.
    image->raycastTarget = false;
    // Draws no colour and zeroes the stencil wherever the mask's shape is.
    MaterialKeeper::MaterialPtr mat = MaterialKeeper::New(stencil::kMaskBottomShader);
    mat->SetFloat(stencil::kRef, 0);
    mat->SetFloat(stencil::kComp, stencil::kAlways);
    mat->SetFloat(stencil::kPassOp, stencil::kZero);
    mat->SetFloat(stencil::kColorMask, 0);
    MaterialKeeper::Assign(*image, std::move(mat));
    // Renderers below are sorted at baseOrder + offsetOrder, so the clearing has to come later
    // than that. With 10 and 1 they are at 11 and the unmask canvas at 13.
    if (offsetOrder > 0) {
        auto* canvas = unmask->AddComponent<platform::ui::Canvas>();
        canvas->overrideSorting = true;
        canvas->sortingOrder = baseOrder + offsetOrder + 2;
    }
    m_unmaskGraphic = unmask;
    ShowUnmask(enableUnmask);
}

void UIEffectMask::ShowUnmask(bool show) {
    if (SceneObject* unmask = m_unmaskGraphic.Get()) unmask->SetActive(show);
}

// The wish is kept while the mask is disabled, and OnEnable applies it later.
void UIEffectMask::EnableUnmask(bool _enable) {
    enableUnmask = _enable;
    ShowUnmask(_enable && IsActiveAndEnabled());
}

// Changes the given material in place, so a caller that must not affect other users passes a
// writable one.
bool UIEffectMask::ReplaceMapped(Material& mat) {
    const std::string* replacement = ReplacementFor(mat);
    if (replacement) mat.SetShaderByName(*replacement);
    return replacement != nullptr;
}

// With useSharedMat the first material met for a shader name is copied and later ones of that name
// get the same copy, so their own textures and other properties are not carried over. Without it
// each call makes a new copy.
MaterialKeeper::MaterialPtr UIEffectMask::getMaterial(const std::string& shaderName,
                                                      const Material& oriMaterial) {
    if (useSharedMat)
        if (const auto shared = dict_replaceMat.find(shaderName); shared != dict_replaceMat.end())
            return shared->second;
    MaterialKeeper::MaterialPtr copy = MaterialKeeper::Copy(oriMaterial);
    if (useSharedMat) dict_replaceMat[shaderName] = copy;
    return copy;
}

bool UIEffectMask::replaceChildrenMaterial(platform::ui::Renderer& renderer) {
    if (renderer.Owner() == Owner()) return true;
    Material* mat = renderer.GetMaterial();
    if (!mat) return true;
    if (!ReplaceMapped(*mat)) MaterialKeeper::Assign(renderer, getMaterial(ShaderName(*mat), *mat));
    // Read again from the renderer, since the assignment above may have given it another material;
    // the stencil values belong on that one.
    afterReplaceMaterial(*renderer.GetMaterial());
    return true;
}

// Sorts out the special objects before treating the graphic as an ordinary child. Grids, unmask
// objects and inner masks return false, which keeps this mask's pass out of their subtrees.
bool UIEffectMask::replaceChildrenMaterial(platform::ui::MaskableGraphic& maskGraphic) {
    SceneObject* go = maskGraphic.Owner();
    if (go == Owner()) return true;
    if (auto* grid = go->GetComponent<MaskStencil>()) {
        // With reference 1 the grid receives 3 and 2, the next level's reference and its top bit.
        // Every grid gets the same pair, and the set holds the name once, so several grids use up
        // one bit together.
        grid->SetStencil(m_stencilID * 2 + 1, m_stencilID + 1);
        additionalStencilBit.insert(std::string(MaskStencil::kStencilUser));
        return false;
    }
    if (IsUnmaskSibling(*go)) return false;  // keeps the values that make it clear its own mask's bits
    if (auto* inner = go->GetComponent<UIEffectMask>()) {
        // The inner mask takes the next bit above those used so far.
        if (!inner->stopBatch)
            inner->resetMaterial((int(m_stencilID + 1) << (additionalStencilBit.size() + 1)) - 1, false);
        return false;
    }
    const Material& mat = *maskGraphic.GetMaterial();
    // Taken before the assignment below, which may replace the material that mat refers to.
    const std::string name = ShaderName(mat);
    if (ReplacementFor(mat)) {
        // The shared material itself takes the other shader.
        ReplaceMapped(MaterialKeeper::Writable(maskGraphic));
    } else {
        Material* copy = MaterialKeeper::Assign(maskGraphic, getMaterial(name, mat));
        if (!name.empty()) copy->SetShaderByName(name);
    }
    afterReplaceMaterial(*maskGraphic.GetMaterial());
    return true;
}

// Unlike the base step, this leaves the shader of an unmapped material alone.
bool UIEffectMask::replaceChildrenMaterial(Material& mat) {
    if (ReplaceMapped(mat)) afterReplaceMaterial(mat);
    return true;
}

// Gives a child's material the values it is tested with. In stop-batch mode the reference,
// comparison and read mask come from the separate child fields, otherwise from the mask's own. The
// callback runs for each material, even when enableMask is off.
void UIEffectMask::afterReplaceMaterial(Material& mat) {
    if (enableMask) {
        mat.SetFloat(stencil::kRef, stopBatch ? m_childStencilID : m_stencilID);
        mat.SetFloat(stencil::kComp, stopBatch ? m_childStencilComp : m_stencilComp);
        mat.SetFloat(stencil::kPassOp, m_stencilOp);
        // Children only test the stencil; if they wrote to it, they would change the mask's shape
        // for the siblings drawn after them.
        mat.SetFloat(stencil::kWriteMask, 0);
        mat.SetFloat(stencil::kReadMask, stopBatch ? m_ChildReadMask : m_stencilID);
    }
    afterReplaceMaterialCallBack.CallAndLog();
}

// Called by the outer mask's pass with this mask's new reference. A reference of 7 makes 4 the bit
// that the mask writes and its unmask object clears.
void UIEffectMask::resetMaterial(int _stencilID, bool) {
    if (!enableMask) return;
    // Tells a start step that has not run yet to keep this reference instead of computing one from
    // the depth.
    handedDown_ = true;
    m_stencilID = float(_stencilID);
    if (Material* mat = m_maskGraphicMat.Get()) {
        mat->SetFloat(stencil::kRef, float(_stencilID));
        mat->SetFloat(stencil::kReadMask, float((_stencilID + 1) / 2));
        mat->SetFloat(stencil::kWriteMask, float((_stencilID + 1) / 2));
    }
    SetUnmaskWriteMask(float((_stencilID + 1) / 2));
    // The children still carry the old reference, so they must count as unhandled for the pass to
    // reach them again. Masks further down are handed new references by that same pass.
    batchedPool.clear();
    BatchChildren();
}

// The short form tests the children with the mask's own reference and comparison, and uses the
// reference as their read mask.
void UIEffectMask::SetMaskParam(float stencilID, float stencilComp, float stencilOp, float stencilWriteMask,
                                float stencilReadMask, bool _stopBatch) {
    SetMaskParam(stencilID, stencilComp, stencilOp, stencilWriteMask, stencilReadMask, stencilID, stencilComp,
                 stencilID, _stopBatch);
}

void UIEffectMask::SetMaskParam(float stencilID, float stencilComp, float stencilOp, float stencilWriteMask,
                                float, float childStencilID, float childStencilComp, float childReadMask,
                                bool _stopBatch) {
    // Stop-batch mode is entered once and not left here: a later call with false keeps it.
    // Clearing isRoot before the start step also prevents an unmask object, but one that already
    // exists stays.
    if (_stopBatch && !stopBatch) {
        isRoot = false;
        stopBatch = true;
        GiveBitBack();
        Corvix::LogWriter::LuaPrint("SetMaskParam StencilID " + Number(m_stencilID) +
                                    " name : " + Owner()->Name());
    }
    m_stencilID = stencilID;
    m_stencilComp = stencilComp;
    m_stencilOp = stencilOp;
    m_writeMask = stencilWriteMask;
    m_childStencilID = childStencilID;
    m_childStencilComp = childStencilComp;
    m_ChildReadMask = childReadMask;
    // The fields have to be stored before this point, since updateMask and the pass read them.
    // Emptying the pool lets children handled earlier receive the new values.
    batchedPool.clear();
    updateMask();
    BatchChildren();
}

void UIEffectMask::Revert(SceneObject* trans, bool new_mat, bool check_active, float _stencil_id,
                          float _stencil_comp, float _stencil_op) {
    if (trans && trans->IsAlive())
        RevertChildren(*trans, new_mat, check_active, _stencil_id, _stencil_comp, _stencil_op);
}

void UIEffectMask::SetAfterReplaceMaterialCallBack(platform::lua::Function action) {
    afterReplaceMaterialCallBack = std::move(action);
}

void UIEffectMask::Describe(platform::reflect::ClassBuilder<UIEffectMask>& c) {
    using platform::reflect::Select;
    // The two SetMaskParam overloads share one name, and Select picks each by its signature.
    // Writing StencilID stores the number only; materials keep their old reference until
    // updateMask or a pass that handles them again.
    c.Name("UIEffectMask")
        .Base<UIEffectBatch>()
        .Field("useSharedMat", &UIEffectMask::useSharedMat)
        .Field("stopBatch", &UIEffectMask::stopBatch)
        .Field("enableMask", &UIEffectMask::enableMask)
        .Field("clipAlpha", &UIEffectMask::clipAlpha)
        .Field("isRoot", &UIEffectMask::isRoot)
        .Property(
            "StencilID", [](const UIEffectMask& m) { return m.m_stencilID; },
            [](UIEffectMask& m, float id) { m.m_stencilID = id; })
        .StaticProperty("AccuStencilID", [] { return S_AccuStencilIDBit; })
        .Property("rect",
                  [](const UIEffectMask& m) {
                      return m.Owner() ? m.Owner()->GetComponent<platform::ui::UiElement>() : nullptr;
                  })
        .Method("EnableUnmask", &UIEffectMask::EnableUnmask)
        .Method("SetMaskParam",
                Select<void(float, float, float, float, float, bool)>(&UIEffectMask::SetMaskParam))
        .Method("SetMaskParam", Select<void(float, float, float, float, float, float, float, float, bool)>(
                                    &UIEffectMask::SetMaskParam))
        .StaticMethod("Revert", &UIEffectMask::Revert)
        .Method("SetAfterReplaceMaterialCallBack", &UIEffectMask::SetAfterReplaceMaterialCallBack);
}

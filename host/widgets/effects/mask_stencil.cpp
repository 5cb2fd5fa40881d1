/*
 * Runs a piecewise reveal through the stencil buffer: OnCreate gives the base, target and re-mask
 * images materials that write or test one shared reference, and prepares a further material with
 * which the pieces zero it. Init has to come before the first piece, because it fills listMaskPos,
 * and AddMask takes the cell of a new piece from there by mask_count. A click runs AddNextMask,
 * which picks the sprite for the next cell, and then AddMask. SetStencil stores a new reference
 * and writes it into the materials the images already have.
 */
#include "host/widgets/effects/mask_stencil.h"

#include <algorithm>
#include <string>

#include "host/widgets/effects/stencil_properties.h"
#include "host/widgets/effects/ui_effect_mask.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/element.h"

using platform::SceneObject;
using platform::Vector2;
using platform::ui::Material;
using platform::ui::UiElement;
using namespace widgets::effects;

namespace {

constexpr Vector2 kCentre{0.5f, 0.5f};

// The material the reveal gave the image; none when it has not given one (the image then draws with the
// default material, which must stay as it is).
Material* OwnMaterial(const platform::ui::Graphic* graphic) {
    return graphic ? graphic->GetExplicitMaterial().Get() : nullptr;
}

// Centres the object's element on `position` of its parent, scaled by `scale` on every axis.
UiElement* PlaceCentred(SceneObject& object, Vector2 position, float scale) {
    UiElement* e = platform::ui::EnsureElement(&object);
    e->SetAnchorMin(kCentre);
    e->SetAnchorMax(kCentre);
    e->SetPivot(kCentre);
    e->SetAnchoredPosition(position);
    e->SetLocalScale({scale, scale, scale});
    return e;
}

}  // namespace

void MaskStencil::OnCreate() {
    if (platform::ui::Image* base = baseImage.Get()) {
        // Writes the reference wherever the base is drawn, drawing no colour.
        MaterialKeeper::MaterialPtr mat = MaterialKeeper::New(stencil::kMaskBottomShader);
        mat->SetFloat(stencil::kRef, stencilID);
        // The test fails for every pixel, so no colour is drawn and the fail operation does the
        // writing.
        mat->SetFloat(stencil::kComp, stencil::kNever);
        mat->SetFloat(stencil::kFailOp, stencil::kReplace);
        mat->SetFloat(stencil::kWriteMask, writeMask);
        MaterialKeeper::Assign(*base, std::move(mat));
    }
    if (platform::ui::Image* target = targetImage.Get()) {
        // A copy keeps the target's own shader and properties, and leaves other graphics that draw
        // with the same material untouched by the stencil settings.
        MaterialKeeper::MaterialPtr mat = MaterialKeeper::Copy(*target->GetMaterial());
        mat->SetFloat(stencil::kRef, stencilID);
        mat->SetFloat(stencil::kComp, stencil::kEqual);
        // Keeping the value means that drawing the target does not disturb the reference it tests
        // for.
        mat->SetFloat(stencil::kPassOp, stencil::kKeep);
        MaterialKeeper::Assign(*target, std::move(mat));
    }
    if (platform::ui::Image* reMask = staticReMask.Get()) {
        MaterialKeeper::MaterialPtr mat = MaterialKeeper::New(stencil::kMaskBottomShader);
        mat->SetFloat(stencil::kRef, stencilID);
        mat->SetFloat(stencil::kComp, stencil::kEqual);
        // Where the stencil no longer holds the reference the test fails, and that failure writes
        // it back.
        mat->SetFloat(stencil::kFailOp, stencil::kReplace);
        // With the reference as its own write mask just the bits set in it are written: reference
        // 1 touches bit 0 and leaves the other bits alone.
        mat->SetFloat(stencil::kWriteMask, stencilID);
        MaterialKeeper::Assign(*reMask, std::move(mat));
        updateStatic = true;
    }
    // The shared pointer keeps the material alive while there are no pieces yet; maskMaterial just
    // refers to it.
    ownMaskMaterial_ = MaterialKeeper::New(stencil::kMaskPieceShader);
    maskMaterial = ownMaskMaterial_.get();
}

void MaskStencil::OnStart() {
    if (!updateStatic) return;
    // The search starts at the parent, so a UIEffectMask on this same object does not count; the
    // nearest one above wins.
    for (SceneObject* a = Owner()->Parent(); a; a = a->Parent())
        if (a->GetComponent<UIEffectMask>()) {
            staticParent = a;
            return;
        }
    // With no mask above there is nothing to follow, and clearing the flag makes OnUpdate return
    // at once.
    updateStatic = false;
}

void MaskStencil::OnUpdate() {
    if (!updateStatic) return;
    platform::ui::Image* reMask = staticReMask.Get();
    SceneObject* parent = staticParent.Get();
    if (!reMask || !parent) return;
    // World positions are used because the two elements may have different parents. Size and scale
    // are not copied.
    platform::ui::EnsureElement(reMask->Owner())
        ->SetWorldPosition(platform::ui::EnsureElement(parent)->WorldPosition());
}

void MaskStencil::OnDestroy() {
    if (auto* button = Owner()->GetComponent<platform::ui::PushButton>(); button && clickListener_)
        button->onClick.RemoveListener(clickListener_);
}

// Empties a container and gives it the size of this object. Init relies on that size when it
// computes the cell positions, so it clears before it measures.
void MaskStencil::clearContent(UiElement& rt, Vector2 pos) {
    listMaskImage.clear();
    rt.SetAnchorMin(kCentre);
    rt.SetAnchorMax(kCentre);
    rt.SetSizeDelta(platform::ui::EnsureElement(Owner())->Size());
    rt.SetAnchoredPosition(pos);
    // Walking a snapshot keeps the loop independent of what Destroy does to the child list.
    for (SceneObject* child : rt.Owner()->ChildrenSnapshot()) platform::Destroy(child);
}

void MaskStencil::Init(Vector2 maskSize, int totalRow, int totalColumn) {
    UiElement* pieces = maskContent.Get();
    UiElement* lines = lineContent.Get();
    if (!pieces || !lines) {
        platform::LogError("MaskStencil '" + Owner()->Name() + "' needs maskContent and lineContent");
        return;
    }
    clearContent(*pieces, {});
    mask_row = totalRow;
    mask_column = totalColumn;

    const float w = platform::ui::EnsureElement(Owner())->Size().x;
    // Scales a piece mask_width pixels wide to fill one cell: an element 600 wide with mask_width
    // 100 and 3 columns gives scale 2 and spacing 200. The same spacing serves the rows, so cells
    // are square.
    mask_scale = w / mask_width / float(mask_column);
    mask_spacing = w / float(mask_column);
    mask_count = 0;

    // The line offset shrinks with the pieces, but not below 0.4 of its configured length.
    clearContent(*lines, line_offset * std::max(mask_scale, 0.4f));
    listMaskPos.clear();
    const Vector2 content = pieces->Size();
    for (int i = 0; i < mask_row * mask_column; ++i) {
        const int col = i % mask_column;
        const int row = i / mask_column;
        // Cells run left to right from the top row, measured from the content's centre. With a 600
        // x 600 content, 3 x 3 cells, scale 2, pieces of 100 x 100 and mask_sx and mask_sy at 0,
        // cell 0 lands at 100 - 300 = -200 and 100 - 300 + 400 = 200, and cell 8 at (200, -200).
        const Vector2 pos{
            mask_scale * (maskSize.x * 0.5f - float(mask_sx)) - content.x * 0.5f + mask_spacing * float(col),
            mask_scale * (maskSize.y * 0.5f - float(mask_sy)) - content.y * 0.5f +
                mask_spacing * float(mask_row - 1 - row)};
        SceneObject* line = SceneObject::Create("line" + std::to_string(i + 1), lines->Owner());
        if (!line) continue;
        auto* image = line->AddComponent<platform::ui::RawImage>();
        image->SetTexture(lineTex);
        image->SetNativeSize();
        image->raycastTarget = false;
        PlaceCentred(*line, pos, mask_scale);
        listMaskPos.push_back(pos);
    }

    // One listener however often the grid is set up again: each click adds exactly one piece.
    if (auto* button = Owner()->GetComponent<platform::ui::PushButton>()) {
        if (clickListener_) button->onClick.RemoveListener(clickListener_);
        // The listener holds a handle instead of a bare pointer, so it can tell when the grid is
        // gone.
        clickListener_ = button->onClick.AddListener([self = platform::Handle<MaskStencil>(this)] {
            if (MaskStencil* grid = self.Get()) grid->AddNextMask();
        });
    }
}

void MaskStencil::AddNextMask() {
    // Protects the remainder and division below from a grid without columns.
    if (mask_column <= 0) return;
    const int c = mask_count;
    const bool firstColumn = c % mask_column == 0;
    const bool lastRow = c / mask_column + 1 == mask_row;
    // Sprite 0 is for the first column, 3 for its last row, 1 for the rest of the last row and 2
    // for all other cells. On a 3 x 3 grid the cells take 0 2 2, 0 2 2, 3 1 1.
    AddMask(firstColumn ? (lastRow ? 3 : 0) : (lastRow ? 1 : 2), c / mask_column, c % mask_column);
}

void MaskStencil::AddMask(int spIndex, int, int) {
    UiElement* pieces = maskContent.Get();
    // Before Init the row and column counts already have their defaults, so it is the empty
    // listMaskPos that refuses a piece.
    if (spIndex < 0 || spIndex >= int(maskSprites.size()) || mask_count >= mask_row * mask_column ||
        mask_count >= int(listMaskPos.size()) || !pieces)
        return;
    SceneObject* piece = SceneObject::Create("mask" + std::to_string(mask_count + 1), pieces->Owner());
    if (!piece) return;
    auto* image = piece->AddComponent<platform::ui::Image>();
    image->SetSprite(maskSprites[std::size_t(spIndex)]);
    image->SetNativeSize();
    image->raycastTarget = false;
    PlaceCentred(*piece, listMaskPos[std::size_t(mask_count)], mask_scale);
    // Zeroes the stencil under the piece, drawing no colour.
    ownMaskMaterial_->SetFloat(stencil::kRef, stencilID);
    ownMaskMaterial_->SetFloat(stencil::kComp, stencil::kAlways);
    ownMaskMaterial_->SetFloat(stencil::kPassOp, stencil::kZero);
    // The piece's object receives its own share of the material, so the piece can go on drawing
    // after this component has gone.
    MaterialKeeper::Assign(*image, ownMaskMaterial_);
    listMaskImage.push_back(image);
    ++mask_count;
}

void MaskStencil::SetStencil(float _stencilID, float _writeMask) {
    stencilID = _stencilID;
    writeMask = _writeMask;
    if (Material* base = OwnMaterial(baseImage.Get())) {
        base->SetFloat(stencil::kRef, stencilID);
        base->SetFloat(stencil::kWriteMask, writeMask);
    }
    if (Material* target = OwnMaterial(targetImage.Get())) target->SetFloat(stencil::kRef, stencilID);
    if (Material* reMask = OwnMaterial(staticReMask.Get())) {
        reMask->SetFloat(stencil::kRef, stencilID);
        // The write mask follows the reference, as OnCreate set it up.
        reMask->SetFloat(stencil::kWriteMask, stencilID);
    }
    // Without pieces this loop changes nothing; AddMask writes the current stencilID into the
    // shared material when the next piece is added.
    for (const auto& piece : listMaskImage)
        if (Material* mat = OwnMaterial(piece.Get())) mat->SetFloat(stencil::kRef, stencilID);
}

void MaskStencil::Describe(platform::reflect::ClassBuilder<MaskStencil>& c) {
    c.Name("MaskStencil")
        .Field("baseImage", &MaskStencil::baseImage)
        .Field("targetImage", &MaskStencil::targetImage)
        .Field("maskSprites", &MaskStencil::maskSprites)
        .Field("lineTex", &MaskStencil::lineTex)
        .Field("maskContent", &MaskStencil::maskContent)
        .Field("lineContent", &MaskStencil::lineContent)
        .Field("staticReMask", &MaskStencil::staticReMask)
        .Field("mask_sx", &MaskStencil::mask_sx)
        .Field("mask_sy", &MaskStencil::mask_sy)
        .Field("mask_width", &MaskStencil::mask_width)
        .Field("mask_height", &MaskStencil::mask_height)
        .Field("line_offset", &MaskStencil::line_offset)
        .Field("stencilID", &MaskStencil::stencilID)
        .Field("writeMask", &MaskStencil::writeMask)
        .Property("Mask_Scale", [](const MaskStencil& m) { return m.mask_scale; })
        .Method("Init", &MaskStencil::Init)
        .Method("AddMask", &MaskStencil::AddMask)
        .Method("SetStencil", &MaskStencil::SetStencil);
}

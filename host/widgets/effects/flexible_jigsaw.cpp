/*
 * Builds a jigsaw board from one template, then shows or hides its pieces. Init sizes the cells,
 * finds or clones an object for each piece and inner cut line, and fills listSelectors. SetMask
 * and the knob flush read those records, so SetMask has no effect until Init has run. Laying out a
 * piece decides which of its images are engaged, revealing it fades those in, and the flush then
 * settles the knobs from the state of the neighbours. Each selector runs its own fade and writes
 * its placement into the mesh, while the stencil materials are shared through dict_replaceMat.
 */
#include "host/widgets/effects/flexible_jigsaw.h"

#include <algorithm>
#include <cmath>

#include "host/bridges/common_utils.h"
#include "host/widgets/effects/stencil_properties.h"
#include "host/widgets/effects/subtree.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/reflect/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/element.h"
#include "platform/ui/resources.h"

using platform::SceneObject;
using platform::Vector2;
using platform::Vector3;
using platform::ui::UiElement;
using namespace widgets::effects;

namespace {

// Durations no further than this from zero count as zero in SetAlpha.
constexpr float kTiny = platform::kSmallestPositiveFloat;
constexpr float kDegreesPerRadian = 57.29578f;
// The knobs' offsets from the middle of an edge, in knob-sprite units.
constexpr float kKnobOffsetAcross = 49;
constexpr float kKnobOffsetAlong = 50;

// The element of a template part; nullptr (noted in `missing`) when the part is not there.
UiElement* Part(const SceneObject* parent, std::string_view name, bool& missing) {
    SceneObject* part = parent ? parent->FindChild(name) : nullptr;
    if (!part) {
        missing = true;
        return nullptr;
    }
    return platform::ui::EnsureElement(part);
}

void Place(UiElement* e, Vector2 anchored, float turn) {
    if (!e) return;
    e->SetAnchoredPosition(anchored);
    e->SetLocalEulerAngles({0, 0, turn});
}

void SetHeight(UiElement* e, float height) {
    if (e) e->SetSizeDelta({e->SizeDelta().x, height});
}

// Brings the parts of a cut line to the knob scale s: their scale keeps its signs at size s, their height
// grows by 1 / s so the drawn length stays, and their template positions scale with them.
void FitLineParts(UiElement* const (&parts)[4], const std::vector<Vector2>& anchored, float s) {
    for (std::size_t i = 0; i < 4; ++i) {
        UiElement* e = parts[i];
        if (!e) continue;
        const Vector3 scale = e->LocalScale();
        // Dividing by the size of x drops the old scale but keeps the signs, so a repeated layout
        // does not compound it: (-2, 2, 2) with s = 0.5 becomes (-0.5, 0.5, 0.5). The x scale must
        // not be zero.
        e->SetLocalScale(scale / std::fabs(scale.x) * s);
        // The height is multiplied in place, so the caller has to set it afresh before this runs.
        // With s = 0.5 a height of 100 becomes 200, which still draws 100 long.
        SetHeight(e, e->SizeDelta().y * (1 / s));
        // The recorded template positions are scaled, not the current ones, which an earlier
        // layout may already have scaled.
        if (i < anchored.size()) e->SetAnchoredPosition(anchored[i] * s);
    }
}

// The four parts of a cut line, in the order of kLineParts; nullptr for a missing one.
void LineParts(const SceneObject& line, UiElement* (&parts)[4], bool& missing) {
    for (std::size_t i = 0; i < 4; ++i) parts[i] = Part(&line, FlexibleJigsaw::kLineParts[i], missing);
}

void ShowObject(SceneObject* o, bool show) {
    if (o) o->SetActive(show);
}

// A selection knob shows only when it belongs to the piece's shape and the neighbour is hidden.
void ShowKnob(const std::vector<platform::Handle<JigsawSelector>>& subSels, std::size_t index,
              bool neighbourHidden) {
    JigsawSelector* knob = index < subSels.size() ? subSels[index].Get() : nullptr;
    if (knob) knob->Owner()->SetActive(knob->engaged && neighbourHidden);
}

void ShowRecover(const std::vector<platform::Handle<SceneObject>>& recovers, std::size_t index, bool show) {
    if (index < recovers.size()) ShowObject(recovers[index].Get(), show);
}

JigsawSelector* SelectorOf(const UiElement* e) {
    return e ? e->Owner()->GetComponent<JigsawSelector>() : nullptr;
}

}  // namespace

// --- JigsawSelector

JigsawSelector* JigsawSelector::Enagage(bool _engage) {
    engaged = _engage;
    return this;
}

void JigsawSelector::SetAlpha(float _alpha, float _duration) {
    SetDirty();
    if (_duration < -kTiny) {
        SetGraphicAlpha(1);
        stable = true;
    } else if (_duration <= kTiny) {
        SetGraphicAlpha(_alpha);
        stable = true;
    } else {
        fTimer = 0;
        fDuration = _duration;
        const platform::ui::Graphic* g = GetGraphic();
        // The fade starts from the alpha the graphic has now, so a fade that interrupts another
        // carries on without a jump.
        alphaS = g ? g->GetColor().a : 1;
        alphaT = _alpha;
        stable = false;
    }
}

void JigsawSelector::SetDirty() {
    if (platform::ui::Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void JigsawSelector::SetGraphicAlpha(float alpha) {
    platform::ui::Graphic* g = GetGraphic();
    if (!g) return;
    platform::Color c = g->GetColor();
    c.a = alpha;
    g->SetColor(c);
}

void JigsawSelector::OnStart() {
    using platform::ui::ShaderChannels;
    const platform::ui::Graphic* graphic = GetGraphic();
    // The bits are OR-ed in, so channels already enabled on the canvas stay enabled.
    if (platform::ui::Canvas* canvas = graphic ? graphic->GetCanvas() : nullptr)
        canvas->additionalShaderChannels =
            canvas->additionalShaderChannels | ShaderChannels::TexCoord2 | ShaderChannels::TexCoord3;
}

void JigsawSelector::OnUpdate() {
    if (stable) return;
    fTimer += float(platform::Time::DeltaTime());
    // SetAlpha clears stable only for a duration above kTiny, which keeps the divisor from being
    // zero. A fade from 0.2 to 1 over 2 seconds stands at 0.4 after half a second; the cap stops a
    // long frame from running past the target.
    SetGraphicAlpha(alphaS + (alphaT - alphaS) * std::min(1.0f, fTimer / fDuration));
    if (fTimer >= fDuration) stable = true;
}

void JigsawSelector::ModifyMesh(platform::ui::MeshBuilder& builder) {
    if (!IsActiveAndEnabled()) return;
    const auto* own = Owner()->GetComponent<UiElement>();
    const SceneObject* parentObject = Owner()->Parent();
    const auto* parent = parentObject ? parentObject->GetComponent<UiElement>() : nullptr;
    const Vector2 at = own ? own->AnchoredPosition() : Vector2();
    const Vector2 size = own ? own->Size() : Vector2();
    const Vector3 scale = own ? own->LocalScale() : Vector3::One();
    // Pieces are anchored by their top edge, with y = -cellH * row, so taking off the height gives
    // the bottom edge, from which the knob positions in LayOutPiece are measured.
    const Vector2 base = parent ? parent->AnchoredPosition() - Vector2(0, parent->Size().y) : Vector2();
    // With a parent at (200, -100) and 100 high, an image at (0, 50) of size 40 x 40 and scale 0.5
    // gives (200, -150, 20, 20).
    const platform::Vector4 place{base.x + at.x, base.y + at.y, size.x * scale.x, size.y * scale.y};
    const float turn = own ? own->LocalEulerAngles().z / kDegreesPerRadian : 0;

    builder.ReadTriangleList(s_VertexList);
    // The placement is the same on every vertex, so it reaches the shader unchanged by
    // interpolation.
    for (platform::ui::UiVertex& v : s_VertexList) {
        v.uv2 = place;
        v.uv3 = {turn, turn, turn, turn};
    }
    // The builder still holds the mesh that was read, so it is emptied before the changed
    // triangles go back in; otherwise both would be there.
    builder.Clear();
    builder.AddTriangleList(s_VertexList);
}

void JigsawSelector::Describe(platform::reflect::ClassBuilder<JigsawSelector>& c) {
    c.Name("JigsawSelector")
        .Base<platform::ui::MeshModifier>()
        .Field("fTimer", &JigsawSelector::fTimer)
        .Field("fDuration", &JigsawSelector::fDuration)
        .Field("alphaS", &JigsawSelector::alphaS)
        .Field("alphaT", &JigsawSelector::alphaT)
        .Field("stable", &JigsawSelector::stable)
        .Field("engaged", &JigsawSelector::engaged)
        .Property("Enagaged", &JigsawSelector::Enagaged)
        .Method("Enagage", &JigsawSelector::Enagage)
        .Method("SetAlpha", &JigsawSelector::SetAlpha)
        .Method("SetDirty", &JigsawSelector::SetDirty);
}

// --- FlexibleJigsaw

void FlexibleJigsaw::JSSels::SetAlpha(float _alpha, bool _active, float _duration) {
    active = _active;
    duration = _duration;
    for (const auto& handle : subSels) {
        JigsawSelector* sel = handle.Get();
        if (!sel) continue;
        // Hiding is immediate: neither _alpha nor _duration plays a part in what is shown.
        if (!_active) {
            sel->Owner()->SetActive(false);
            continue;
        }
        // Only engagement counts here, so a knob that sticks into a revealed neighbour also comes
        // on and stays on until the next flush.
        sel->Owner()->SetActive(sel->engaged);
        sel->SetAlpha(_alpha, _duration);
    }
}

void FlexibleJigsaw::OnStart() {
    // Copies made before this point are reached by the walk below; from here on CellObject binds
    // each new copy itself.
    started_ = true;
    BindStencilMaterials(*Owner());
}

void FlexibleJigsaw::BindStencilMaterials(SceneObject& root) {
    ForEachInSubtree<platform::ui::Graphic>(root, true, [this](platform::ui::Graphic& graphic) {
        platform::ui::Material* mat = graphic.GetMaterial();
        if (!mat) return;
        const platform::ui::Shader* shader = mat->GetShader().Get();
        const std::string shaderName = shader ? shader->Name() : std::string();
        // A material that sets its own stencil state arrived with its bundle: only its shader is found
        // again among the loaded ones.
        if (shaderName.starts_with(kStencilShaderPrefix)) {
            mat->SetShaderByName(shaderName);
            return;
        }
        // The first graphic met with a given shader name supplies the material that is copied, and
        // later graphics with that shader take the same copy, including its colours, textures and
        // other properties. A change to the shared material therefore shows on all of them.
        MaterialKeeper::MaterialPtr& shared = dict_replaceMat[shaderName];
        if (!shared) {
            shared = MaterialKeeper::Copy(*mat);
            // The test passes where the stencil value, read through all eight bits, equals 1. Keep
            // leaves the buffer untouched, so graphics drawn later test against the same value.
            shared->SetFloat(stencil::kRef, 1);
            shared->SetFloat(stencil::kComp, stencil::kEqual);
            shared->SetFloat(stencil::kPassOp, stencil::kKeep);
            shared->SetFloat(stencil::kWriteMask, 255);
            shared->SetFloat(stencil::kReadMask, 255);
        }
        MaterialKeeper::Assign(graphic, shared);
    });
}

SceneObject* FlexibleJigsaw::CellObject(SceneObject& parent, std::string_view name, int index,
                                        const SceneObject& templ, bool atIndex) {
    const std::string childName = std::string(name) + std::to_string(index);
    // Looking up by name first lets a later Init reuse the objects of an earlier one. It also
    // makes the template serve as cell 0, because its own name ends in 0.
    if (SceneObject* found = parent.FindChild(childName)) return found;
    SceneObject* copy = platform::Clone(templ, &parent);
    if (!copy) return nullptr;
    platform::ui::EnsureElement(copy)->SetLocalPosition({0, 0, 0});
    if (atIndex) copy->SetSiblingIndex(index);
    copy->SetName(childName);
    // Copies made after the start step draw with the board's materials as the template does, and keep
    // their share of them.
    if (started_) BindStencilMaterials(*copy);
    return copy;
}

void FlexibleJigsaw::Init(int _column, int _row) {
    if (_column < 1 || _row < 1) return;
    SceneObject* pieces = Owner()->FindChild(kPieces);
    SceneObject* lines = Owner()->FindChild(kLines);
    const SceneObject* pieceTemplate = pieces ? pieces->FindChild(std::string(kPiece) + "0") : nullptr;
    SceneObject* lineVTemplate = lines ? lines->FindChild(std::string(kLineV) + "0") : nullptr;
    SceneObject* lineHTemplate = lines ? lines->FindChild(std::string(kLineH) + "0") : nullptr;
    // All three templates are checked before anything is changed, so a faulty template leaves the
    // previous board and its records as they were.
    if (!pieceTemplate || !lineVTemplate || !lineHTemplate) {
        platform::LogError("FlexibleJigsaw '" + Owner()->Name() +
                           "' needs node_sels/node_sel0, img_mask/linev0 and img_mask/lineh0");
        return;
    }

    const Vector2 board = platform::ui::EnsureElement(Owner())->Size();
    Layout layout;
    layout.C = _column;
    layout.R = _row;
    // The knobs keep their template size on a board of 3 x 2 and shrink or grow with the tighter
    // direction: 6 columns and 4 rows give min(0.5, 0.5) = 0.5, while 6 columns and 2 rows give
    // min(0.5, 1) = 0.5.
    layout.s = std::min(3.0f / float(_column), 2.0f / float(_row));
    layout.cellW = board.x / float(_column);
    layout.cellH = board.y / float(_row);
    const int count = _row * _column;

    // Records beyond the new board are dropped, since SetMask takes the size of this list as its
    // range. Missing ones are appended by LayOutPiece.
    if (int(listSelectors.size()) > count) listSelectors.resize(std::size_t(count));
    CommonUtils::ActiveChildren(pieces, 0, count);
    CommonUtils::HideChildren(lines, 2);
    // The line templates are lines of the board themselves; on a board without such a line they would be
    // left showing where an earlier board had them.
    if (_column < 2) lineVTemplate->SetActive(false);
    if (_row < 2) lineHTemplate->SetActive(false);
    m_column = _column;
    m_row = _row;

    const auto record = [](const SceneObject& templ, std::vector<Vector2>& into) {
        for (int i = 0; i < templ.ChildCount(); ++i)
            if (const SceneObject* part = templ.Child(i))
                if (const auto* e = part->GetComponent<UiElement>()) into.push_back(e->AnchoredPosition());
    };
    // This has to come before the loop: the template is also the line of cell 0, and laying it out
    // overwrites its parts' positions with scaled ones. FitLineParts pairs these entries with
    // kLineParts by index, so the template's children must come in that order.
    if (listAnchoredV.empty()) record(*lineVTemplate, listAnchoredV);
    record(*lineHTemplate, listAnchoredH);

    // The layout calls only ever set this flag, so one message covers the whole board however many
    // parts are absent.
    bool missing = false;
    for (int r = 0; r < _row; ++r) {
        for (int c = 0; c < _column; ++c) {
            // Lines are numbered by their cell as well, which leaves gaps: with 3 columns and 2
            // rows the vertical lines are 0, 1, 3 and 4, as the last column has no cut to its
            // right.
            const int k = r * _column + c;
            if (SceneObject* piece = CellObject(*pieces, kPiece, k, *pieceTemplate, true))
                LayOutPiece(*piece, layout, r, c, missing);
            if (c < _column - 1)
                if (SceneObject* line = CellObject(*lines, kLineV, k, *lineVTemplate, false))
                    LayOutVerticalLine(*line, layout, r, c, missing);
            if (r < _row - 1)
                if (SceneObject* line = CellObject(*lines, kLineH, k, *lineHTemplate, false))
                    LayOutHorizontalLine(*line, layout, r, c, missing);
        }
    }
    if (missing)
        platform::LogError("FlexibleJigsaw '" + Owner()->Name() +
                           "': a piece or cut line of the template lacks one of its parts");
}

void FlexibleJigsaw::LayOutVerticalLine(SceneObject& line, const Layout& l, int r, int c, bool& missing) {
    line.SetActive(true);
    UiElement* parts[4];
    LineParts(line, parts, missing);
    // The other parts take both width and height from line1, with small differences in height: a
    // cell 200 high gives 101, 100, 98 and 100 before the knob scale is applied. This must precede
    // FitLineParts, which multiplies the heights.
    if (UiElement* line1 = parts[1]) {
        SetHeight(line1, l.cellH * 0.5f);
        const Vector2 size = line1->SizeDelta();
        if (parts[0]) parts[0]->SetSizeDelta(size + Vector2(0, 1));
        if (parts[2]) parts[2]->SetSizeDelta(size - Vector2(0, 2));
        if (parts[3]) parts[3]->SetSizeDelta(size);
    }
    FitLineParts(parts, listAnchoredV, l.s);
    // The line is centred on the cell's right edge. With cells of 200 x 100, cell (0, 0) puts it
    // at (200, -50) and the odd cell (0, 1) at (401, -50), turned by 180.
    const float x = l.cellW * float(c + 1), y = -l.cellH * (float(r) + 0.5f);
    // Lines of odd cells are turned; the turned ones sit a unit further so both kinds cover the cut alike.
    if ((r + c) % 2 == 1)
        Place(platform::ui::EnsureElement(&line), {x + 1, y}, 180);
    else
        Place(platform::ui::EnsureElement(&line), {x, y}, 0);
}

void FlexibleJigsaw::LayOutHorizontalLine(SceneObject& line, const Layout& l, int r, int c, bool& missing) {
    line.SetActive(true);
    UiElement* parts[4];
    LineParts(line, parts, missing);
    // The height is the length along the cut here too, although it comes from the cell's width.
    // Setting it anew on each layout keeps the 1 / s factor from piling up.
    for (UiElement* e : parts) SetHeight(e, l.cellW * 0.5f);
    FitLineParts(parts, listAnchoredH, l.s);
    const float x = l.cellW * (float(c) + 0.5f), y = -l.cellH * float(r + 1);
    // The turn is the reverse of the vertical lines': even cells are turned by 180 here and moved
    // half a unit down. With cells of 200 x 100, cell (0, 0) gives (100, -100.5).
    if ((r + c) % 2 == 1)
        Place(platform::ui::EnsureElement(&line), {x, y}, 0);
    else
        Place(platform::ui::EnsureElement(&line), {x, y - 0.5f}, 180);
}

void FlexibleJigsaw::LayOutPiece(SceneObject& piece, const Layout& l, int r, int c, bool& missing) {
    const int k = r * l.C + c;
    const bool odd = (r + c) % 2 == 1;
    const float cellW = l.cellW, cellH = l.cellH;
    UiElement* pieceRect = platform::ui::EnsureElement(&piece);
    pieceRect->SetAnchoredPosition({cellW * float(c), -cellH * float(r)});
    pieceRect->SetSizeDelta({cellW, cellH});

    UiElement* base = Part(&piece, kBase, missing);
    if (base) base->SetSizeDelta({cellW, cellH});
    // Selection knob 1 and 2, recover knob 1 and 2; each in place only where the piece has a neighbour
    // on its side.
    UiElement* knobs[4] = {Part(&piece, kSel1, missing), Part(&piece, kSel2, missing),
                           Part(&piece, kRecover1, missing), Part(&piece, kRecover2, missing)};
    struct Knob {
        Vector2 at;
        float turn;
        bool shown;
    };
    const float o49 = l.s * kKnobOffsetAcross, o50 = l.s * kKnobOffsetAlong;
    // Positions are measured from the cell's lower left corner, so y = cellH is the edge shared
    // with the row above. In a 200 x 200 cell at s = 1, the first odd knob sits at ((200 + 50) /
    // 2, 200) = (125, 200). The flags switch off knobs on the board's outer edge.
    const Knob oddKnobs[4] = {{{(cellW + o50) / 2, cellH}, 90, r > 0},
                              {{(cellW - o50) / 2, 0}, -90, r < l.R - 1},
                              {{0, (cellH - o49) / 2}, 0, c > 0},
                              {{cellW, (cellH + o49) / 2}, 180, c < l.C - 1}};
    const Knob evenKnobs[4] = {{{0, (cellH + o49) / 2}, 180, c > 0},
                               {{cellW, (cellH - o49) / 2}, 0, c < l.C - 1},
                               {{(cellW - o49) / 2, cellH}, -90, r > 0},
                               {{(cellW + o49) / 2, 0}, 90, r < l.R - 1}};
    // The order must stay selection 1, selection 2, recover 1, recover 2, matching knobs.
    // FlushKnobs relies on the first of each pair facing up or left and the second down or right.
    const Knob* placed = odd ? oddKnobs : evenKnobs;
    for (int i = 0; i < 4; ++i) {
        if (!knobs[i]) continue;
        Place(knobs[i], placed[i].at, placed[i].turn);
        knobs[i]->SetLocalScale({l.s, l.s, l.s});
        knobs[i]->Owner()->SetActive(placed[i].shown);
    }

    // Entries stay at their places when a part is missing, so [1] and [2] always mean the two knobs.
    if (std::size_t(k) >= listSelectors.size()) {
        // Appending puts the record at index k only because Init visits cells in rising order and
        // each earlier cell already has one. A record kept from an earlier layout still fits, as
        // piece k is found again by its name.
        JSSels sels;
        JigsawSelector* baseSelector = SelectorOf(base);
        // The base is always engaged, so revealing a piece always shows it.
        sels.subSels.emplace_back(baseSelector ? baseSelector->Enagage(true) : nullptr);
        for (UiElement* recover : {knobs[2], knobs[3]})
            sels.listRecovers.emplace_back(recover ? recover->Owner() : nullptr);
        listSelectors.push_back(std::move(sels));
    }
    JSSels& sels = listSelectors[std::size_t(k)];
    // A knob belongs to the piece's shape exactly where it was put in place.
    if (sels.subSels.size() < 3)
        for (UiElement* knob : {knobs[0], knobs[1]}) sels.subSels.emplace_back(SelectorOf(knob));
    // Engagement is read back from the active flags set in the knob loop above, so this must
    // follow it. An earlier flush may have changed those flags, and the loop has just reset them.
    for (std::size_t i = 1; i < 3; ++i)
        if (JigsawSelector* sel = sels.subSels[i].Get()) sel->Enagage(sel->Owner()->IsActiveSelf());
    sels.active = false;
    sels.duration = 0;
    // Parity is worked out again even for a kept record, because a new column count can move the
    // same index to a cell of the other parity.
    sels.stype = odd ? 1 : 0;
}

bool FlexibleJigsaw::Revealed(int index) const {
    return index >= 0 && index < int(listSelectors.size()) && listSelectors[std::size_t(index)].active;
}

void FlexibleJigsaw::SetMask(int _idx, bool _active, float _duration, bool _flush) {
    if (_idx < 0 || _idx >= int(listSelectors.size())) return;
    listSelectors[std::size_t(_idx)].SetAlpha(1, _active, _duration);
    // When several pieces change at once, passing _flush only with the last one avoids walking the
    // whole board each time.
    if (_flush) FlushKnobs();
}

void FlexibleJigsaw::FlushKnobs() {
    const int C = m_column, R = m_row;
    // The smaller of the two bounds keeps the loop within the records, and before the first Init
    // it is zero.
    const int count = std::min(int(listSelectors.size()), C * R);
    for (int j = 0; j < count; ++j) {
        const JSSels& sels = listSelectors[std::size_t(j)];
        const int a = j / C, b = j % C;
        if (sels.stype == 1) {
            // Selection knobs above and below, recover knobs left and right.
            if (sels.active) {
                if (a > 0) ShowKnob(sels.subSels, 1, !Revealed(j - C));
                if (a < R - 1) ShowKnob(sels.subSels, 2, !Revealed(j + C));
            }
            // The column tests keep the neighbour in the same row. With 3 columns, cell 3 starts
            // row 1, and index 2 is the end of row 0, not its left neighbour.
            if (b > 0) ShowRecover(sels.listRecovers, 0, !Revealed(j - 1));
            if (b < C - 1) ShowRecover(sels.listRecovers, 1, !Revealed(j + 1));
        } else {
            // Even pieces swap the directions: selection knobs face left and right, recover knobs
            // up and down.
            if (sels.active) {
                if (b > 0) ShowKnob(sels.subSels, 1, !Revealed(j - 1));
                if (b < C - 1) ShowKnob(sels.subSels, 2, !Revealed(j + 1));
            }
            if (a > 0) ShowRecover(sels.listRecovers, 0, !Revealed(j - C));
            if (a < R - 1) ShowRecover(sels.listRecovers, 1, !Revealed(j + C));
        }
    }
}

void FlexibleJigsaw::Describe(platform::reflect::ClassBuilder<FlexibleJigsaw>& c) {
    // Names are registered as strings apart from the C++ identifiers, so renaming a member does
    // not rename what scripts use. The board's size is given a getter only.
    c.Name("FlexibleJigsaw")
        .Property("m_column", [](const FlexibleJigsaw& j) { return j.m_column; })
        .Property("m_row", [](const FlexibleJigsaw& j) { return j.m_row; })
        .Field("listAnchoredV", &FlexibleJigsaw::listAnchoredV)
        .Field("listAnchoredH", &FlexibleJigsaw::listAnchoredH)
        .Method("Init", &FlexibleJigsaw::Init)
        .Method("SetMask", &FlexibleJigsaw::SetMask);
}

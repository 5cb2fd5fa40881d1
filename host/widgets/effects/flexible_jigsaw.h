#pragma once
// FlexibleJigsaw: a rectangular picture cut into columns x rows jigsaw pieces that are revealed one by one.
//
// The board comes from a template with fixed child names: "node_sels" holds the pieces (its child
// "node_sel0" is the piece template, with the parts "img_base", "img_sel1", "img_sel2", "img_recover1",
// "img_recover2") and "img_mask" the cut lines (the templates "linev0" and "lineh0", each with the parts
// "img_lineb1", "img_line1", "img_lineb2", "img_line2"). Init lays out one piece per cell, cloning the
// templates as needed ("node_sel<k>", "linev<k>", "lineh<k>" for cell k = row * columns + column), and
// the cut lines between cells.
//
// Each piece is a base rectangle and four knobs. The two selection knobs belong to the piece and stick out
// into neighbours; the two recover knobs sit where a neighbour's knob sticks into this piece. Pieces of
// odd parity ((row + column) odd) have their selection knobs above and below and their recover knobs left
// and right; even pieces the other way about, so every inner edge has exactly one knob. A flush after a
// reveal shows a selection knob only while the neighbour it sticks into is hidden, and a recover knob only
// while the neighbour whose knob it stands for is hidden, so the revealed area always has clean
// interlocking edges.
//
// Every graphic of the board draws only where the stencil holds 1 (written by a stencil mask above it,
// typically the picture's shape): at start each graphic gets a shared copy of its material, per shader
// name, that tests for 1; graphics whose shader is of the stencil family ("UI/stencil_...") keep their
// own stencil settings and only have their shader found again by name.
//
// A board freshly laid out shows every inner knob and leaves the pieces' bases as they were: the script
// sets each piece with SetMask after Init.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/widgets/effects/material_keeper.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/math/math.h"
#include "platform/ui/graphic.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

// The mesh modifier of each piece image: fades the image's alpha and tells the image's shader where the
// piece lies on the board and how it is turned, so the shader can cut the picture's part out. Per vertex:
//   uv2  (parent's anchored x + own anchored x, parent's anchored y - parent's height + own anchored y,
//         own width * own scale x, own height * own scale y): the image's place on the board
//   uv3  the image's turn about z in radians, in all four components
// Everything else stays as the graphic built it.
class JigsawSelector : public platform::ui::MeshModifier {
public:
    // Shared by every instance; the UI is built on the main thread only.
    static inline std::vector<platform::ui::UiVertex> s_VertexList;
    float fTimer = 0;
    float fDuration = 1;
    float alphaS = 1;
    float alphaT = 0.5f;
    bool stable = true;    // no fade running
    bool engaged = false;  // this image belongs to its piece's shape

    // Sets whether this image belongs to its piece's shape. Returns this selector.
    JigsawSelector* Enagage(bool _engage);
    bool Enagaged() const { return engaged; }
    // Changes the graphic's alpha: a negative duration shows it at full alpha at once, a zero one sets
    // _alpha at once (either stops a running fade), a positive one fades from the current alpha to _alpha
    // over that many seconds of game time.
    void SetAlpha(float _alpha, float _duration);
    // Marks the graphic's vertices dirty.
    void SetDirty();
    void ModifyMesh(platform::ui::MeshBuilder& builder) override;

    static void Describe(platform::reflect::ClassBuilder<JigsawSelector>& c);

protected:
    // Adds the channels the placement travels in to the canvas.
    void OnStart() override;
    void OnUpdate() override;

private:
    void SetGraphicAlpha(float alpha);
};

class FlexibleJigsaw : public platform::Component {
public:
    // The template's child names.
    static constexpr std::string_view kPieces = "node_sels";
    static constexpr std::string_view kPiece = "node_sel";
    static constexpr std::string_view kLines = "img_mask";
    static constexpr std::string_view kLineV = "linev";
    static constexpr std::string_view kLineH = "lineh";
    static constexpr std::string_view kBase = "img_base";
    static constexpr std::string_view kSel1 = "img_sel1";
    static constexpr std::string_view kSel2 = "img_sel2";
    static constexpr std::string_view kRecover1 = "img_recover1";
    static constexpr std::string_view kRecover2 = "img_recover2";
    // The parts of a cut line, in the order their recorded positions are kept.
    static constexpr std::string_view kLineParts[4] = {"img_lineb1", "img_line1", "img_lineb2", "img_line2"};
    // Graphics whose shader name begins so set their own stencil state.
    static constexpr std::string_view kStencilShaderPrefix = "UI/stencil_";

    // One piece.
    struct JSSels {
        // [0] the base image, [1] selection knob 1, [2] selection knob 2.
        std::vector<platform::Handle<JigsawSelector>> subSels;
        // [0] recover knob 1, [1] recover knob 2.
        std::vector<platform::Handle<platform::SceneObject>> listRecovers;
        int stype = 0;        // parity: (row + column) mod 2
        bool active = false;  // revealed
        float duration = 0;   // fade time of the last reveal

        // Revealed: shows the base and the engaged knobs, fading them to _alpha over _duration (see
        // JigsawSelector::SetAlpha). Hidden: hides them. The recover knobs are left to the flush.
        void SetAlpha(float _alpha, bool _active, float _duration);
    };

    int m_column = 2;
    int m_row = 2;
    std::vector<JSSels> listSelectors;  // index = row * columns + column
    std::unordered_map<std::string, MaterialKeeper::MaterialPtr> dict_replaceMat;
    // Anchored positions of the cut-line templates' parts as the template had them.
    std::vector<platform::Vector2> listAnchoredV;
    std::vector<platform::Vector2> listAnchoredH;  // appended on every Init; the first four are used

    // Lays the board out as _column x _row pieces of equal size inside the element, with the cut lines
    // between them; every piece reads as hidden afterwards. Nothing unless both are at least 1; logs an
    // error and does nothing when the template lacks "node_sels/node_sel0", "img_mask/linev0" or
    // "img_mask/lineh0" (a missing part of a piece or line is logged and passed over).
    void Init(int _column, int _row);
    // Reveals (or hides) piece _idx, fading it in over _duration seconds; with _flush, then shows or hides
    // every knob of the board to match the revealed pieces. Nothing for an index outside the board.
    void SetMask(int _idx, bool _active, float _duration, bool _flush);

    static void Describe(platform::reflect::ClassBuilder<FlexibleJigsaw>& c);

protected:
    void OnStart() override;

private:
    // Gives every graphic of root's subtree (inactive ones too) its stencil material.
    void BindStencilMaterials(platform::SceneObject& root);
    // The child name + index of parent, or a new copy of the template under it named so (moved to sibling
    // index `index` when atIndex).
    platform::SceneObject* CellObject(platform::SceneObject& parent, std::string_view name, int index,
                                      const platform::SceneObject& templ, bool atIndex);
    struct Layout {
        int C = 1, R = 1;  // columns, rows
        float s = 1;       // the knob scale
        float cellW = 0, cellH = 0;
    };
    // Places piece (r, c), its base and knobs, and brings its record up to date.
    void LayOutPiece(platform::SceneObject& piece, const Layout& layout, int r, int c, bool& missing);
    // Places the cut line right of cell (r, c), or below it.
    void LayOutVerticalLine(platform::SceneObject& line, const Layout& layout, int r, int c, bool& missing);
    void LayOutHorizontalLine(platform::SceneObject& line, const Layout& layout, int r, int c, bool& missing);
    void FlushKnobs();
    bool Revealed(int index) const;

    bool started_ = false;
};

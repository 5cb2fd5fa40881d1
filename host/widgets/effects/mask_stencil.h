#pragma once
// MaskStencil: a grid reveal. The base image writes the stencil reference, the target image draws only
// where it is, and mask pieces added one by one on a rows x columns grid zero the stencil under them, so
// the target disappears piece by piece; a grid of line images is drawn over it. Each click on the object's
// button adds the next piece (Init sets the grid up).
//
// Under a UIEffectMask the mask hands it a reference of its own (SetStencil) and leaves its subtree alone;
// a staticReMask image then follows that mask around, writing the reference back where it is.

#include <string_view>
#include <vector>

#include "host/widgets/effects/material_keeper.h"
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/image.h"
#include "platform/ui/signal.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}
namespace platform::ui {
class UiElement;
}

class MaskStencil : public platform::Component {
public:
    // How masks above name this kind of stencil user.
    static constexpr std::string_view kStencilUser = "MaskStencil";

    platform::Handle<platform::ui::Image> baseImage;
    platform::Handle<platform::ui::Image> targetImage;
    std::vector<platform::Handle<platform::ui::Sprite>>
        maskSprites;  // first column, middle, other column, last row
    platform::Handle<platform::ui::Texture> lineTex;
    platform::Handle<platform::ui::UiElement> maskContent;  // parent of the pieces
    platform::Handle<platform::ui::UiElement> lineContent;  // parent of the line images
    platform::Handle<platform::ui::Image> staticReMask;
    int mask_sx = 0;
    int mask_sy = 0;
    float mask_width = 1;
    float mask_height = 1;
    platform::Vector2 line_offset;
    float stencilID = 1;
    float writeMask = 1;
    int mask_row = 3;
    int mask_column = 3;
    float mask_scale = 0;
    float mask_spacing = 0;
    int mask_count = 0;
    platform::Handle<platform::ui::Material> maskMaterial;  // shared by every piece
    std::vector<platform::Vector2> listMaskPos;
    std::vector<platform::Handle<platform::ui::Image>> listMaskImage;
    bool updateStatic = false;
    platform::Handle<platform::SceneObject> staticParent;

    // Clears both grids and lays out totalRow x totalColumn cells for pieces of maskSize sprite pixels,
    // with a line image on each; from now on each click on the button adds the next piece. Logs an error
    // and does nothing without maskContent and lineContent.
    void Init(platform::Vector2 maskSize, int totalRow, int totalColumn);
    // Adds the next piece with sprite maskSprites[spIndex]; nothing when there is no such sprite or every
    // cell has its piece. Row and column have no effect: pieces fill the cells in order.
    void AddMask(int spIndex, int row, int column);
    // Moves the whole reveal to another stencil reference and base write mask.
    void SetStencil(float stencilID, float writeMask);

    static void Describe(platform::reflect::ClassBuilder<MaskStencil>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void clearContent(platform::ui::UiElement& rt, platform::Vector2 pos);
    void AddNextMask();

    MaterialKeeper::MaterialPtr ownMaskMaterial_;
    platform::ui::ClickSignal::ListenerId clickListener_ = 0;
};

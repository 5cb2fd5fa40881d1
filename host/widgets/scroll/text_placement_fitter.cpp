/*
 * Records the element's position and size at creation and, at start, sets its width to the text's
 * preferred width, computing the shift from the recorded values.
 */
#include "host/widgets/scroll/text_placement_fitter.h"

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

void TextPlacementFitter::OnCreate() {
    Text::OnCreate();
    baseRT = platform::ui::EnsureElement(Owner());
    oriPos = baseRT->AnchoredPosition();
    oriSize = baseRT->Size();
}

void TextPlacementFitter::OnStart() {
    Text::OnStart();
    platform::ui::UiElement* self = baseRT.Get();
    if (!self) return;
    const float width = PreferredWidth();
    self->SetSizeDelta({width, self->SizeDelta().y});
    // Growing from 100 to 160 with setting x 0 moves the centre right by 0.5 × 60 = 30, which
    // holds the left edge; x 1 moves it left by 30.
    self->SetAnchoredPosition({oriPos.x + (0.5f - m_PlacementSetting.x) * (width - oriSize.x), oriPos.y});
}

void TextPlacementFitter::Describe(platform::reflect::ClassBuilder<TextPlacementFitter>& c) {
    using platform::reflect::Access;
    c.Name("TextPlacementFitter")
        .Base<platform::ui::Text>()
        .Field("m_PlacementSetting", &TextPlacementFitter::m_PlacementSetting)
        .Field("baseRT", &TextPlacementFitter::baseRT, Access::Read)
        .Field("oriPos", &TextPlacementFitter::oriPos, Access::Read)
        .Field("oriSize", &TextPlacementFitter::oriSize, Access::Read);
}

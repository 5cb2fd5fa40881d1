/*
 * Chooses an outline shader from otype once, when the component is created, and assigns the
 * graphic a new material made with it.
 */
#include "host/widgets/effects/graphic_outline.h"

#include "host/widgets/effects/material_keeper.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/graphic.h"

void GraphicOutline::OnCreate() {
    auto* graphic = Owner()->GetComponent<platform::ui::Graphic>();
    if (!graphic) return;
    // A later change of otype has no effect here, and a value outside the two cases leaves the
    // graphic's material as it was.
    switch (otype) {
        case GraphicOutlineType::Raw:
            MaterialKeeper::Assign(*graphic, MaterialKeeper::New(kRawShader));
            break;
        case GraphicOutlineType::Out:
            MaterialKeeper::Assign(*graphic, MaterialKeeper::New(kOutShader));
            break;
    }
}

void GraphicOutline::Describe(platform::reflect::ClassBuilder<GraphicOutline>& c) {
    c.Name("GraphicOutline")
        .Enum<GraphicOutlineType>("GraphicOutlineType",
                                  {{"Raw", GraphicOutlineType::Raw}, {"Out", GraphicOutlineType::Out}})
        .Field("otype", &GraphicOutline::otype);
}

/*
 * Refits the label at start and after every text change: the rectangle takes the text's full
 * preferred width, then the element's scale brings it back within MaxWidth.
 */
#include "host/widgets/richtext/size_fit_ttf.h"

#include <algorithm>

#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

void SizeFitTTF::SetText(std::string value) {
    SetDisplayedText(std::move(value));
    Fit();
}

void SizeFitTTF::OnStart() {
    Fit();
}

void SizeFitTTF::Fit() {
    platform::ui::UiElement* element = Element();
    if (!element) return;
    const platform::Vector2 size = element->SizeDelta();
    // Must run before SetSizeDelta below overwrites the width; later fits keep this first limit.
    if (MaxWidth < 0) MaxWidth = size.x;
    const float preferred = PreferredWidth();
    element->SetSizeDelta({preferred, size.y});
    // An empty text has no width: nothing to shrink.
    const float scale = preferred > 0 ? std::min(MaxScale, MaxWidth / preferred) : MaxScale;
    // With MaxWidth 100, MaxScale 1 and a preferred width of 200 the scale is 0.5, so the
    // rectangle spans 100.
    element->SetLocalScale({scale, scale, scale});
}

void SizeFitTTF::Describe(platform::reflect::ClassBuilder<SizeFitTTF>& c) {
    c.Name("SizeFitTTF")
        .Base<platform::ui::Text>()
        .Field("MaxScale", &SizeFitTTF::MaxScale)
        .Field("MaxWidth", &SizeFitTTF::MaxWidth)
        .Property(
            "text", [](const SizeFitTTF& t) { return t.GetText(); },
            [](SizeFitTTF& t, std::string value) { t.SetText(std::move(value)); });
}

#pragma once
// TextPlacementFitter: a text that, at start, widens (or narrows) to its text and shifts so that a chosen
// point of its initial box stays where it was (x 0 keeps the left edge, 1 the right edge, 0.5 the centre).
// The shift assumes the element's pivot is at its centre, as templates place these texts.

#include "platform/math/math.h"
#include "platform/ui/element.h"
#include "platform/ui/text.h"

class TextPlacementFitter : public platform::ui::Text {
public:
    platform::Vector2 m_PlacementSetting{0.5f, 0.5f};  // the fixed point of the initial box
    platform::Handle<platform::ui::UiElement> baseRT;  // own element
    platform::Vector2 oriPos;                          // anchored position at creation
    platform::Vector2 oriSize;                         // rectangle size at creation

    static void Describe(platform::reflect::ClassBuilder<TextPlacementFitter>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
};

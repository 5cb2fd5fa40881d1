#pragma once
// SizeFitTTF: a one-line label kept inside a width by shrinking. Its rectangle takes the text's preferred
// width, and the whole element is scaled down uniformly when that is wider than MaxWidth, never up past
// MaxScale.

#include <string>

#include "platform/ui/text.h"

class SizeFitTTF : public platform::ui::Text {
public:
    float MaxScale = 1;
    // The allowed width in the parent's units; a negative value becomes the element's width at the first
    // fit.
    float MaxWidth = -1;

    // Shows the text, then fits.
    void SetText(std::string value) override;

    static void Describe(platform::reflect::ClassBuilder<SizeFitTTF>& c);

protected:
    void OnStart() override;

private:
    void Fit();
};

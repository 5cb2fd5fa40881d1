#pragma once
// RectRatioFitter: at start, sizes its element to a design size centred in its parent and scales it
// evenly so that it covers the parent, overflowing on one axis.

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}
class RectRatioFitter : public platform::Component {
public:
    platform::Vector2 RawSize{1334, 750};  // the design size
    bool FixedPivot = true;                // also centre the pivot

    static void Describe(platform::reflect::ClassBuilder<RectRatioFitter>& c);

protected:
    // Nothing without an element or a parent element.
    void OnStart() override;
};

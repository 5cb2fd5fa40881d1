#pragma once
// ZoomScrollRect: the platform scroll view, except that begin-drag and drag are dropped while two or
// more fingers touch, so a pinch does not also scroll.

#include "platform/ui/scroll_view.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class ZoomScrollRect : public platform::ui::ScrollView {
public:
    void OnBeginDrag(platform::ui::PointerData& data) override;
    void OnDrag(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<ZoomScrollRect>& c);
};

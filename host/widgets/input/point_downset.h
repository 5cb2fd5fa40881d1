#pragma once
// PointDownset: offsets its element's children while the pointer is down on (or over) the element.
//
// The children's local positions are recorded when the component is created. Down and enter move each
// recorded child to its recorded position + Downset; up and exit put them back. A non-zero forcedSet
// pins them at that offset whatever the pointer does. Children without an element are left alone.

#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/ui/event_system.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class PointDownset : public platform::Component,
                     public platform::ui::PointerDownHandler,
                     public platform::ui::PointerUpHandler,
                     public platform::ui::PointerEnterHandler,
                     public platform::ui::PointerExitHandler {
public:
    std::vector<platform::Vector3> list_pos;  // the children's rest positions, in child order
    platform::Vector3 forcedSet;              // when not zero, the offset at all times
    platform::Vector3 Downset;                // the offset while pressed or hovered

    // Sets forcedSet and places the children as for a pointer that is down (or not).
    void SetForcedSet(platform::Vector3 vSet, bool down);

    void OnPointerDown(platform::ui::PointerData& data) override;
    void OnPointerUp(platform::ui::PointerData& data) override;
    void OnPointerEnter(platform::ui::PointerData& data) override;
    void OnPointerExit(platform::ui::PointerData& data) override;

    static void Describe(platform::reflect::ClassBuilder<PointDownset>& c);

protected:
    void OnCreate() override;

private:
    void DownPos(bool down);
};

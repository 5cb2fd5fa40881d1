#pragma once
// ValChangedWrapScroll: a standard scroll view that calls one of three Lua functions, by the zone (left,
// middle, right) its normalized position is in, on every value change. Main thread only; destruction
// releases the three functions.

#include "platform/lua/reference.h"
#include "platform/math/math.h"
#include "platform/ui/scroll_view.h"

class ValChangedWrapScroll : public platform::ui::ScrollView {
public:
    platform::Vector2 valChanged;  // the last normalized position received
    float LeftThreshold = 0.3f;    // below it: the left zone
    float RightThreshold = 0.7f;   // at or above it: the right zone
    int lastIndex = -1;            // zone of the previous notification
    int curIndex = -1;             // -1 left, 0 middle, 1 right
    platform::lua::Function leftFunction;
    platform::lua::Function midFunction;
    platform::lua::Function rightFunction;

    platform::Vector2 ValChanged() const { return valChanged; }
    // Stores the position and its zone without calling anything.
    void SetValChanged(platform::Vector2 value);
    // Thresholds outside 0 ... 1 are ignored.
    void SetLeftThreshold(float num);
    void SetRightThreshold(float num);
    // Replaces (and releases) the function of a zone.
    void SetLeftFunction(platform::lua::Function f);
    void SetMidFunction(platform::lua::Function f);
    void SetRightFunction(platform::lua::Function f);

    static void Describe(platform::reflect::ClassBuilder<ValChangedWrapScroll>& c);

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    // The position's zone, from the axis the view scrolls along.
    int ZoneOf(platform::Vector2 position) const;
    void OnValueChanged(platform::Vector2 position);
};

#pragma once
// AlphaBtnImage: an image whose hits a Lua function decides, from the sprite pixel under the pointer.
//
// A screen point hits only when a check function is set, the point lies in the image's rectangle, and the
// function, called with the pixel's column and row in the sprite (counted from its lower-left corner, as
// two integers), answers true. Its alpha data is kept for scripts; the hit test does not read it.

#include <map>
#include <vector>

#include "platform/lua/reference.h"
#include "platform/ui/image.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

class AlphaBtnImage : public platform::ui::Image {
public:
    static constexpr std::string_view kAlphaDataFailure = "SetAlphaData went wrong:";

    std::map<int, std::vector<int>> CFGAlpha;
    platform::lua::Function checkFunc;

    // Replaces the alpha data with the entries of `t` whose values are lists of even length, keyed by the
    // entry's key as an integer, each element an integer (numbers round to the nearest; strings must
    // spell an integer). Other values are skipped. A key or element that is no integer, or a key given
    // twice (1 and "1"), stops the filling there and prints "SetAlphaData went wrong:" and the reason. A
    // missing table does nothing.
    void SetAlphaData(platform::lua::Table t);
    // The function that decides hits from now on; none means nothing hits.
    void SetCheckFunc(platform::lua::Function func);

    bool IsRaycastLocationValid(platform::Vector2 screen, const platform::ui::Camera* camera) const override;

    static void Describe(platform::reflect::ClassBuilder<AlphaBtnImage>& c);

protected:
    void OnDestroy() override;
};

#pragma once
// MixText: a text with inline boxes for objects the script gives.
//
// A tag of two numbers with one character between them in angle brackets ("<1.5>") reserves an inline box
// of the font size's height and that width ratio (only a point between the numbers gives a valid ratio;
// otherwise the tag shows as text). In the first layout after a new text, the objects of itemList are
// moved onto the box centres, in order; later layouts leave them where they are.

#include <set>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/scene_object.h"
#include "platform/math/math.h"
#include "platform/ui/text.h"

class MixText : public platform::ui::Text {
public:
    // The objects to place, in tag order; an empty entry, or one beyond the boxes, is left alone.
    std::vector<platform::Handle<platform::SceneObject>> itemList;

    // The text as last set, with its tags.
    std::string GetText() const override { return oriStr; }
    // Shows GenerateText(value); the items move at the next layout.
    void SetText(std::string value) override;
    // The displayed form of `inputString`: each item tag replaced by PlaceHolder.
    std::string GenerateText(const std::string& inputString);
    // The replacement of one item tag ("<1.5>"): "<quad size=S width=1.5>" with S the font size; any other
    // text comes back unchanged.
    std::string PlaceHolder(const std::string& tag);

    // --- the current text, for inspection
    // Indices of its inline boxes among the quads of its layout.
    const std::set<int>& PlaceholderIndices() const { return pHIdxSet; }
    // The points found by the last layout with quads, in local units: each box's centre, lowered by 0.18 of
    // the font size unless the text was snapped to the pixel grid.
    const std::vector<platform::Vector3>& PlaceholderPoints() const { return posList; }

    static void Describe(platform::reflect::ClassBuilder<MixText>& c);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnPopulateMesh(platform::ui::MeshBuilder& builder) override;

private:
    std::set<int> pHIdxSet;
    std::vector<platform::Vector3> posList;
    bool needUpdate = false;
    std::string oriStr;
};

#pragma once
// GraphicOutline: gives the graphic on its object an outline material when it is created: the shader
// "UI/ui_outline_etc1" for Raw, "UI/ui_outline_bottom_etc1" for Out.

#include "platform/core/component.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

enum class GraphicOutlineType { Raw = 0, Out = 1 };

class GraphicOutline : public platform::Component {
public:
    static constexpr const char* kRawShader = "UI/ui_outline_etc1";
    static constexpr const char* kOutShader = "UI/ui_outline_bottom_etc1";

    GraphicOutlineType otype = GraphicOutlineType::Raw;

    static void Describe(platform::reflect::ClassBuilder<GraphicOutline>& c);

protected:
    void OnCreate() override;
};

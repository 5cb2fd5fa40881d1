#pragma once
// CornerLine: connecting lines drawn as one mesh of straight strips whose ends are cut square or meet the
// neighbouring strip at a corner. Lua adds segments with AddLine; each adds four join vertices (two per
// end), and when the graphic rebuilds, its own mesh is replaced by two triangles per segment. While it has
// no segment (or is inactive or disabled) the graphic keeps its own mesh.
//
// Every vertex carries, for the line's shader (the element's material):
//   colour   LineColor
//   uv0      (1, 0, 0, 0)
//   uv1      (a, b, c, 0): the segment's centre line a*x + b*y + c = 0, in local units
//   uv2      (c, w, 0, 0) with w = half of LineWidth + 2, times sqrt(a^2 + b^2): a point lies within the
//            strip where |a*x + b*y + c| <= w
//   uv3      zero;  normal zero
//   tangent  (0, 0, camPos.x, camPos.y): the element's screen offset from the screen centre
// A line's coefficients have a = 1 unless it is horizontal, then (0, 1, -y).

#include <vector>

#include "platform/math/math.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

// How a segment end is finished.
enum class E_JOIN_TYPE { End_H = 0, End_V = 1, Join = 2 };

class CornerLine : public platform::ui::MeshModifier {
public:
    struct JoinVerts {
        platform::Vector3 pos;
        float width = 0;
    };

    // AddLine's last argument: 0 drops the earlier segments first, 9999 rebuilds the mesh afterwards (so a
    // series of calls ends with 9999); anything else just appends.
    static constexpr int kClearFirst = 0;
    static constexpr int kRebuild = 9999;

    platform::Handle<platform::ui::Camera> UICam;  // shows the UI; needed for the screen offset
    platform::Color LineColor = platform::Color::Black();
    float LineWidth = 4;                   // the join vertices are placed for LineWidth + 2
    std::vector<JoinVerts> listLinkVerts;  // four per segment: two at each end
    // Shared by every instance; the UI is built on the main thread only.
    static inline std::vector<platform::ui::UiVertex> s_VertexList;
    // The element's screen position relative to the screen centre (x, y) and its depth (z).
    platform::Vector3 camPos;

    // Adds the segment _point1 -> _point2 (local units; ends given right-to-left or top-to-bottom are
    // exchanged with all their data). For each end: how it is finished, a point on the neighbouring line
    // (for Join), and the side and amount of the cut (-1 .. 1 per axis, 0 centred on the point).
    void AddLine(platform::Vector3 _point1, E_JOIN_TYPE _joinType1, platform::Vector3 _join1,
                 platform::Vector2 _corner1, platform::Vector3 _point2, E_JOIN_TYPE _joinType2,
                 platform::Vector3 _join2, platform::Vector2 _corner2, int _addFlag);
    // Recomputes camPos through UICam and rebuilds the mesh; nothing without UICam.
    void Refresh();
    void ModifyMesh(platform::ui::MeshBuilder& builder) override;

    // The line through two points as (a, b, c).
    static platform::Vector3 linePara(platform::Vector3 _point1, platform::Vector3 _point2);
    // Where two lines cross (z = 0); zero for parallel lines.
    static platform::Vector3 crossPoint(platform::Vector3 _l1, platform::Vector3 _l2);

    static void Describe(platform::reflect::ClassBuilder<CornerLine>& c);

protected:
    void OnStart() override;

private:
    // Appends the two join vertices of one end.
    void AddJoinVert(platform::Vector3 _point, platform::Vector3 _join, platform::Vector2 _corner,
                     E_JOIN_TYPE _jtype, float _width, platform::Vector3 _para);
    static platform::ui::UiVertex newVertex(platform::Vector3 _pos, platform::Vector3 camPos,
                                            platform::Vector3 _linePara, float _width,
                                            platform::Color _color);
};

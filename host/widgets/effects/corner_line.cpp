/*
 * Turns line segments into a triangle mesh for a shader. AddLine orders the ends, derives the line
 * equation and calls AddJoinVert for each end, which leaves four entries per segment in
 * listLinkVerts. ModifyMesh later walks that list in fours and emits six vertices for each
 * segment. camPos is baked into those vertices, so Refresh has to run again when the element's
 * place on the screen changes.
 */
#include "host/widgets/effects/corner_line.h"

#include <cmath>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "platform/ui/element.h"

using platform::Vector2;
using platform::Vector3;
using platform::ui::UiVertex;

namespace {
constexpr float kTiny = platform::kSmallestPositiveFloat;
constexpr float kLinePadding = 2;  // the strip is placed this much wider than the line the shader draws

Vector3 Mean(Vector3 a, Vector3 b) {
    return (a + b) * 0.5f;
}
}  // namespace

Vector3 CornerLine::linePara(Vector3 _point1, Vector3 _point2) {
    const Vector3 &p1 = _point1, &p2 = _point2;
    // A level line cannot be scaled to a = 1, as dy would be a zero divisor. Two equal points also
    // land here and count as horizontal.
    if (std::fabs(p1.y - p2.y) < kTiny) return {0, 1, -p2.y};
    const float dy = p1.y - p2.y;
    // For (1, 0) and (5, 2), dy is -2 and the result is (1, -2, -1); the second point checks out
    // as 5 - 4 - 1 = 0.
    return {1, (p2.x - p1.x) / dy, p1.y * (p1.x - p2.x) / dy - p1.x};
}

Vector3 CornerLine::crossPoint(Vector3 _l1, Vector3 _l2) {
    // Cramer's rule: x = 2, given as (1, 0, -2), and y = 3, given as (0, 1, -3), have d = 1 and
    // cross at (2, 3).
    const float d = _l1.x * _l2.y - _l1.y * _l2.x;
    if (std::fabs(d) < kTiny) return {0, 0, 0};
    return {(_l1.y * _l2.z - _l1.z * _l2.y) / d, (_l1.z * _l2.x - _l1.x * _l2.z) / d, 0};
}

void CornerLine::AddLine(Vector3 _point1, E_JOIN_TYPE _joinType1, Vector3 _join1, Vector2 _corner1,
                         Vector3 _point2, E_JOIN_TYPE _joinType2, Vector3 _join2, Vector2 _corner2,
                         int _addFlag) {
    if (_addFlag == kClearFirst) listLinkVerts.clear();
    // The lower-left end always comes first.
    if (_point1.x > _point2.x || _point1.y > _point2.y) {
        std::swap(_point1, _point2);
        std::swap(_joinType1, _joinType2);
        std::swap(_join1, _join2);
        std::swap(_corner1, _corner2);
    }
    const Vector3 para = linePara(_point1, _point2);
    const float w = LineWidth + kLinePadding;
    AddJoinVert(_point1, _join1, _corner1, _joinType1, w, para);
    AddJoinVert(_point2, _join2, _corner2, _joinType2, w, para);
    // Other flags leave the graphic's mesh as it is until something else marks it dirty.
    if (_addFlag == kRebuild)
        if (platform::ui::Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void CornerLine::AddJoinVert(Vector3 _point, Vector3 _join, Vector2 _corner, E_JOIN_TYPE _jtype, float _width,
                             Vector3 _para) {
    const Vector3 P = _point;
    const Vector2 C = _corner;
    const float w = _width;
    // Length of the normal (a, b), which converts a distance across the line into the units of its
    // equation.
    const float length = std::sqrt(_para.x * _para.x + _para.y * _para.y);
    Vector3 a, b;
    switch (_jtype) {
        case E_JOIN_TYPE::End_H: {
            // With a = 1, a strip of width w spans length * w along x: about 8.5 for a 45-degree
            // line and w = 6. C.x = 0 puts a and b 4.24 to either side of P; C.x = 1 puts b on P
            // and a the full span to its left.
            const float s = length * w;
            a = P + Vector3(-1, 0, 0) * ((C.x + 1) * 0.5f * s);
            b = P + Vector3(-1, 0, 0) * ((C.x - 1) * 0.5f * s);
            break;
        }
        case E_JOIN_TYPE::End_V: {
            // The same span measured along y. The divisor is 0 for a vertical line, so this end
            // type needs a line that is not vertical.
            const float s = length * w / std::fabs(_para.y);
            a = P + Vector3(0, -1, 0) * ((C.y + 1) * 0.5f * s);
            b = P + Vector3(0, -1, 0) * ((C.y - 1) * 0.5f * s);
            break;
        }
        case E_JOIN_TYPE::Join: {
            // The edge of the strip on the cut's side, met with the neighbouring line.
            const bool steep = _para.x > 0.5f;
            const float k = steep ? C.x : C.y;
            // Adding k * w to c shifts the line parallel to itself: y = 3, or (0, 1, -3), becomes
            // y = -3 for k = 1 and w = 6.
            const Vector3 x = crossPoint(linePara(P, _join), Vector3(_para.x, _para.y, _para.z + k * w));
            a = steep ? Vector3(x.x, x.y - 2 * C.y, 0) : Vector3(x.x - 2 * C.x, x.y, 0);
            b = P;
            break;
        }
        default:
            break;
    }
    const float width = length * 0.5f * w;
    listLinkVerts.push_back({a, width});
    listLinkVerts.push_back({b, width});
}

void CornerLine::Refresh() {
    platform::ui::Camera* cam = UICam.Get();
    if (!cam) return;
    const auto* element = Owner()->GetComponent<platform::ui::UiElement>();
    const Vector3 s = cam->WorldToScreenPoint(element ? element->WorldPosition() : Vector3());
    // Moves the origin from the screen's corner to its centre: x = 1000 on a camera 1920 pixels
    // wide becomes 40.
    camPos = {s.x - float(cam->PixelWidth()) * 0.5f, s.y - float(cam->PixelHeight()) * 0.5f, s.z};
    if (platform::ui::Graphic* g = GetGraphic()) g->SetVerticesDirty();
}

void CornerLine::OnStart() {
    using platform::ui::ShaderChannels;
    const platform::ui::Graphic* graphic = GetGraphic();
    // newVertex fills these channels, so the canvas must carry them; combining with the present
    // value keeps what other components asked for.
    if (platform::ui::Canvas* canvas = graphic ? graphic->GetCanvas() : nullptr)
        canvas->additionalShaderChannels = canvas->additionalShaderChannels | ShaderChannels::TexCoord1 |
                                           ShaderChannels::TexCoord2 | ShaderChannels::TexCoord3 |
                                           ShaderChannels::Tangent | ShaderChannels::Normal;
    Refresh();
}

void CornerLine::ModifyMesh(platform::ui::MeshBuilder& builder) {
    if (!IsActiveAndEnabled() || listLinkVerts.size() < 4) return;
    s_VertexList.clear();
    for (std::size_t k = 0; k + 4 <= listLinkVerts.size(); k += 4) {
        JoinVerts* j = &listLinkVerts[k];
        // Taken from the midpoints of both ends, because cuts and joins can shift the strip off
        // the line given to AddLine.
        const Vector3 centre = linePara(Mean(j[0].pos, j[1].pos), Mean(j[2].pos, j[3].pos));
        // At z = 0 this is the line equation, whose sign tells the side. A swap alters the stored
        // list, so later rebuilds find the pair in order.
        auto side = [&centre](Vector3 p) { return centre.x * p.x + centre.y * p.y + centre.z * (p.z + 1); };
        // J0 and J2 must lie on the same side of the centre line, or the strip would be twisted.
        if (side(j[0].pos) * side(j[2].pos) < 0) std::swap(j[2], j[3]);
        // AddLine gives both ends the same width, so the first entry stands for the segment.
        const float width = j[0].width;
        // Triangles 0-1-2 and 2-3-1 share the edge between 1 and 2.
        for (int index : {0, 1, 2, 2, 3, 1})
            s_VertexList.push_back(newVertex(j[index].pos, camPos, centre, width, LineColor));
    }
    builder.Clear();
    builder.AddTriangleList(s_VertexList);
}

UiVertex CornerLine::newVertex(Vector3 _pos, Vector3 camPos, Vector3 _linePara, float _width,
                               platform::Color _color) {
    // The shader reads this layout by position, so a change here needs a matching one there.
    UiVertex v;
    v.position = _pos;
    v.normal = {0, 0, 0};
    v.tangent = {0, 0, camPos.x, camPos.y};
    v.color = platform::Color32(_color);
    v.uv0 = {1, 0, 0, 0};
    v.uv1 = {_linePara.x, _linePara.y, _linePara.z, 0};
    v.uv2 = {_linePara.z, _width, 0, 0};
    v.uv3 = {0, 0, 0, 0};
    return v;
}

void CornerLine::Describe(platform::reflect::ClassBuilder<CornerLine>& c) {
    c.Name("CornerLine")
        .Base<platform::ui::MeshModifier>()
        .Enum<E_JOIN_TYPE>(
            "E_JOIN_TYPE",
            {{"End_H", E_JOIN_TYPE::End_H}, {"End_V", E_JOIN_TYPE::End_V}, {"Join", E_JOIN_TYPE::Join}})
        .Field("UICam", &CornerLine::UICam)
        .Field("LineColor", &CornerLine::LineColor)
        .Field("LineWidth", &CornerLine::LineWidth)
        .Method("AddLine", &CornerLine::AddLine)
        .Method("Refresh", &CornerLine::Refresh);
}

#pragma once
// The UI vertex and the mesh builder that graphics fill and mesh modifiers rewrite.

#include <cstdint>
#include <vector>

#include "platform/math/math.h"

namespace platform::ui {

struct UiVertex {
    Vector3 position;
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
    Color32 color{255, 255, 255, 255};
    Vector4 uv0, uv1, uv2, uv3;
};

// An indexed triangle mesh under construction. Indices refer to vertices added to this builder.
class MeshBuilder {
public:
    // Drops every vertex and triangle.
    void Clear();
    int VertexCount() const { return int(vertices_.size()); }
    int IndexCount() const { return int(indices_.size()); }

    void AddVertex(const UiVertex& v) { vertices_.push_back(v); }
    // Adds a triangle over existing vertices; ignored (with an error line) when an index is out of range.
    void AddTriangle(int a, int b, int c);
    // Adds four vertices (top-left, top-right, bottom-right, bottom-left) and the triangles (0, 1, 2) and
    // (2, 3, 0) over them.
    void AddQuad(const UiVertex (&corners)[4]);
    // Appends a triangle list: every three vertices become one triangle. A trailing incomplete triangle
    // is dropped.
    void AddTriangleList(const std::vector<UiVertex>& triangles);
    // Replaces the contents of `out` with the mesh as a triangle list (three vertices per triangle, in
    // index order).
    void ReadTriangleList(std::vector<UiVertex>& out) const;

    const std::vector<UiVertex>& Vertices() const { return vertices_; }
    const std::vector<int>& Indices() const { return indices_; }
    // Vertex access by index; out-of-range indices are ignored on write and read as a default vertex.
    UiVertex Vertex(int index) const;
    void SetVertex(int index, const UiVertex& v);

private:
    std::vector<UiVertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace platform::ui

/*
 * Stores a triangle mesh as a vertex list and an index list with three entries per triangle. The
 * adding methods let in only indices that lie inside the vertex list, which is why
 * ReadTriangleList can look vertices up without a check.
 */
#include "platform/ui/mesh.h"

#include "platform/core/log.h"

namespace platform::ui {

void MeshBuilder::Clear() {
    vertices_.clear();
    indices_.clear();
}

void MeshBuilder::AddTriangle(int a, int b, int c) {
    const int n = VertexCount();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
        LogError("MeshBuilder: triangle index out of range");
        return;
    }
    indices_.insert(indices_.end(), {a, b, c});
}

void MeshBuilder::AddQuad(const UiVertex (&corners)[4]) {
    const int first = VertexCount();
    vertices_.insert(vertices_.end(), std::begin(corners), std::end(corners));
    // Offsets by the vertex count taken before the insert, so the quad refers to its own four
    // corners.
    indices_.insert(indices_.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
}

void MeshBuilder::AddTriangleList(const std::vector<UiVertex>& triangles) {
    // Rounds down to a multiple of three: 7 vertices give 7 - 1 = 6, two triangles.
    const std::size_t whole = triangles.size() - triangles.size() % 3;
    int next = VertexCount();
    vertices_.insert(vertices_.end(), triangles.begin(), triangles.begin() + std::ptrdiff_t(whole));
    indices_.reserve(indices_.size() + whole);
    for (std::size_t i = 0; i < whole; ++i) indices_.push_back(next++);
}

void MeshBuilder::ReadTriangleList(std::vector<UiVertex>& out) const {
    out.resize(indices_.size());
    for (std::size_t i = 0; i < indices_.size(); ++i) out[i] = vertices_[std::size_t(indices_[i])];
}

UiVertex MeshBuilder::Vertex(int index) const {
    return index >= 0 && index < VertexCount() ? vertices_[std::size_t(index)] : UiVertex{};
}

void MeshBuilder::SetVertex(int index, const UiVertex& v) {
    if (index >= 0 && index < VertexCount()) vertices_[std::size_t(index)] = v;
}

}  // namespace platform::ui

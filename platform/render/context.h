#pragma once
// Private to platform/render: where GL calls go. A context is current on the main thread from creation
// to destruction; the renderer draws into its own framebuffer and hands each finished frame over.

#include <memory>
#include <string>

#include "platform/render/gl.h"

namespace platform::render {

class Context {
public:
    virtual ~Context() = default;
    // Shows the finished frame (colour attachment of `framebuffer`, width x height) and takes in the
    // window's events. Headless contexts show nothing.
    virtual void Present(GLuint framebuffer, int width, int height) = 0;
    virtual bool HasWindow() const = 0;
};

// A context, or the one line that says why none could be made.
struct ContextResult {
    std::unique_ptr<Context> context;
    std::string error;
};

// OpenGL ES 3.0 on EGL's surfaceless platform, with no default framebuffer.
ContextResult CreateHeadlessContext();
// An SDL2 window of the given title for a screen of width x height pixels (scaled down to fit the
// desktop), with an OpenGL ES 3.0 context through EGL.
ContextResult CreateWindowContext(const std::string& title, int width, int height);

}  // namespace platform::render

#pragma once
// Draws the UI scene with OpenGL ES 3.0: headless into an offscreen framebuffer on EGL's surfaceless
// platform (Mesa's software driver on machines without a GPU), or into a desktop window through SDL2.
// Either way a frame is drawn at the application's screen size; a window shows it scaled to fit.
//
// What a frame draws, in order: the canvases seen through cameras, camera by camera in increasing depth,
// then the overlay canvases (a camera or world canvas without a camera counts as overlay). Within one of
// those the canvases' sort groups (a root canvas, or a nested canvas that overrides sorting) come in
// increasing sorting order, ties in hierarchy order, and inside a group every enabled graphic on an active
// object in hierarchy order. A graphic draws the mesh of its last rebuild in world space, its vertex alpha
// multiplied by its canvas groups' alpha; texture coordinates uv1 to uv3, normal and tangent reach the
// shader only when its root canvas enables those channels (zero otherwise). Blending is straight alpha.
// Once a camera's canvases are drawn, the enabled image effects on the camera's object take their turns
// (platform/ui/image_effect.h): a pass through a material draws the image so far over the whole screen
// as that material's "_MainTex", without blending or stencil.
//
// Render state comes from the graphic's material: the stencil test from "_Stencil" (reference, default
// 0), "_StencilComp" (1 never ... 3 equal ... 8 always, the default), "_StencilOp" (pass) and
// "_StencilOpFail" (0 keep, the default; 1 zero; 2 replace; 3/4 saturating increment/decrement; 5 invert;
// 6/7 wrapping increment/decrement), "_StencilReadMask" and "_StencilWriteMask" (default 255), and the
// colour writes from "_ColorMask" (bits 8 red, 4 green, 2 blue, 1 alpha; default 15). The stencil buffer
// has 8 bits and is cleared before each camera and before the overlay.
//
// Batching (unless turned off): graphics with the same material, texture and camera are drawn with one
// draw call when they follow each other, and a graphic also joins an earlier such call when nothing drawn
// since covers its world rectangle; each pixel then sees the same draws in the same order, so the picture
// and the stencil are those of one call per graphic.
//
// Programs: a material's shader draws with, in order, the program text its asset carries (Shader::Source),
// the program registered under its name (RegisterShaderProgram), or "UI/Default" (with one warning line per
// shader name). A text that does not compile is an error line, once, and falls through the same way.
//
// A program text holds both stages of a GLSL ES 3.00 program. It is compiled once after "#version 300 es"
// and "#define VERTEX", once after "#version 300 es" and "#define FRAGMENT", so it carries neither itself.
// The vertex stage reads the attributes a_position (vec3, world space), a_normal (vec3), a_tangent (vec4),
// a_color (vec4, 0 to 1) and a_uv0 to a_uv3 (vec4), and the uniform u_mvp (mat4, world to clip space).
// Every other uniform takes the material property of its name: float and int uniforms the float or int
// property, vec2 to vec4 the vector or colour property, vec4 arrays the vector array, sampler2D the
// texture. "_MainTex" is the graphic's own texture (sprite page, font atlas or raw texture), else the
// material's "_MainTex". An unset property reads as its shader declares it (ShaderProperty), else as zero;
// an unset texture samples the declared fill (opaque white, opaque black or clear), else opaque white.
//
// One renderer per process at a time, on the main thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/frame_renderer.h"
#include "platform/core/object.h"

namespace platform::reflect {
template <class T>
class ClassBuilder;
}

namespace platform::render {

// An 8-bit RGBA picture, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Writes the image as a PNG file (opaque pixels as RGB, else RGBA). False, with an error line, when it
// cannot be written or the image is empty or inconsistent.
bool WritePng(const std::filesystem::path& file, const Image& image);
// Reads a PNG file into RGBA; nothing when the file is missing or no PNG.
std::optional<Image> ReadPng(const std::filesystem::path& file);

// How a picture differs from a reference, pixel by pixel.
struct ImageDifference {
    long differing = 0;  // pixels with a channel that differs by more than the tolerance
    int worst = 0;       // the largest channel difference (255 for a pixel the reference does not cover)
    Image diff;          // at the picture's size: differing pixels red, the others the picture at a quarter
};
// Compares `actual` (a whole picture: width * height * 4 bytes) with `expected` over the size of `actual`;
// a pixel outside `expected` differs. A channel difference of at most `channelTolerance` does not count.
ImageDifference CompareImages(const Image& actual, const Image& expected, int channelTolerance);

// What the last frame cost.
struct FrameStats {
    int drawCalls = 0;
    int graphics = 0;  // graphics drawn
    int vertices = 0;
};

struct RendererOptions {
    bool window = false;  // a desktop window (SDL2) instead of the headless framebuffer
    std::string title = "Corvix";
    bool batching = true;
};

class Renderer;

// A renderer, or the one line that says why none could be made.
struct CreateResult {
    std::unique_ptr<Renderer> renderer;
    std::string error;
};

class Renderer final : public IFrameRenderer {
public:
    // Makes the GL context (and, when asked, the window, sized from the screen and scaled to fit the
    // desktop). Fails, making nothing, when a renderer already exists, when EGL or OpenGL ES 3.0 is not
    // to be had, or (window) when there is no display.
    static CreateResult Create(const RendererOptions& options = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer that exists now; nullptr when none.
    static Renderer* Current();

    // Draws the scene at the screen size, writes the snapshots asked for, and with a window shows the
    // frame and feeds the window's events into the input layer (mouse as pointer events, typed text and
    // Backspace/Return for text fields, closing as a quit request); they take effect at the next sample.
    void RenderFrame() override;
    // The pixels of the last frame drawn; empty before the first.
    Image ReadFrame() const;
    // Writes the frame being built (or, outside a frame, the next one) to `file` as PNG once it is drawn;
    // a write that fails is an error line.
    void RequestSnapshot(std::filesystem::path file);
    const FrameStats& LastFrameStats() const;
    void SetBatching(bool on);
    bool HasWindow() const;

    struct Impl;

private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Makes `source` (a program text, see above) the program of the shader name `shaderName`, for every
// renderer from its next frame on; a later call for the same name replaces it. Built in: "UI/Default"
// (texture times vertex colour, honouring "_UseUIAlphaClip") and "UI/Default Font" (vertex colour, alpha
// times the texture's alpha).
void RegisterShaderProgram(std::string shaderName, std::string source);
// Compiles and links a program text in a context of its own. The compiler's message on failure (also when
// no OpenGL ES context can be made); nothing when it builds.
std::optional<std::string> CheckShaderProgram(std::string_view source);

// Scripts' handle on the renderer: Render.Screenshot.Capture(name).
class Screenshot final : public Object {
public:
    Screenshot() = delete;
    // Writes the current frame, once drawn, to "<persistent data>/snapshots/<name>" (".png" added when
    // missing). False, writing nothing, when no renderer runs or the name is not a safe relative path.
    static bool Capture(std::string name);

    static void Describe(reflect::ClassBuilder<Screenshot>& c);
};

// Registers the classes scripts see; calling it again does nothing.
void RegisterClasses();

}  // namespace platform::render

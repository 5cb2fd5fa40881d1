/*
 * Makes an OpenGL ES 3.0 context that has no window and no surface. The EGL display is found and
 * initialised once by a function-local static, and every context opened here shares it. The
 * factory constructs an object, opens it, and hands back either the context, already current on
 * the calling thread, or one line of error text. A context must be destroyed before the process
 * lets go of the display, which nothing here terminates.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/render/context.h"

namespace platform::render {
namespace {

// eglGetError also resets the stored code, so this has to run straight after the failing call,
// before any other EGL call.
std::string EglError(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

// Compares whole words, so a name that is merely the start of a longer extension name does not
// match. A null list, which eglQueryString returns on failure, counts as empty.
bool HasExtension(const char* list, std::string_view name) {
    for (std::string_view rest = list ? list : ""; !rest.empty();) {
        const auto space = rest.find(' ');
        if (rest.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

// The surfaceless display, initialised on first use and kept for the process: EGL displays are
// process-wide anyway, and ending the last one unloads the driver, which every later renderer would then
// load again.
struct SurfacelessDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

const SurfacelessDisplay& Display() {
    // The lambda runs once per process, so a failure is kept too: later calls return the same
    // error without trying again.
    static const SurfacelessDisplay shared = [] {
        SurfacelessDisplay d;
        if (!HasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
            d.error = "EGL offers no surfaceless platform (Mesa's EGL driver, Debian package libegl-mesa0)";
            return d;
        }
        const auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) {
            d.error = "EGL has no eglGetPlatformDisplayEXT";
            return d;
        }
        EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            d.error = EglError("no surfaceless EGL display");
        } else if (!eglInitialize(display, nullptr, nullptr)) {
            d.error = EglError("cannot initialise EGL");
        } else {
            // Stored only after eglInitialize succeeds, so a display other than EGL_NO_DISPLAY is
            // ready for use.
            d.display = display;
        }
        return d;
    }();
    return shared;
}

class HeadlessContext final : public Context {
public:
    ~HeadlessContext() override {
        if (context_ == EGL_NO_CONTEXT) return;
        // A context that is still current is only marked for deletion by eglDestroyContext, so it
        // is released first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }

    std::string Open() {
        if (Display().display == EGL_NO_DISPLAY) return Display().error;
        display_ = Display().display;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return EglError("EGL offers no OpenGL ES");
        // The surface type mask defaults to EGL_WINDOW_BIT; 0 lifts that demand, since no surface
        // is ever made from the configuration.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count < 1)
            return EglError("EGL has no OpenGL ES 3 configuration");
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                            EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT) return EglError("cannot create an OpenGL ES 3.0 context");
        // With no surface bound there is no usable default framebuffer, so drawing must go to a
        // framebuffer object.
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return EglError("cannot make the OpenGL ES context current");
        return {};
    }

    // The frame is complete when the renderer returns, as a swap would make it.
    void Present(GLuint, int, int) override { glFinish(); }
    bool HasWindow() const override { return false; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

ContextResult CreateHeadlessContext() {
    auto context = std::make_unique<HeadlessContext>();
    // On failure the half-open object goes when this returns, and its destructor destroys a
    // context that was created but could not be made current.
    if (std::string error = context->Open(); !error.empty()) return {nullptr, std::move(error)};
    return {std::move(context), {}};
}

}  // namespace platform::render

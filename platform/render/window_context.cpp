/*
 * Provides the render context that shows frames in an SDL window and turns the window's events
 * into input. Open starts SDL video, then creates the window and its OpenGL ES context. Present
 * scales the finished framebuffer onto the window, swaps, and then handles waiting events, so
 * input arrives only as frames are presented. The sizes given to Present are kept to map mouse
 * positions from the window to the screen.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/core/application.h"
#include "platform/input/input.h"
#include "platform/render/context.h"

namespace platform::render {
namespace {

// Share of the desktop's usable area a window may take, so its frame and the desktop's panels fit.
constexpr float kDesktopShare = 0.9f;

// SDL numbers the middle button 2 and the right one 3, while input counts right as 1 and middle as
// 2. Handle ignores other buttons, marked by -1.
int MouseButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

class WindowContext final : public Context {
public:
    // Undoes Open in reverse order: the context needs its window, and the window needs the video
    // subsystem. Each step is tested, so this also cleans up after an Open that stopped halfway.
    ~WindowContext() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    // Returns an empty string on success and otherwise the reason for the failure.
    std::string Open(const std::string& title, int width, int height) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland))
            return "no display to open a window on (DISPLAY is not set); --snapshot draws without one";
        // The host handles SIGINT and SIGTERM itself; EGL gives the same OpenGL ES driver as headless runs.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        // The hints above are read while video starts, so they have to be set before this call.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return std::string("cannot open the display: ") + SDL_GetError();
        videoStarted_ = true;
        // Context attributes must be set before the window is created, since its pixel format is
        // chosen from them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

        // Shrinks the window to fit and does not enlarge it. A 1000 x 1800 screen on a usable area
        // of 1920 x 1000 gives min(1, 1.728, 0.5) = 0.5, a window of 500 x 900.
        float scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && width > 0 && height > 0)
            scale = std::min({1.0f, kDesktopShare * float(usable.w) / float(width),
                              kDesktopShare * float(usable.h) / float(height)});
        const int w = std::max(1, int(std::lround(float(width) * scale)));
        const int h = std::max(1, int(std::lround(float(height) * scale)));
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!window_) return std::string("cannot open a window: ") + SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
        // The host paces frames itself.
        SDL_GL_SetSwapInterval(0);
        // SDL may start with text input on; from here FollowKeyboard decides.
        SDL_StopTextInput();
        return {};
    }

    void Present(GLuint framebuffer, int width, int height) override {
        int dw = 0, dh = 0;
        // The size in pixels, which can differ from the window size on high-density displays.
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Stored before the events are handled, because ToScreen uses them.
        screenWidth_ = width;
        screenHeight_ = height;
        FollowKeyboard();
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
    }

    bool HasWindow() const override { return true; }

private:
    // Window coordinates (origin top-left) to screen pixels (origin bottom-left).
    Vector2 ToScreen(int x, int y) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w <= 0 || h <= 0) return {};
        // In a 500 x 900 window showing a 1000 x 1800 screen, (100, 200) maps to x = 200 and y =
        // (900 - 200) * 2 = 1400.
        return {float(x) * float(screenWidth_) / float(w), float(h - y) * float(screenHeight_) / float(h)};
    }

    // Text input runs while a text field shows the on-screen keyboard.
    void FollowKeyboard() {
        const bool wanted = Input::KeyboardVisible();
        // Acts on a change only, so SDL is not restarted each frame.
        if (wanted == bool(SDL_IsTextInputActive())) return;
        if (wanted) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                Application::RequestQuit();
                break;
            case SDL_MOUSEMOTION:
                InputInjector::MouseMove(ToScreen(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (const int button = MouseButtonIndex(e.button.button); button >= 0) {
                    // Moves the pointer first, so the press lands at the event's own position.
                    InputInjector::MouseMove(ToScreen(e.button.x, e.button.y));
                    InputInjector::MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
                }
                break;
            case SDL_MOUSEWHEEL:
                InputInjector::MouseScroll({float(e.wheel.x), float(e.wheel.y)});
                break;
            case SDL_TEXTINPUT:
                InputInjector::Type(e.text.text);
                break;
            case SDL_KEYDOWN:
                // SDL sends no text event for Backspace and Enter, so they are passed on as
                // characters while a field takes text.
                if (!SDL_IsTextInputActive()) break;
                if (e.key.keysym.sym == SDLK_BACKSPACE) InputInjector::Type("\b");
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                    InputInjector::Type("\n");
                break;
            default:
                break;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    // Set once video has started, so the destructor shuts down only what was opened.
    bool videoStarted_ = false;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
};

}  // namespace

ContextResult CreateWindowContext(const std::string& title, int width, int height) {
    auto context = std::make_unique<WindowContext>();
    // On failure the half-opened context is destroyed on return, which closes whatever Open had
    // created.
    if (std::string error = context->Open(title, width, height); !error.empty())
        return {nullptr, std::move(error)};
    return {std::move(context), {}};
}

}  // namespace platform::render

#pragma once
// A virtual X server (Xvfb) and an X client that sends real input events to a window on it, the way a
// person at the screen would. Kept apart from the tests because Xlib's macros clash with GoogleTest.

#include <memory>
#include <string>
#include <string_view>

namespace rendertest {

// Whether Xvfb is installed (Debian package xvfb).
bool HaveXvfb();

// Xvfb on a display it picks itself, stopped at destruction.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& Name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
};

// A connection to a display that drives one top-level window, found by its title.
class XClient {
public:
    XClient(const std::string& display, std::string_view title);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Whether the display is open and the window was found.
    bool Ready() const;
    // Moves the pointer to window pixel (x, y), counted from the top-left.
    void PointerTo(int x, int y);
    // Presses or releases the left button.
    void Button(bool down);
    // Turns the wheel by `steps` notches, away from the user when positive.
    void Wheel(int steps);
    // Presses and releases a key, named as X names its key symbols ("h", "BackSpace").
    void Key(const char* keysym);
    // Gives the window the keyboard, as a window manager would.
    void Focus();
    // Asks the window to close, as a window manager's close button does.
    void RequestClose();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rendertest

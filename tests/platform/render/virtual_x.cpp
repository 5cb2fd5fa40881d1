/*
 * Starts an Xvfb server as a child process and drives one window on it through a separate Xlib
 * connection. The server reports its display number through a pipe, and that becomes the name a
 * client connects with. The client looks its window up by title once, at construction, so the
 * window must already exist by then. Pointer, wheel and key input goes through the XTest
 * extension, while focus and close requests address the window directly. The input methods use the
 * connection unchecked, so call them only when Ready() is true.
 */
#include "tests/platform/render/virtual_x.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rendertest {
namespace {
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kStartTimeoutMs = 10000;
}  // namespace

bool HaveXvfb() {
    return access(kXvfb, X_OK) == 0;
}

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string writeEnd = std::to_string(fds[1]);
    const char* argv[] = {kXvfb,       "-displayfd", writeEnd.c_str(), "-screen", "0", "640x480x24",
                          "-nolisten", "tcp",        nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child inherits the write end under the same descriptor number that was passed as text;
    // it has no use for the read end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kXvfb, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that exits early leaves no writer, so read() returns
    // 0 and the loop below ends without waiting out the timeout.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return;
    }
    // Stored before the wait, so the destructor stops the child even if no display number arrives.
    pid_ = pid;
    // Xvfb writes its display number, then a line break, once it takes clients.
    std::string number;
    // The timeout applies to each byte, not to the whole number. Reading "12" and a line break
    // gives the name ":12".
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, kStartTimeoutMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waits for the server to exit and reaps it, so no zombie process remains.
    waitpid(pid_, nullptr, 0);
}

struct XClient::Impl {
    Display* display = nullptr;
    Window window = 0;

    // Depth-first search from w down, returning the first window whose name equals the title
    // exactly, or 0 if there is none.
    Window Find(Window w, std::string_view title) {
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name) {
            const bool found = title == name;
            XFree(name);
            if (found) return w;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) found = Find(children[i], title);
            if (children) XFree(children);
        }
        return found;
    }
};

XClient::XClient(const std::string& display, std::string_view title) : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(display.c_str());
    if (impl_->display) impl_->window = impl_->Find(DefaultRootWindow(impl_->display), title);
}

XClient::~XClient() {
    if (impl_->display) XCloseDisplay(impl_->display);
}

bool XClient::Ready() const {
    return impl_->display && impl_->window;
}

void XClient::PointerTo(int x, int y) {
    // XTest takes positions relative to the root window, so the window's own coordinates are
    // translated first.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(impl_->display, impl_->window, DefaultRootWindow(impl_->display), x, y, &rootX,
                          &rootY, &child);
    XTestFakeMotionEvent(impl_->display, -1, rootX, rootY, CurrentTime);
    XFlush(impl_->display);
}

void XClient::Button(bool down) {
    XTestFakeButtonEvent(impl_->display, 1, down ? True : False, CurrentTime);
    XFlush(impl_->display);
}

void XClient::Wheel(int steps) {
    // X reports the wheel as buttons 4 (up) and 5 (down).
    const unsigned button = steps > 0 ? 4 : 5;
    // One notch is a press and a release: -3 clicks button 5 three times, 0 sends nothing.
    for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) {
        XTestFakeButtonEvent(impl_->display, button, True, CurrentTime);
        XTestFakeButtonEvent(impl_->display, button, False, CurrentTime);
    }
    XFlush(impl_->display);
}

void XClient::Key(const char* keysym) {
    // A key code carries no modifiers, so "H" would press the same key as "h", without Shift.
    const KeyCode code = XKeysymToKeycode(impl_->display, XStringToKeysym(keysym));
    XTestFakeKeyEvent(impl_->display, code, True, CurrentTime);
    XTestFakeKeyEvent(impl_->display, code, False, CurrentTime);
    XFlush(impl_->display);
}

void XClient::Focus() {
    XSetInputFocus(impl_->display, impl_->window, RevertToParent, CurrentTime);
    XFlush(impl_->display);
}

void XClient::RequestClose() {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = impl_->window;
    close.xclient.message_type = XInternAtom(impl_->display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(impl_->display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(impl_->display, impl_->window, False, NoEventMask, &close);
    XFlush(impl_->display);
}

}  // namespace rendertest

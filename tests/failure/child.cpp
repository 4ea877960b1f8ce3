/*
 * Gives the failure tests what they need to drive a running program from outside and to judge how
 * it ended. The X helpers each open a connection of their own to the named display, walk the
 * window tree from the root by title, act, and close the connection again, so no X state is kept
 * between calls. The polling and line-reading helpers let a test wait until the child has reached
 * some point before it signals it. The expectations then compare exit status, output and WAV
 * sizes, and are meant for a child that has already been waited for.
 */
#include "failure/child.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/e2e.h"

namespace failure {

// Searching backwards from position 0 can match only at the start, so this is a prefix test. For
// "GLOUTO", "GLOUTO - paused" matches while "GLOUTO2" and "My GLOUTO" do not.
bool title_names(const std::string& shown, const std::string& title) {
    return shown == title || shown.rfind(title + " - ", 0) == 0;
}

namespace {

// The window with this WM_NAME under `window`, or 0. The game's window says more after its name
// at times (a message, the replay's time): "GLOUTO - ..." is the window "GLOUTO" too.
Window find_window(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        const bool match = title_names(name, title);
        // Xlib allocated the name, so it is freed before either way out.
        XFree(name);
        if (match) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    // Depth first, and the first match ends the loop, so a parent wins over its children.
    for (unsigned i = 0; i < count && found == 0; ++i)
        found = find_window(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

void collect_titles(Display* display, Window window, std::vector<std::string>& titles) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        titles.emplace_back(name);
        XFree(name);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) collect_titles(display, children[i], titles);
    if (children != nullptr) XFree(children);
}

} // namespace

bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right if the system time is changed. The condition is
    // tested before the deadline, so it runs at least once even with a limit of zero.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool close_window(const std::string& display_name, const std::string& title) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window window = find_window(display, DefaultRootWindow(display), title);
    if (window != 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes Xlib take the data as longs, which is why the atom goes into data.l.
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers to the client that created the window,
        // whatever events that client selected.
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

bool send_key(const std::string& display_name, const std::string& title, const std::string& key,
              bool down) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    // A window that goes away meanwhile is an error of the request, not of the test process.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window root = DefaultRootWindow(display);
    Window window = find_window(display, root, title);
    // Only a window on the screen can take the focus (asking for it sooner is an X error).
    XWindowAttributes attributes{};
    // A window that exists but is not viewable counts as not found, so the caller gets false and
    // can try again.
    if (window != 0 && (XGetWindowAttributes(display, window, &attributes) == 0 ||
                        attributes.map_state != IsViewable)) {
        window = 0;
    }
    const KeySym symbol = XStringToKeysym(key.c_str());
    // Code 0 stands for an unknown key name or a key the display's keyboard map lacks; nothing is
    // sent then.
    const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
    if (window != 0 && code != 0) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XEvent event{};
        event.xkey.type = down ? KeyPress : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = root;
        event.xkey.time = CurrentTime;
        event.xkey.x = event.xkey.y = 1;
        event.xkey.keycode = code;
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, down ? KeyPressMask : KeyReleaseMask, &event);
        // Waits until the server has handled the requests, so that their errors arrive while the
        // ignoring handler is installed.
        XSync(display, False);
    }
    XCloseDisplay(display);
    // The handler is global to the process, and closing the display can still report errors, so it
    // is put back last.
    XSetErrorHandler(previous);
    return window != 0 && code != 0;
}

std::vector<std::string> window_titles(const std::string& display_name) {
    std::vector<std::string> titles;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return titles;
    collect_titles(display, DefaultRootWindow(display), titles);
    XCloseDisplay(display);
    return titles;
}

std::vector<std::string> complete_lines(const std::string& path) {
    const std::string text = e2e::read_file(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last newline is left out, as the writer may be in the middle of it: "a\nb\nc"
    // gives "a" and "b". Empty lines are kept.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

namespace {

// Starts at the highest byte and shifts down to the lowest: 24 08 00 00 in hex gives 0x824, or
// 2084. The cast stops bytes of 0x80 and above from being sign-extended. The caller ensures that
// four bytes exist at `at`.
uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

} // namespace

std::string data(const std::string& name) {
    return std::string(GLOUTO_TEST_DATA) + "/" + name;
}

void expect_finalised_wav(const std::string& path, const std::string& what) {
    const std::string wav = e2e::read_file(path);
    // Ends this function early on a short file, which keeps the fixed offsets below within bounds.
    ASSERT_GE(wav.size(), 44u) << what;
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << what;
    // The RIFF size leaves out its own first 8 bytes and the data size the whole 44-byte header: a
    // file of 1044 bytes must say 1036 and 1000.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8) << what << ": RIFF size";
    EXPECT_EQ(wav.substr(36, 4), "data") << what;
    EXPECT_EQ(le32(wav, 40), wav.size() - 44) << what << ": data size";
}

void expect_normal_exit(const Child& child, const std::string& what) {
    EXPECT_EQ(child.status(), 0) << what;
    EXPECT_EQ(child.out(), farewell) << what;
    EXPECT_EQ(child.err().find("left playing"), std::string::npos) << what << ": " << child.err();
}

void expect_exit_with_snapshot_stopped(const Child& child, const std::string& snap,
                                       const std::string& what) {
    EXPECT_EQ(child.status(), 1) << what;
    EXPECT_EQ(child.out(), farewell) << what;
    // The whole of stderr is compared, so a sound card reported as left playing, or any other
    // extra line, fails here too.
    EXPECT_EQ(child.err(), "glouto: " + snap + ": not written: the run was asked to stop\n")
        << what;
}

} // namespace failure

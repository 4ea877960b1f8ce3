// The window on an X server of its own, with and without a window manager: where it opens and
// how big, fullscreen and back, the picture it shows, its icon, and the settings file it reads
// and writes back.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool...) would break gtest's own names: it comes after.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "failure/child.h"
#include "host/picture.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* title = "GLOUTO";
constexpr const char* openbox = "/usr/bin/openbox";

// A window manager on the display for as long as the object lives, once it has taken charge.
class WindowManager {
  public:
    explicit WindowManager(const std::string& display) {
        if (access(openbox, X_OK) != 0) return;
        manager_ = std::make_unique<test_process::Process>(
            openbox, std::vector<std::string>{"--sm-disable"},
            std::vector<std::string>{"DISPLAY=" + display});
        Display* d = XOpenDisplay(display.c_str());
        if (d == nullptr) return;
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        ready_ = failure::eventually(
            [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &after, &data);
                if (data != nullptr) XFree(data);
                return count == 1;
            },
            10s);
        XCloseDisplay(d);
    }
    ~WindowManager() {
        if (!manager_) return;
        manager_->signal(SIGTERM);
        manager_->wait(10s);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool ready() const { return ready_; }

  private:
    std::unique_ptr<test_process::Process> manager_;
    bool ready_ = false;
};

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    host::Frame frame; // what the window manager put around it
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h;
    }
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.w << " x " << g.h << " at " << g.x << "," << g.y;
}

// A client connection to the test's X server, and what it sees of the game's window.
class Screen {
  public:
    // A window that went away (the program ended or crashed) is a failure of the test's checks,
    // not an X error ending the test itself.
    explicit Screen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool find_window() {
        window_ = search(DefaultRootWindow(display_));
        return window_ != 0;
    }

    Geometry geometry() {
        Geometry g;
        XWindowAttributes a{};
        if (window_ == 0 || XGetWindowAttributes(display_, window_, &a) == 0) return g;
        Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &g.x, &g.y,
                              &child);
        g.w = a.width;
        g.h = a.height;
        const std::vector<long> extents = cardinals("_NET_FRAME_EXTENTS");
        if (extents.size() == 4)
            g.frame = {int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])};
        return g;
    }

    void key(const char* name) {
        for (bool down : {true, false}) press(name, down);
    }

    // A key going down, or up: held between the two.
    void press(const char* name, bool down) {
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.display = display_;
        e.xkey.window = window_;
        e.xkey.root = DefaultRootWindow(display_);
        e.xkey.keycode = XKeysymToKeycode(display_, XStringToKeysym(name));
        e.xkey.same_screen = True;
        XSendEvent(display_, window_, True, down ? KeyPressMask : KeyReleaseMask, &e);
        XFlush(display_);
    }

    // The window's pixels as 0xRRGGBB, row by row.
    std::vector<uint32_t> pixels(const Geometry& g) {
        std::vector<uint32_t> out;
        XImage* image =
            XGetImage(display_, window_, 0, 0, unsigned(g.w), unsigned(g.h), AllPlanes, ZPixmap);
        if (image == nullptr) return out;
        out.reserve(size_t(g.w) * g.h);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }

    // Asks for the window to take this size, as dragging its border does.
    void resize(int width, int height) {
        XResizeWindow(display_, window_, unsigned(width), unsigned(height));
        XFlush(display_);
    }

    // The window's icon as the desktop reads it: width, height, then ARGB pixels.
    std::vector<long> icon() { return cardinals("_NET_WM_ICON"); }

  private:
    Window search(Window w) {
        char* name = nullptr;
        if (XFetchName(display_, w, &name) != 0 && name != nullptr) {
            const bool match = failure::title_names(name, title);
            XFree(name);
            if (match) return w;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, w, &root, &parent, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) found = search(children[i]);
        if (children != nullptr) XFree(children);
        return found;
    }

    std::vector<long> cardinals(const char* property) {
        std::vector<long> out;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, XInternAtom(display_, property, False), 0,
                               1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            out.assign(values, values + count);
        }
        if (data != nullptr) XFree(data);
        return out;
    }

    Display* display_;
    Window window_ = 0;
};

// The snapshot of the run, as 0xRRGGBB.
std::vector<uint32_t> read_snap(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return out;
}

// Whether the window shows the whole snapshot in its letterboxed picture, black around it.
std::string picture_fault(const std::vector<uint32_t>& window, const Geometry& g,
                          const std::vector<uint32_t>& snap, const host::Scaling& scaling = {}) {
    if (window.size() != size_t(g.w) * g.h || snap.size() != 320u * 200u) return "no picture";
    const host::Rect r = host::picture_rect(g.w, g.h, scaling);
    if (r.x < 0 || r.y < 0 || r.x + r.w > g.w || r.y + r.h > g.h) return "the picture overflows";
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int wx = r.x + (2 * x + 1) * r.w / 640, wy = r.y + (2 * y + 1) * r.h / 400;
            if (window[size_t(wy) * g.w + wx] != snap[size_t(y) * 320 + x])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
        }
    }
    if (r.x > 0 && window[size_t(g.h / 2) * g.w] != 0) return "the bar on the left is not black";
    if (r.y > 0 && window[size_t(g.w / 2)] != 0) return "the bar at the top is not black";
    return "";
}

struct Desk {
    const char* what;
    bool manager;
    const char* screen;
    int width, height;
};

class WindowOnDesk : public ::testing::TestWithParam<Desk> {
  protected:
    void SetUp() override {
        const Desk& desk = GetParam();
        server = std::make_unique<failure::XServer>(std::string(desk.screen) + "x24");
        if (!server->running()) GTEST_SKIP() << "Xvfb is not installed";
        if (desk.manager) {
            manager = std::make_unique<WindowManager>(server->display());
            if (!manager->ready()) GTEST_SKIP() << "openbox is not installed";
        }
        config = e2e::temp_path("window-config");
        std::filesystem::create_directories(config + "/glouto");
        script = e2e::temp_path("window-script.txt");
        e2e::write_file(script, "20 tap c\n"); // the configuration screen: a still picture
        snap = e2e::temp_path("window-snap.png");
        trace = e2e::temp_path("window-trace.jsonl");
    }
    void TearDown() override {
        std::filesystem::remove_all(config);
        for (const std::string* f : {&script, &snap, &trace}) std::remove(f->c_str());
    }

    // Starts the game on the still screen; once it is there, `screen` sees its window.
    std::unique_ptr<failure::Child> start(std::vector<std::string> args) {
        std::remove(trace.c_str()); // the last run's
        std::remove(snap.c_str());
        args.insert(args.end(),
                    {"--nosound", "--script", script, "--snap", "60:" + snap, "--trace", trace});
        auto env = server->environment();
        env.push_back("XDG_CONFIG_HOME=" + config);
        auto child = std::make_unique<failure::Child>(args, env);
        screen = std::make_unique<Screen>(server->display());
        EXPECT_TRUE(failure::eventually(
            [&] { return failure::complete_lines(trace).size() >= 70 && screen->find_window(); },
            20s))
            << child->err();
        return child;
    }

    Geometry settled(const std::function<bool(const Geometry&)>& done) {
        Geometry g;
        failure::eventually(
            [&] {
                g = screen->geometry();
                return done(g);
            },
            5s);
        return g;
    }

    void expect_picture(const Geometry& g, const host::Scaling& scaling = {}) {
        const auto wanted = read_snap(snap);
        std::string fault;
        // The window redraws at the next retrace after a change of size.
        failure::eventually(
            [&] {
                fault = picture_fault(screen->pixels(g), g, wanted, scaling);
                return fault.empty();
            },
            3s);
        EXPECT_EQ(fault, "") << g;
    }

    std::string leave(failure::Child& child) {
        EXPECT_TRUE(failure::close_window(server->display(), title));
        EXPECT_TRUE(child.wait(10s));
        failure::expect_normal_exit(child, "window");
        return e2e::read_file(config + "/glouto/glouto.conf");
    }

    std::unique_ptr<failure::XServer> server;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<Screen> screen;
    std::string config, script, snap, trace;
};

// The window and its frame inside the screen, centred on it.
void expect_inside_and_centred(const Geometry& g, const Desk& desk) {
    const int left = g.x - g.frame.left, top = g.y - g.frame.top;
    const int right = g.x + g.w + g.frame.right, bottom = g.y + g.h + g.frame.bottom;
    EXPECT_GE(left, 0) << g;
    EXPECT_GE(top, 0) << g;
    EXPECT_LE(right, desk.width) << g;
    EXPECT_LE(bottom, desk.height) << g;
    EXPECT_LE(std::abs(left - (desk.width - right)), 1) << g;
    EXPECT_LE(std::abs(top - (desk.height - bottom)), 1) << g;
}

TEST_P(WindowOnDesk, AScaleThatDoesNotFitIsBroughtDownAndCentred) {
    const Desk& desk = GetParam();
    struct Case {
        const char* scale;
        int width, height; // 0: the largest that fits
    } cases[] = {{"2", 640, 480}, {"5", 0, 0}, {"16", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(desk.what) + ", --scale " + c.scale);
        auto child = start({"--scale", c.scale});
        const Geometry g = settled([](const Geometry& now) { return now.w > 0; });
        if (c.width != 0) {
            EXPECT_EQ(g.w, c.width) << desk.what;
            EXPECT_EQ(g.h, c.height) << desk.what;
        } else {
            // One step bigger would not fit the screen with the frame.
            const int fits = g.w / 320;
            EXPECT_EQ(g.w, 320 * fits);
            EXPECT_EQ(g.h, 240 * fits);
            EXPECT_TRUE(320 * (fits + 1) + g.frame.left + g.frame.right > desk.width ||
                        240 * (fits + 1) + g.frame.top + g.frame.bottom > desk.height)
                << g;
        }
        expect_inside_and_centred(g, desk);
        expect_picture(g);
        leave(*child);
        const std::string note = "glouto: scale " + std::string(c.scale) + " does not fit";
        EXPECT_EQ(child->err().find(note) != std::string::npos, c.width == 0) << child->err();
    }
}

TEST_P(WindowOnDesk, FullscreenCoversTheScreenAndComesBack) {
    const Desk& desk = GetParam();
    auto child = start({"--scale", "2"});
    const Geometry windowed = settled([](const Geometry& now) { return now.w == 640; });
    bool to_full = false;
    for (int toggle = 0; toggle < 4; ++toggle) {
        to_full = !to_full;
        screen->key("F11");
        const Geometry g = settled([&](const Geometry& now) {
            return to_full ? now.w == desk.width && now.h == desk.height : now == windowed;
        });
        if (to_full) {
            EXPECT_EQ(g.x, 0) << desk.what;
            EXPECT_EQ(g.y, 0) << desk.what;
            EXPECT_EQ(g.w, desk.width) << desk.what;
            EXPECT_EQ(g.h, desk.height) << desk.what;
        } else {
            EXPECT_EQ(g, windowed) << desk.what;
        }
        expect_picture(g);
    }
    leave(*child);
}

// What the player changed in the window is written back on leaving and is where the next run
// starts; the file's other lines stay. What the command line chose for one run, and what a
// replay's window went through, are not written.
TEST_P(WindowOnDesk, TheSettingsFileRemembersWhatThePlayerChanged) {
    const Desk& desk = GetParam();
    const std::string file = config + "/glouto/glouto.conf";
    e2e::write_file(file, "# mine\nscale = 2\n");
    auto child = start({});
    Geometry g = settled([](const Geometry& now) { return now.w == 640; });
    EXPECT_EQ(g.h, 480);
    screen->key("F11");
    settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = yes\n");

    child = start({});
    g = settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(g.h, desk.height);
    screen->key("F11"); // back to the window it had
    g = settled([](const Geometry& now) { return now.w == 640; });
    EXPECT_EQ(g.h, 480);
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = no\n");

    // The command line wins for the run, and is not written.
    child = start({"--scale", "1", "--fullscreen"});
    settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = no\n");

    // What the player then changes is; the scale of the command line still is not.
    child = start({"--scale", "1"});
    settled([](const Geometry& now) { return now.w == 320; });
    screen->key("F11");
    settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = yes\n");

    // A replay writes nothing, whatever the player does to its window.
    const std::string replay = e2e::temp_path("window-replay.txt");
    // Nothing but its end, which the window pauses at: the script of the run shows the still
    // screen.
    e2e::write_file(replay, "200 end\n");
    child = start({"--play", replay, "--scale", "1"});
    settled([](const Geometry& now) { return now.w == 320; });
    screen->key("F11");
    settled([&](const Geometry& now) { return now.w != 320; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = yes\n");
    std::remove(replay.c_str());

    // Not read, not written.
    child = start({"--no-config"});
    g = settled([](const Geometry& now) { return now.w > 0; });
    EXPECT_EQ(g.w, 960);
    screen->key("F11");
    settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = yes\n");
}

// The icon is the player centred in its 32 x 32 image.
TEST_P(WindowOnDesk, TheIconIsCentred) {
    auto child = start({});
    const std::vector<long> icon = screen->icon();
    ASSERT_GE(icon.size(), 2u + 32 * 32);
    ASSERT_EQ(icon[0], 32);
    ASSERT_EQ(icon[1], 32);
    int left = 32, right = -1, top = 32, bottom = -1;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if ((icon[2 + y * 32 + x] >> 24 & 0xFF) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left);
    EXPECT_LE(std::abs(left - (31 - right)), 1) << left << ".." << right;
    EXPECT_LE(std::abs(top - (31 - bottom)), 1) << top << ".." << bottom;
    leave(*child);
}

// With whole factors the picture stays inside the window at every size the player gives it,
// down to the smallest, and fullscreen; the size the player gave is what is written back.
TEST_P(WindowOnDesk, WholeFactorsKeepThePictureInsideTheWindow) {
    const Desk& desk = GetParam();
    constexpr host::Scaling whole{false, true};
    auto child = start({"--integer-scale", "--scale", "2"});
    settled([](const Geometry& now) { return now.w == 640; });
    struct Size {
        int width, height;
    } sizes[] = {{320, 200}, {500, 300}, {330, 479}, {960, 720}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::string(desk.what) + ", " + std::to_string(size.width) + " x " +
                     std::to_string(size.height));
        screen->resize(size.width, size.height);
        const Geometry g = settled(
            [&](const Geometry& now) { return now.w == size.width && now.h == size.height; });
        ASSERT_EQ(g.w, size.width) << g;
        ASSERT_EQ(g.h, size.height) << g;
        expect_picture(g, whole);
    }
    screen->key("F11");
    const Geometry g = settled([&](const Geometry& now) { return now.w == desk.width; });
    expect_picture(g, whole);
    EXPECT_EQ(leave(*child), "fullscreen = yes\nscale = 3\n");
}

INSTANTIATE_TEST_SUITE_P(
    Desks, WindowOnDesk,
    ::testing::Values(Desk{"bare X, 1080p", false, "1920x1080", 1920, 1080},
                      Desk{"window manager, 1080p", true, "1920x1080", 1920, 1080},
                      Desk{"window manager, 1024 x 768", true, "1024x768", 1024, 768}),
    [](const ::testing::TestParamInfo<Desk>& param) {
        return std::string(param.param.manager ? "manager_" : "bare_") + param.param.screen;
    });

// A screen smaller than the smallest picture of whole pixels (320 x 200): the window at scale 1
// goes past it, and fullscreen covers it with the picture scaled down to fit, whole factors or
// not.
TEST(SmallScreen, ThePictureFitsWhateverTheScaling) {
    struct Case {
        const char* what;
        bool manager;
        std::vector<std::string> args;
        int width, height; // of the window
    } cases[] = {
        {"bare X, fullscreen", false, {"--fullscreen", "--integer-scale"}, 200, 150},
        {"bare X, fullscreen by F11", false, {"--integer-scale", "F11"}, 200, 150},
        {"bare X, fractional", false, {"--fullscreen"}, 200, 150},
        {"window manager, fullscreen", true, {"--fullscreen", "--integer-scale"}, 200, 150},
        {"bare X, windowed", false, {"--integer-scale"}, 320, 240},
    };
    const std::string snap = e2e::temp_path("small-screen-snap.png");
    const std::string trace = e2e::temp_path("small-screen-trace.jsonl");
    const std::string script = e2e::temp_path("small-screen-script.txt");
    e2e::write_file(script, "20 tap c\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failure::XServer server("200x150x24");
        if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
        std::unique_ptr<WindowManager> manager;
        if (c.manager) {
            manager = std::make_unique<WindowManager>(server.display());
            if (!manager->ready()) GTEST_SKIP() << "openbox is not installed";
        }
        std::vector<std::string> args{"--nosound", "--no-config", "--script", script,
                                      "--snap",    "60:" + snap,  "--trace",  trace};
        bool press_f11 = false;
        for (const std::string& a : c.args) {
            if (a == "F11") {
                press_f11 = true;
            } else {
                args.push_back(a);
            }
        }
        auto env = server.environment();
        env.push_back("GLOUTO_RENDERER=software");
        std::remove(trace.c_str());
        failure::Child child(args, env);
        Screen screen(server.display());
        ASSERT_TRUE(failure::eventually(
            [&] { return failure::complete_lines(trace).size() >= 70 && screen.find_window(); },
            20s))
            << child.err();
        if (press_f11) screen.key("F11");
        Geometry g;
        failure::eventually(
            [&] {
                g = screen.geometry();
                return g.w == c.width && g.h == c.height;
            },
            5s);
        EXPECT_EQ(g.w, c.width) << g;
        EXPECT_EQ(g.h, c.height) << g;
        // Every pixel of the window inside the picture shows the pixel of video memory it stands
        // for, the whole picture inside the window. Only what is on the screen can be read.
        const bool whole =
            std::find(c.args.begin(), c.args.end(), "--integer-scale") != c.args.end();
        const host::Rect r = host::picture_rect(g.w, g.h, {false, whole});
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= g.w && r.y + r.h <= g.h);
        Geometry visible = g;
        visible.w = std::min(g.w, 200 - g.x);
        visible.h = std::min(g.h, 150 - g.y);
        const auto wanted = read_snap(snap);
        std::string fault = "no picture";
        failure::eventually(
            [&] {
                const auto shown = screen.pixels(visible);
                if (shown.size() != size_t(visible.w) * visible.h || wanted.size() != 320u * 200u)
                    return false;
                fault.clear();
                for (int y = 0; y < r.h && r.y + y < visible.h && fault.empty(); ++y) {
                    for (int x = 0; x < r.w && r.x + x < visible.w && fault.empty(); ++x) {
                        const uint32_t want = wanted[size_t(y * 200 / r.h) * 320 + x * 320 / r.w];
                        if (shown[size_t(r.y + y) * visible.w + r.x + x] != want)
                            fault = "pixel " + std::to_string(x) + "," + std::to_string(y);
                    }
                }
                return fault.empty();
            },
            3s);
        EXPECT_EQ(fault, "") << g;
        EXPECT_TRUE(failure::close_window(server.display(), title));
        EXPECT_TRUE(child.wait(10s));
        failure::expect_normal_exit(child, c.what);
    }
    for (const std::string* f : {&snap, &trace, &script}) std::remove(f->c_str());
}

// The X server ends under a running window, with every output written: the run leaves through
// its normal exit path, says so in one line and exits 1, every output whole and what the player
// changed written back.
TEST(DisplayGone, TheRunLeavesThroughItsNormalExitPath) {
    struct Case {
        const char* what;
        bool manager;
        bool fullscreen; // the player made the window fullscreen before the server ended
    } cases[] = {
        {"bare X, windowed", false, false},
        {"bare X, fullscreen", false, true},
        {"window manager, windowed", true, false},
        {"window manager, fullscreen", true, true},
    };
    const std::string folder = e2e::temp_path("display-gone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/config/glouto");
        const std::string record = folder + "/record.txt", trace = folder + "/trace.jsonl",
                          wav = folder + "/sound.wav", snap = folder + "/snap.png",
                          conf = folder + "/config/glouto/glouto.conf";
        failure::XServer server("1024x768x24");
        if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
        std::unique_ptr<WindowManager> manager;
        if (c.manager) {
            manager = std::make_unique<WindowManager>(server.display());
            if (!manager->ready()) GTEST_SKIP() << "openbox is not installed";
        }
        auto env = server.environment();
        env.insert(env.end(), {"XDG_CONFIG_HOME=" + folder + "/config", "SDL_AUDIODRIVER=dummy"});
        failure::Child child({"--record", record, "--trace", trace, "--wav", wav, "--snap",
                              "30:" + snap, "--script", failure::data("round_start_game.txt")},
                             env);
        {
            // The test's own connection ends before the server does.
            Screen screen(server.display());
            ASSERT_TRUE(failure::eventually(
                [&] {
                    return failure::complete_lines(trace).size() >= 100 && screen.find_window();
                },
                20s))
                << child.err();
            if (c.fullscreen) {
                screen.key("F11");
                EXPECT_TRUE(failure::eventually(
                    [&] { return screen.geometry().w == 1024 && screen.geometry().h == 768; }, 5s));
            }
        }
        server.kill();
        ASSERT_TRUE(child.wait(10s));
        EXPECT_EQ(child.status(), 1);
        EXPECT_EQ(child.out(), failure::farewell);
        EXPECT_EQ(child.err(), "glouto: the display has gone away; leaving\n");
        failure::expect_finalised_wav(wav, c.what);
        // The trace and the recording end with a whole line, the snapshot is there.
        for (const std::string* f : {&trace, &record}) {
            const std::string text = e2e::read_file(*f);
            ASSERT_FALSE(text.empty()) << *f;
            EXPECT_EQ(text.back(), '\n') << *f;
        }
        EXPECT_GE(e2e::read_trace(trace).size(), 100u);
        EXPECT_FALSE(read_snap(snap).empty());
        if (c.fullscreen) {
            EXPECT_EQ(e2e::read_file(conf), "fullscreen = yes\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(conf));
        }
    }
    std::filesystem::remove_all(folder);
}

// ---- watching a replay, and what the title says

// The game's window title now ("GLOUTO", with more after it at times), or "".
std::string glouto_title(const std::string& display) {
    for (const std::string& t : failure::window_titles(display)) {
        if (failure::title_names(t, title)) return t;
    }
    return "";
}

bool title_comes(const std::string& display, const std::string& words,
                 std::chrono::milliseconds limit = 20s) {
    return failure::eventually(
        [&] { return glouto_title(display).find(words) != std::string::npos; }, limit);
}

// A recording of a game in play, made headless, and its trace as a straight run gives it.
struct Recorded {
    std::string replay = e2e::temp_path("watched.txt");
    std::string straight = e2e::temp_path("watched-straight.jsonl");
    Recorded() {
        const auto r = e2e::run({"--headless", "--nosound", "--frames", "3000", "--script",
                                 failure::data("clear_one_level.txt"), "--record", replay,
                                 "--trace", straight});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    ~Recorded() {
        std::remove(replay.c_str());
        std::remove(straight.c_str());
    }
    Recorded(const Recorded&) = delete;
    Recorded& operator=(const Recorded&) = delete;
};

// Escape leaves a watched replay, in a window with a window manager and fullscreen on bare X
// (where nothing else than a signal would end it), through the normal exit path. It is the
// viewer's key: the game never sees it, so what was watched is the recording's game.
TEST(WindowReplay, EscapeLeavesTheProgram) {
    const struct {
        const char* what;
        bool manager;
        bool fullscreen;
    } cases[] = {
        {"window manager, windowed", true, false},
        {"bare X, fullscreen", false, true},
    };
    const Recorded recorded;
    const std::string trace = e2e::temp_path("watched.jsonl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        failure::XServer server("1024x768x24");
        if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
        std::unique_ptr<WindowManager> manager;
        if (c.manager) {
            manager = std::make_unique<WindowManager>(server.display());
            if (!manager->ready()) GTEST_SKIP() << "openbox is not installed";
        }
        std::vector<std::string> args{"--no-config",   "--nosound", "--play",
                                      recorded.replay, "--trace",   trace};
        if (c.fullscreen) args.push_back("--fullscreen");
        failure::Child child(args, server.environment());
        Screen screen(server.display());
        ASSERT_TRUE(failure::eventually(
            [&] { return failure::complete_lines(trace).size() >= 100 && screen.find_window(); },
            20s))
            << child.err();
        screen.key("Escape");
        ASSERT_TRUE(child.wait(20s)) << "Escape did not end the replay";
        failure::expect_normal_exit(child, c.what);
        EXPECT_EQ(child.err(), "");
        const std::vector<std::string> watched = failure::complete_lines(trace);
        const std::vector<std::string> straight = failure::complete_lines(recorded.straight);
        ASSERT_LT(watched.size(), straight.size());
        EXPECT_TRUE(std::equal(watched.begin(), watched.end(), straight.begin()));
    }
    std::remove(trace.c_str());
}

// Watched in the window, a replay pauses at its end: --frames up to its last retrace ends the
// run there, one more is refused before anything starts. Headless, a replay goes on past its end
// to the --frames asked for.
TEST(WindowReplay, FramesPastItsEndAreRefused) {
    failure::XServer server("1024x768x24");
    if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string replay = e2e::temp_path("short-replay.txt");
    const std::string trace = e2e::temp_path("short-replay.jsonl");
    e2e::write_file(replay, "20 tap space\n500 end\n");
    const std::vector<std::string> watch{"--no-config", "--nosound", "--play",
                                         replay,        "--trace",   trace};
    {
        auto args = watch;
        args.insert(args.end(), {"--frames", "501"});
        failure::Child child(args, server.environment());
        ASSERT_TRUE(child.wait(20s)) << "--frames past the end never ended";
        EXPECT_EQ(child.status(), 2);
        EXPECT_EQ(child.err(), "glouto: option --frames: retrace 501 is past the end of " + replay +
                                   " (retrace 500), where a watched replay pauses\n");
        EXPECT_EQ(child.out(), "");
        EXPECT_FALSE(std::filesystem::exists(trace));
    }
    {
        auto args = watch;
        args.insert(args.end(), {"--frames", "500"});
        failure::Child child(args, server.environment());
        ASSERT_TRUE(child.wait(30s)) << "--frames at the end never ended";
        failure::expect_normal_exit(child, "--frames at the end");
        EXPECT_EQ(e2e::read_trace(trace).size(), 500u);
    }
    const auto r = e2e::run(
        {"--headless", "--nosound", "--play", replay, "--frames", "600", "--trace", trace});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::read_trace(trace).size(), 600u);
    std::remove(replay.c_str());
    std::remove(trace.c_str());
}

// While Backspace is held, the title says the game is going back and to which retrace; let go,
// it says where it went back to.
TEST(WindowTitle, SaysItIsGoingBackWhileBackspaceIsHeld) {
    failure::XServer server("1024x768x24");
    if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string trace = e2e::temp_path("going-back.jsonl");
    failure::Child child({"--no-config", "--nosound", "--script",
                          failure::data("round_start_game.txt"), "--trace", trace},
                         server.environment());
    Screen screen(server.display());
    ASSERT_TRUE(failure::eventually(
        [&] { return failure::complete_lines(trace).size() >= 300 && screen.find_window(); }, 20s))
        << child.err();
    screen.press("BackSpace", true);
    ASSERT_TRUE(title_comes(server.display(), "GLOUTO - going back in time: retrace "))
        << glouto_title(server.display());
    const std::string going = glouto_title(server.display());
    EXPECT_NE(going.find(" (let go of Backspace to play on)"), std::string::npos) << going;
    screen.press("BackSpace", false);
    EXPECT_TRUE(title_comes(server.display(), "GLOUTO - rewound to retrace "))
        << glouto_title(server.display());
    EXPECT_TRUE(failure::close_window(server.display(), title));
    ASSERT_TRUE(child.wait(20s));
    failure::expect_normal_exit(child, "going back");
    std::remove(trace.c_str());
}

// A GAME OVER that is kept among the best games says so in the title: a player who started the
// game from the desktop's menu sees no terminal.
TEST(WindowTitle, SaysAGameOverIsKeptAmongTheBest) {
    failure::XServer server("1024x768x24");
    if (!server.running()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string home = e2e::temp_path("kept-title");
    std::filesystem::remove_all(home);
    auto env = server.environment();
    env.insert(env.end(),
               {"XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data"});
    // Three lives lost above the ghost house: GAME OVER at retrace 1824, 50 points.
    failure::Child child({"--nosound", "--script", failure::data("round_caught_at_the_house.txt")},
                         env);
    EXPECT_TRUE(title_comes(server.display(),
                            "GLOUTO - GAME OVER: 50 points, kept among your best games (--scores "
                            "lists them)",
                            90s))
        << glouto_title(server.display()) << child.err();
    EXPECT_TRUE(failure::close_window(server.display(), title));
    ASSERT_TRUE(child.wait(20s));
    failure::expect_normal_exit(child, "a kept game");
    std::filesystem::remove_all(home);
}

} // namespace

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

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "failure/child.h"
#include "machine/picture.h"
#include "support/e2e.h"
#include "support/process.h"

namespace {

using namespace std::chrono_literals;

// Starts the game as a child process on a private display and watches it as a second X client,
// through window attributes, properties, pixels and the files the run leaves. WindowOnDesk owns
// the server, the optional window manager and the Screen connection. A test calls start, which
// waits for the game and finds its window, then polls with settled and expect_picture because
// changes reach the window some time after they are asked for, and ends with leave. The desks to
// run on are listed at the end, and a test is skipped when its server or window manager is not
// there.
constexpr const char* title = "GLOUTO";
constexpr const char* openbox = "/usr/bin/openbox";

// A window manager on the display for as long as the object lives, once it has taken charge.
class WindowManager {
  public:
    // Starts openbox and waits up to 10 s for the root window property by which a window manager
    // announces itself. A game started earlier could open its window unmanaged, without a frame.
    // ready_ stays false when openbox is not installed, the display does not open or the wait runs
    // out; the fixture then skips the test.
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
                // Xlib allocates the data anew on each poll, so it is freed here and not after the
                // wait.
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
    machine::Frame frame; // what the window manager put around it
    // The frame is left out: two geometries are equal when the window itself has the same place
    // and size.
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
    explicit Screen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~Screen() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Looks through the whole tree from the root, because a window manager may put the game's
    // window inside a frame window of its own. The other methods work on the window found here, so
    // this comes first.
    bool find_window() {
        window_ = search(DefaultRootWindow(display_));
        return window_ != 0;
    }

    // Gives all zeros while there is no window to ask about, which is why callers can wait for a
    // width above 0.
    Geometry geometry() {
        Geometry g;
        XWindowAttributes a{};
        if (window_ == 0 || XGetWindowAttributes(display_, window_, &a) == 0) return g;
        Window child = 0;
        // The attributes give a position relative to the parent, which may be the frame;
        // translating the corner 0,0 to the root gives the place on the screen.
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &g.x, &g.y,
                              &child);
        g.w = a.width;
        g.h = a.height;
        // The property lists left, right, top, bottom, while Frame is filled as left, top, right,
        // bottom. Extents of 1, 1, 20, 5 become {1, 20, 1, 5}. Without the property the frame
        // keeps its default.
        const std::vector<long> extents = cardinals("_NET_FRAME_EXTENTS");
        if (extents.size() == 4)
            g.frame = {int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])};
        return g;
    }

    // Sends a press and a release straight to the window, so they arrive whether or not it has the
    // keyboard focus. The flush is needed because sending an event waits for no reply and could
    // otherwise stay in the client's buffer.
    void key(const char* name) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = display_;
            e.xkey.window = window_;
            e.xkey.root = DefaultRootWindow(display_);
            e.xkey.keycode = XKeysymToKeycode(display_, XStringToKeysym(name));
            e.xkey.same_screen = True;
            XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       &e);
        }
        XFlush(display_);
    }

    // The window's pixels as 0xRRGGBB, row by row.
    std::vector<uint32_t> pixels(const Geometry& g) {
        // g has to be the window's present size, since XGetImage wants an area that lies inside
        // the window. The result is empty when no image comes back, and picture_fault reports that
        // as no picture.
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

    // The window's icon as the desktop reads it: width, height, then ARGB pixels.
    std::vector<long> icon() { return cardinals("_NET_WM_ICON"); }

  private:
    // Depth first: the window itself, then its children until one matches. 0 means not found, and
    // is also what ends the loop over the children as soon as it is no longer the result.
    Window search(Window w) {
        char* name = nullptr;
        if (XFetchName(display_, w, &name) != 0 && name != nullptr) {
            const bool match = std::string(name) == title;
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

    // Reads a whole property of 32-bit values, or gives an empty vector when it is missing or of
    // another format. The length limit is counted in 32-bit units, so 1 << 20 is room for 4 MB,
    // far more than the 1026 values of a 32 x 32 icon.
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
            // Xlib hands 32-bit property values over as an array of long, even where long has 64
            // bits, so reading them as uint32_t would split them.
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
    // A file that cannot be read gives an empty vector, or one of the wrong size for
    // picture_fault, so a missing snapshot fails the comparison instead of passing it.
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

// Whether the window shows the whole snapshot in its letterboxed 4:3 picture, black around it.
std::string picture_fault(const std::vector<uint32_t>& window, const Geometry& g,
                          const std::vector<uint32_t>& snap) {
    // The size check also keeps every index below in range.
    if (window.size() != size_t(g.w) * g.h || snap.size() != 320u * 200u) return "no picture";
    const machine::Rect r = machine::picture_rect(g.w, g.h, {});
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Samples the window at the middle of each snapshot pixel, away from edges where
            // rounding could pick the neighbour. In a picture 960 wide, pixel 0 covers columns 0
            // to 2 and is read at 1 * 960 / 640 = 1; pixel 319 is read at 639 * 960 / 640 = 958.
            const int wx = r.x + (2 * x + 1) * r.w / 640, wy = r.y + (2 * y + 1) * r.h / 400;
            if (window[size_t(wy) * g.w + wx] != snap[size_t(y) * 320 + x])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
        }
    }
    // A bar exists only where the picture does not reach the edge. On 1920 x 1080 a 4:3 picture is
    // 1440 wide, which leaves 240 on each side and nothing above. One pixel half way along the
    // edge stands for the bar.
    if (r.x > 0 && window[size_t(g.h / 2) * g.w] != 0) return "the bar on the left is not black";
    if (r.y > 0 && window[size_t(g.w / 2)] != 0) return "the bar at the top is not black";
    return "";
}

// The screen's size is given twice, as text for the server and the test's name and as numbers for
// the checks; the two have to agree.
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
        // The depth of 24 matches the 0xRRGGBB values that the pixel comparison works with.
        server = std::make_unique<failure::XServer>(std::string(desk.screen) + "x24");
        if (!server->running()) GTEST_SKIP() << "Xvfb is not installed";
        // The window manager has to be in charge before any game starts, so it belongs here and
        // not in start.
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
        // Left in place, the old trace could satisfy the wait for 70 lines at once, and the old
        // snapshot could be compared with the new window.
        std::remove(trace.c_str()); // the last run's
        std::remove(snap.c_str());
        args.insert(args.end(),
                    {"--nosound", "--script", script, "--snap", "60:" + snap, "--trace", trace});
        auto env = server->environment();
        env.push_back("XDG_CONFIG_HOME=" + config);
        auto child = std::make_unique<failure::Child>(args, env);
        screen = std::make_unique<Screen>(server->display());
        // The snapshot is taken at frame 60, so 70 complete trace lines mean the run is past it.
        // On a timeout the test is marked as failed but the child is still returned.
        EXPECT_TRUE(failure::eventually(
            [&] { return failure::complete_lines(trace).size() >= 70 && screen->find_window(); },
            20s))
            << child->err();
        return child;
    }

    // Polls until done accepts the geometry, for at most 5 s, and returns the last one seen either
    // way. The caller therefore checks the result again, and a failure shows the size the window
    // really had.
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

    // Compares the window with the snapshot, which works only because the screen is still: the two
    // are taken at different times. The last fault found is the one reported.
    void expect_picture(const Geometry& g) {
        const auto wanted = read_snap(snap);
        std::string fault;
        // The window redraws at the next retrace after a change of size.
        failure::eventually(
            [&] {
                fault = picture_fault(screen->pixels(g), g, wanted);
                return fault.empty();
            },
            3s);
        EXPECT_EQ(fault, "") << g;
    }

    // Closes the window, waits for the program to end and returns the settings file. The file is
    // read only after the exit because the window's state is written on leaving.
    std::string leave(failure::Child& child) {
        EXPECT_TRUE(failure::close_window(server->display(), title));
        EXPECT_TRUE(child.wait(10s));
        failure::expect_normal_exit(child, "window");
        return e2e::read_file(config + "/glouto/glouto.conf");
    }

    // Members are destroyed in reverse order, so the connection closes and the window manager
    // stops while the server is still running.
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
    // The free space on both sides may differ by one pixel when it is odd: 381 spare columns split
    // into 190 and 191.
    EXPECT_LE(std::abs(left - (desk.width - right)), 1) << g;
    EXPECT_LE(std::abs(top - (desk.height - bottom)), 1) << g;
}

TEST_P(WindowOnDesk, AScaleThatDoesNotFitIsBroughtDownAndCentred) {
    const Desk& desk = GetParam();
    // Scale 2 fits every desk. Scale 5 would be 1600 x 1200, taller than each of them; on 1080
    // lines without a frame the answer is 4, which is 1280 x 960, as 5 * 240 = 1200 is too high.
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
        // The note is expected exactly when the scale had to come down. The output is read after
        // leave, when the program can add nothing more.
        EXPECT_EQ(child->err().find(note) != std::string::npos, c.width == 0) << child->err();
    }
}

TEST_P(WindowOnDesk, FullscreenCoversTheScreenAndComesBack) {
    const Desk& desk = GetParam();
    auto child = start({"--scale", "2"});
    const Geometry windowed = settled([](const Geometry& now) { return now.w == 640; });
    bool to_full = false;
    // Four toggles go to fullscreen and back twice, so a size or place that shifts on the first
    // return shows as well.
    for (int toggle = 0; toggle < 4; ++toggle) {
        to_full = !to_full;
        screen->key("F11");
        const Geometry g = settled([&](const Geometry& now) {
            // The way back is accepted only at the old position too; a window of the right size
            // elsewhere runs into the timeout and fails below.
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

// The window's state is written back on leaving and is where the next run starts; the file's
// other lines stay.
TEST_P(WindowOnDesk, TheSettingsFileRemembersTheWindow) {
    const Desk& desk = GetParam();
    const std::string file = config + "/glouto/glouto.conf";
    e2e::write_file(file, "# mine\nscale = 2\n");
    auto child = start({});
    Geometry g = settled([](const Geometry& now) { return now.w == 640; });
    EXPECT_EQ(g.h, 480);
    screen->key("F11");
    // Waits for the change to take effect before leaving, since the state at that moment is what
    // the file gets.
    settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = yes\n");

    child = start({});
    g = settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(g.h, desk.height);
    screen->key("F11"); // back to the window it had
    g = settled([](const Geometry& now) { return now.w == 640; });
    EXPECT_EQ(g.h, 480);
    // The existing fullscreen line is changed in its place; no second one is added.
    EXPECT_EQ(leave(*child), "# mine\nscale = 2\nfullscreen = no\n");

    // The command line wins, and what it opened is what is written.
    child = start({"--scale", "1", "--fullscreen"});
    settled([&](const Geometry& now) { return now.w == desk.width; });
    EXPECT_EQ(leave(*child), "# mine\nscale = 1\nfullscreen = yes\n");

    // Not read, not written.
    child = start({"--no-config"});
    g = settled([](const Geometry& now) { return now.w > 0; });
    // 960 is 320 * 3, the scale used when neither file nor command line names one. Had the file
    // been read, the window would be fullscreen.
    EXPECT_EQ(g.w, 960);
    EXPECT_EQ(leave(*child), "# mine\nscale = 1\nfullscreen = yes\n");
}

// The icon is the player centred in its 32 x 32 image.
TEST_P(WindowOnDesk, TheIconIsCentred) {
    auto child = start({});
    const std::vector<long> icon = screen->icon();
    // At least, not exactly: the property may hold further icons after the first.
    ASSERT_GE(icon.size(), 2u + 32 * 32);
    ASSERT_EQ(icon[0], 32);
    ASSERT_EQ(icon[1], 32);
    // The box starts inside out, so the first visible pixel sets all four sides. With no visible
    // pixel right stays at -1 and the check after the loops fails.
    int left = 32, right = -1, top = 32, bottom = -1;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The alpha value is in bits 24 to 31; the mask drops whatever a 64-bit long carries
            // above them.
            if ((icon[2 + y * 32 + x] >> 24 & 0xFF) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left);
    // 31 - right is the margin on the right: a figure in columns 3 to 28 has 3 on both sides.
    EXPECT_LE(std::abs(left - (31 - right)), 1) << left << ".." << right;
    EXPECT_LE(std::abs(top - (31 - bottom)), 1) << top << ".." << bottom;
    leave(*child);
}

// Test names may hold only letters, digits and underscores, so the name is built from the screen
// and not from the description. The prefix keeps the two 1080p desks apart.
INSTANTIATE_TEST_SUITE_P(
    Desks, WindowOnDesk,
    ::testing::Values(Desk{"bare X, 1080p", false, "1920x1080", 1920, 1080},
                      Desk{"window manager, 1080p", true, "1920x1080", 1920, 1080},
                      Desk{"window manager, 1024 x 768", true, "1024x768", 1024, 768}),
    [](const ::testing::TestParamInfo<Desk>& param) {
        return std::string(param.param.manager ? "manager_" : "bare_") + param.param.screen;
    });

} // namespace

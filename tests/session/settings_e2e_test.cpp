// The settings file as the program reads it at start and writes it back: its kinds (links, a
// FIFO, a device, a folder) and encodings (line ends, a byte order mark), and the settings file
// among the run's files. How the window's state gets there is in the window's tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "failure/child.h"
#include "support/e2e.h"

namespace {

using namespace std::chrono_literals;

// The program reads the file at start and leaves it as it was when no window opened.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = e2e::temp_path("settings-folder");
        std::filesystem::create_directories(folder + "/glouto");
        path = folder + "/glouto/glouto.conf";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    e2e::Result run(const std::vector<std::string>& args) {
        return e2e::run(args, {"XDG_CONFIG_HOME=" + folder});
    }
    std::string folder, path;
};

TEST_F(SettingsFile, TheCardOfTheFileIsTheOneTheGameLooksFor) {
    // BLASTER names the card's usual settings; the file moves the card elsewhere, so the game
    // finds no card there. Not read, the file changes nothing.
    e2e::write_file(path, "card = A240 I7 D3\nbad line\n");
    struct Case {
        std::vector<std::string> args;
        long absent;
        std::string err;
    } cases[] = {
        {{}, 1, "glouto: " + path + ":2: 'bad line' is not name = value; ignored\n"},
        {{"--no-config"}, 0, ""},
        {{"--card", "A220 I5 D1"},
         0,
         "glouto: " + path + ":2: 'bad line' is not name = value; ignored\n"},
    };
    for (const Case& c : cases) {
        const std::string trace = e2e::temp_path("settings-trace.jsonl");
        std::vector<std::string> args{"--headless", "--frames", "30", "--trace", trace};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args, {"XDG_CONFIG_HOME=" + folder, "BLASTER=A220 I5 D1"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        const auto lines = e2e::read_trace(trace);
        ASSERT_EQ(lines.size(), 30u);
        EXPECT_EQ(lines.back().num("absent"), c.absent) << c.args.size();
        std::filesystem::remove(trace);
    }
    // Without a window there is no window state to keep: the file is left as it was.
    EXPECT_EQ(e2e::read_file(path), "card = A240 I7 D3\nbad line\n");
}

// The player's settings in the file: each bad line one warning on standard error, the rest read,
// and a headless run plays the game's own game whatever they say.
TEST_F(SettingsFile, BadPlayerSettingsGetOneLineEach) {
    e2e::write_file(path, "key.up = w\nkey.down = w\nvolume = loud\nspeed = 50\n"
                          "palette = contrast\npad.fire = trigger\nkey.pause = f9\n");
    const std::string trace = e2e::temp_path("settings-player-trace.jsonl");
    const auto r = run({"--headless", "--frames", "200", "--trace", trace});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "glouto: " + path + ":2: 'w' is already key.up; ignored\n" +
                         "glouto: " + path + ":3: 'loud' is not a volume from 0 to 100; ignored\n" +
                         "glouto: " + path + ":6: 'trigger' is not a pad button; ignored\n" +
                         "glouto: " + path + ":7: 'f9' is kept by the window; ignored\n");
    const std::string played = e2e::read_file(trace);
    const std::string plain = e2e::temp_path("settings-plain-trace.jsonl");
    EXPECT_EQ(e2e::run({"--headless", "--no-config", "--frames", "200", "--trace", plain}).status,
              0);
    EXPECT_EQ(played, e2e::read_file(plain));
    std::filesystem::remove(trace);
    std::filesystem::remove(plain);
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsWarnedAbout) {
    std::filesystem::create_directory(path); // a folder where the file should be
    const auto r = run({"--headless", "--frames", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(path + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("settings ignored"), std::string::npos) << r.err;
}

enum class Kind { file, link, dangling_link, fifo, device, folder };

struct KindCase {
    const char* what;
    Kind kind;
    std::string text;  // of the file, or of the file the link leads to
    bool read;         // the file's card is taken
    std::string after; // the file (or the link's target) once the player went fullscreen
};

const std::string bom = "\xEF\xBB\xBF";
const std::string card = "card = A240 I7 D3";

// The file the name glouto.conf is made, in the folder `glouto`; a link leads to mine.conf there.
void make(const std::string& folder, const KindCase& c) {
    const std::string conf = folder + "/glouto.conf", mine = folder + "/mine.conf";
    switch (c.kind) {
    case Kind::file: e2e::write_file(conf, c.text); break;
    case Kind::link:
        e2e::write_file(mine, c.text);
        std::filesystem::create_symlink("mine.conf", conf);
        break;
    case Kind::dangling_link: std::filesystem::create_symlink("mine.conf", conf); break;
    case Kind::fifo: ASSERT_EQ(mkfifo(conf.c_str(), 0644), 0); break;
    case Kind::device: std::filesystem::create_symlink("/dev/null", conf); break;
    case Kind::folder: std::filesystem::create_directory(conf); break;
    }
}

// What the folder holds afterwards: the file of its kind still, no temporary file left, and the
// text written back where the name leads.
void expect_kept(const std::string& folder, const KindCase& c) {
    const std::string conf = folder + "/glouto.conf";
    const bool linked = c.kind == Kind::link || c.kind == Kind::dangling_link;
    std::set<std::string> names, wanted{"glouto.conf"};
    if (linked) wanted.insert("mine.conf");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, wanted);
    const auto status = std::filesystem::symlink_status(conf).type();
    switch (c.kind) {
    case Kind::file: EXPECT_EQ(status, std::filesystem::file_type::regular); break;
    case Kind::link:
    case Kind::dangling_link:
        EXPECT_EQ(status, std::filesystem::file_type::symlink);
        EXPECT_EQ(std::filesystem::read_symlink(conf), "mine.conf");
        break;
    case Kind::fifo: EXPECT_EQ(status, std::filesystem::file_type::fifo); break;
    case Kind::device: EXPECT_EQ(std::filesystem::read_symlink(conf), "/dev/null"); break;
    case Kind::folder: EXPECT_EQ(status, std::filesystem::file_type::directory); break;
    }
    if (c.kind == Kind::file || linked) {
        EXPECT_EQ(e2e::read_file(linked ? folder + "/mine.conf" : conf), c.after);
    }
}

// Each kind of file and each encoding, read at start (headless, then in a window) and written
// back after the player made the window fullscreen: a file that is not a regular file is not
// opened (a FIFO would hold the start), one line says so and the run goes on; links stay links;
// line ends and a byte order mark stay as they were.
TEST_F(SettingsFile, EveryKindAndEncodingIsReadAndKept) {
    const KindCase cases[] = {
        {"LF", Kind::file, card + "\nscale = 2\n", true, card + "\nscale = 2\nfullscreen = yes\n"},
        {"CRLF", Kind::file, card + "\r\nscale = 2\r\n", true,
         card + "\r\nscale = 2\r\nfullscreen = yes\r\n"},
        {"CR", Kind::file, "# mine\r" + card + "\rfullscreen = no\r", true,
         "# mine\r" + card + "\rfullscreen = yes\r"},
        {"a byte order mark", Kind::file, bom + card + "\n", true,
         bom + card + "\nfullscreen = yes\n"},
        {"a byte order mark and CRLF", Kind::file, bom + card + "\r\nfullscreen = no\r\n", true,
         bom + card + "\r\nfullscreen = yes\r\n"},
        {"a link", Kind::link, card + "\n", true, card + "\nfullscreen = yes\n"},
        {"a link to no file yet", Kind::dangling_link, "", false, "fullscreen = yes\n"},
        {"a FIFO", Kind::fifo, "", false, ""},
        {"a device", Kind::device, "", false, ""},
        {"a folder", Kind::folder, "", false, ""},
    };
    const failure::XServer x;
    const std::string settings = folder + "/glouto";
    const std::string trace = e2e::temp_path("settings-kinds-trace.jsonl");
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(settings);
        std::filesystem::create_directories(settings);
        make(settings, c);
        const bool refused =
            c.kind == Kind::fifo || c.kind == Kind::device || c.kind == Kind::folder;
        const std::string line =
            refused ? "glouto: " + path + ": not a regular file; settings ignored\n" : "";
        const auto r = test_process::run(
            GLOUTO_BINARY, {"--headless", "--frames", "30", "--trace", trace},
            {"XDG_CONFIG_HOME=" + folder, "BLASTER=A220 I5 D1"}, test_process::limit(20s));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, line);
        const auto lines = e2e::read_trace(trace);
        ASSERT_EQ(lines.size(), 30u);
        EXPECT_EQ(lines.back().num("absent"), c.read ? 1 : 0);
        if (!x.running()) continue; // the write-back needs a window
        auto env = x.environment();
        env.push_back("XDG_CONFIG_HOME=" + folder);
        failure::Child child({"--nosound", "--trace", trace}, env);
        ASSERT_TRUE(failure::eventually(
            [&] {
                return failure::complete_lines(trace).size() >= 10 &&
                       failure::send_key(x.display(), "GLOUTO", "F11", true);
            },
            20s))
            << child.err();
        failure::send_key(x.display(), "GLOUTO", "F11", false);
        EXPECT_TRUE(failure::close_window(x.display(), "GLOUTO"));
        EXPECT_TRUE(child.wait(10s));
        EXPECT_EQ(child.status(), 0);
        EXPECT_EQ(child.err(), line);
        expect_kept(settings, c);
    }
    std::filesystem::remove(trace);
    if (!x.running()) GTEST_SKIP() << "no Xvfb: the file was read, not written back";
}

// The settings file is one of the run's files: no output may be it, through any name, whether
// it is there or not, and in a window run, which may write it back, no input either; the start
// is refused before a display is looked for, and nothing is touched. With --no-config it is not
// one of the run's files.
TEST_F(SettingsFile, NoOutputIsTheSettingsFile) {
    const std::string link = folder + "/elsewhere.conf";
    struct Case {
        std::vector<std::string> args;
        const char* option;
        std::string name;
        bool there;
    } cases[] = {
        {{"--headless", "--record", path}, "--record", path, true},
        {{"--headless", "--trace", path}, "--trace", path, true},
        {{"--headless", "--wav", link}, "--wav", link, true},
        {{"--headless", "--snap", "5:" + link}, "--snap", link, true},
        {{"--headless", "--record", path}, "--record", path, false},
        {{"--script", link}, "--script", link, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::filesystem::remove(path);
        std::filesystem::remove(link);
        if (c.there) e2e::write_file(path, "scale = 2\n");
        std::filesystem::create_symlink(path, link);
        std::vector<std::string> args{"--frames", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = e2e::run(args, {"XDG_CONFIG_HOME=" + folder, "DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "glouto: " + std::string(c.option) + " " + c.name +
                             ": the same file as the settings file " + path + "\n");
        EXPECT_EQ(std::filesystem::exists(path), c.there);
        if (c.there) {
            EXPECT_EQ(e2e::read_file(path), "scale = 2\n");
        }
    }
    e2e::write_file(path, "scale = 2\n");
    const auto r = run({"--headless", "--frames", "5", "--no-config", "--trace", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::read_trace(path).size(), 5u);
}

} // namespace

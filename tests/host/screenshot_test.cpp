// Screenshots never replace or follow a file or link that is there, take the next free number,
// leave nothing when they fail, and go to the XDG pictures folder.
#include "host/screenshot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/e2e.h"
#include "support/process.h"

namespace {

// 2026-01-02 03:04:05 in the local time zone.
std::time_t moment() {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0, so 2026 is stored as 126 and January
    // as 0.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // -1 leaves it to mktime to work out whether summer time applies, so the hour stays 3 in
    // whatever zone the test runs in, as the expected file names need.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Empties what an earlier run left under the same name: a leftover file would shift the numbers or
// make a folder that must be empty look used.
std::string fresh_folder(const std::string& name) {
    const std::string folder = e2e::temp_path(name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Not a real PNG: only the bytes and their count matter here. It has to stay larger than the 1000
// byte limit set below, or the write there would not fail.
const std::vector<uint8_t> picture(5000, 0x42);

TEST(Screenshot, NeverReplacesOrFollowsWhatIsThere) {
    const std::string folder = fresh_folder("pictures");
    const std::string victim = e2e::temp_path("victim.txt");
    e2e::write_file(victim, "precious\n");
    const auto numbered = [&folder](int n) {
        return folder + "/glouto-20260102-030405-" + std::to_string(n) + ".png";
    };
    ASSERT_EQ(symlink(victim.c_str(), numbered(1).c_str()), 0);                // a planted link
    e2e::write_file(numbered(2), "an earlier screenshot");                     // a file
    // A plain existence check follows links and would call this name free; saving through it would
    // create "nowhere", which is checked below.
    ASSERT_EQ(symlink((folder + "/nowhere").c_str(), numbered(3).c_str()), 0); // a dangling link
    std::string reason;
    // Names 1 to 3 are taken, by a link, a file and a dangling link, so the first free one is 4.
    EXPECT_EQ(host::save_screenshot(folder, moment(), picture, reason), numbered(4)) << reason;
    EXPECT_EQ(e2e::read_file(victim), "precious\n");
    EXPECT_EQ(e2e::read_file(numbered(2)), "an earlier screenshot");
    EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere"));
    EXPECT_EQ(e2e::read_file(numbered(4)).size(), picture.size());
    // Quick presses within one second each get a file of their own.
    EXPECT_EQ(host::save_screenshot(folder, moment(), picture, reason), numbered(5));
}

TEST(Screenshot, AFailedOneLeavesNoFile) {
    const std::string folder = fresh_folder("full");
    // A child whose files may not grow past 1000 bytes: the write fails half-way.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ kills the process that passes its file size limit; ignored, it lets
        // the write fail with EFBIG, whose text is "File too large".
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        const std::string path = host::save_screenshot(folder, moment(), picture, reason);
        // The child reports through its exit status alone, and _exit ends it without running the
        // parent's exit handlers or flushing its copied buffers a second time.
        _exit(path.empty() && reason == "File too large" ? 0 : 1);
    }
    EXPECT_EQ(test_process::wait_child(pid, std::chrono::seconds(60)), 0)
        << "the save did not fail with the system's reason";
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    std::string reason;
    // A folder that is not there is an error with the system's reason, and the result is an empty
    // path.
    EXPECT_EQ(host::save_screenshot(folder + "/missing", moment(), picture, reason), "");
    EXPECT_EQ(reason, "No such file or directory");
}

// Sets environment variables for the scope of a test and puts them back.
class Environment {
  public:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv can invalidate getenv's pointer. The name is kept
        // as a bare pointer, so it must outlive this object, as string literals do.
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        apply(name, value);
    }
    ~Environment() {
        // Newest first: if a name was set twice, the value it had before the first change is the
        // one put back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
    }

  private:
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            // No value means the variable is absent, which is not the same as set to an empty
            // string.
            unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(Screenshot, GoesToTheXdgPicturesFolder) {
    const std::string home = fresh_folder("home");
    const std::string chosen = home + "/Chosen", pictures = home + "/Pictures";
    const std::string config = home + "/.config";
    struct Case {
        const char* what;
        std::optional<std::string> variable;
        std::string user_dirs; // "" for no user-dirs.dirs
        bool has_pictures;
        std::string expected;
    } cases[] = {
        {"the environment's", chosen, "", true, chosen},
        {"user-dirs.dirs under $HOME", std::nullopt,
         "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Chosen\"\n", true, chosen},
        {"user-dirs.dirs absolute", std::nullopt, "XDG_PICTURES_DIR=\"" + chosen + "\"\n", false,
         chosen},
        {"a variable naming no folder", home + "/none", "", true, pictures},
        {"~/Pictures", std::nullopt, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", true, pictures},
        {"the current folder", std::nullopt, "", false, "."},
    };
    std::filesystem::create_directories(chosen);
    for (const Case& c : cases) {
        // Each case starts without the two folders the one before may have made; only "Chosen"
        // stays for all of them.
        std::filesystem::remove_all(pictures);
        std::filesystem::remove_all(config);
        if (c.has_pictures) std::filesystem::create_directories(pictures);
        if (!c.user_dirs.empty()) {
            std::filesystem::create_directories(config);
            e2e::write_file(config + "/user-dirs.dirs", c.user_dirs);
        }
        // Made inside the loop, so its destructor restores the variables before the next case sets
        // them.
        Environment env;
        env.set("HOME", home);
        // Without it the configuration folder is .config under HOME, where the case's
        // user-dirs.dirs was written.
        env.set("XDG_CONFIG_HOME", std::nullopt);
        env.set("XDG_PICTURES_DIR", c.variable);
        EXPECT_EQ(host::pictures_folder(), c.expected) << c.what;
    }
}

} // namespace

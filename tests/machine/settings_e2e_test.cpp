// The settings file as the program reads it at start, without a window: the window's own
// writing back is in the window's tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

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

TEST_F(SettingsFile, AFileThatCannotBeReadIsWarnedAbout) {
    std::filesystem::create_directory(path); // a folder where the file should be
    const auto r = run({"--headless", "--frames", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(path + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("settings ignored"), std::string::npos) << r.err;
}

} // namespace

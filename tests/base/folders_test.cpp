// The one folder maker of glouto and glouto-board: mkdir -p with the mode 0755, errno on failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/folders.h"
#include "support/files.h"

namespace {

// Makes real folders under temporary paths with base::make_folders and reads their modes back
// through stat. The fixture sets the process-wide umask before each test and restores it
// afterwards, so the expected modes do not depend on the caller's shell.
constexpr mode_t umask_of_users = 022;
// The umask 022 leaves this unchanged: 0755 & ~022 = 0755.
constexpr mode_t folder_mode = 0755;

// Gives 0 for a missing path or one that is no folder; 07777 keeps the setuid, setgid and sticky
// bits in the comparison.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_mode & 07777 : 0;
}

// The umask of the test, put back after it.
class MadeFolders : public ::testing::Test {
  protected:
    void SetUp() override { before_ = umask(umask_of_users); }
    void TearDown() override { umask(before_); }

  private:
    mode_t before_ = 0;
};

TEST_F(MadeFolders, EachNewOneAndItsParentsAre0755) {
    const std::string top = test_files::temp_path("a");
    ASSERT_TRUE(base::make_folders(top + "/b/c"));
    for (const std::string& folder : {top, top + "/b", top + "/b/c"})
        EXPECT_EQ(mode_of(folder), folder_mode) << folder;
}

TEST_F(MadeFolders, OneThereAlreadyIsLeftAsItIs) {
    const std::string folder = test_files::temp_path("kept");
    // 0700 differs from 0755, so a changed mode would show.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_TRUE(base::make_folders(folder));
    EXPECT_TRUE(base::make_folders(folder + "/"));
    EXPECT_EQ(mode_of(folder), mode_t{0700});
    EXPECT_TRUE(base::make_folders(""));
}

TEST_F(MadeFolders, AFileInTheWayFailsWithErrno) {
    const std::string file = test_files::temp_path("file");
    test_files::write_file(file, "x");
    // Cleared so that ENOTDIR below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_FALSE(base::make_folders(file + "/sub/deeper"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(mode_of(file + "/sub"), mode_t{0});
}

} // namespace

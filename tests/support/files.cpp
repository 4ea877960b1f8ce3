#include "support/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_files {

namespace {

// The test process's folder goes when the process ends: only by the process that made it, not
// by a child forked from it.
struct ProcessFolder {
    std::filesystem::path path;
    pid_t owner = 0;
    ~ProcessFolder() {
        if (owner != getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
ProcessFolder process_folder;

// One folder per test, under one per test process: parallel tests never share a file.
std::string temp_folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("glouto");
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    if (process_folder.owner != getpid()) {
        process_folder.owner = getpid();
        process_folder.path =
            std::filesystem::temp_directory_path() / ("glouto-tests-" + std::to_string(getpid()));
    }
    const auto dir = process_folder.path / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace

std::string temp_path(const std::string& name) {
    return temp_folder() + "/" + name;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace test_files

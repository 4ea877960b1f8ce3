// The test's files: a fresh path in a temporary folder of the running test, and whole files
// written and read as bytes. The one file reader of the suite.
#pragma once
#include <string>

namespace test_files {

std::string temp_path(const std::string& name);
void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path); // "" when it cannot be read

} // namespace test_files

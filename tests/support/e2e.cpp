#include "support/e2e.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

std::string temp_folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("glouto");
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("glouto-tests-" + std::to_string(getpid())) / name;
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

void exec_glouto(const std::vector<std::string>& args, const std::string& out_path,
                 const std::string& err_path) {
    if (!freopen("/dev/null", "r", stdin) || !freopen(out_path.c_str(), "w", stdout) ||
        !freopen(err_path.c_str(), "w", stderr)) {
        _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(GLOUTO_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GLOUTO_BINARY, argv.data());
    _exit(127);
}

Result run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const std::string out_path = temp_path("stdout.txt"), err_path = temp_path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            if (eq == std::string::npos) {
                unsetenv(e.c_str());
            } else {
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        exec_glouto(args, out_path, err_path);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

std::vector<std::string> split_array(const std::string& array) {
    std::vector<std::string> items;
    if (array.size() < 2 || array.front() != '[') return items;
    int depth = 0;
    bool in_string = false;
    std::string current;
    for (size_t i = 1; i + 1 < array.size(); ++i) {
        const char c = array[i];
        if (in_string) {
            current += c;
            if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            items.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty()) items.push_back(current);
    return items;
}

TraceLine::TraceLine(std::string text) : text_(std::move(text)) {}

std::string TraceLine::raw(const std::string& key) const {
    const std::string pattern = "\"" + key + "\":";
    const auto at = text_.find(pattern);
    if (at == std::string::npos) throw std::runtime_error("no field " + key + " in " + text_);
    size_t i = at + pattern.size();
    const size_t start = i;
    int depth = 0;
    bool in_string = false;
    for (; i < text_.size(); ++i) {
        const char c = text_[i];
        if (in_string) {
            if (c == '"') in_string = false;
            continue;
        }
        if (c == '"')
            in_string = true;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (depth == 0 && !in_string && (c == ',' || c == '}')) break;
        if (depth < 0) break;
    }
    return text_.substr(start, i - start);
}

long TraceLine::num(const std::string& key) const {
    return std::stol(raw(key));
}

std::string TraceLine::str(const std::string& key) const {
    const std::string v = raw(key);
    if (v == "null") return "";
    return v.size() >= 2 ? v.substr(1, v.size() - 2) : v;
}

std::vector<std::string> TraceLine::items(const std::string& key) const {
    return split_array(raw(key));
}

long TraceLine::item(const std::string& key, size_t index) const {
    return std::stol(items(key).at(index));
}

std::vector<std::string> TraceLine::ghost(size_t index) const {
    return split_array(items("ghosts").at(index));
}

std::vector<TraceLine> read_trace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.emplace_back(line);
    return lines;
}

} // namespace e2e

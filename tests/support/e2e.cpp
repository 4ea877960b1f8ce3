#include "support/e2e.h"

#include "support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// Longer than any one run of the suite takes, far shorter than ctest's limit for a test.
constexpr std::chrono::milliseconds run_limit = std::chrono::minutes(4);

} // namespace

Result run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const test_process::Result p =
        test_process::run(GLOUTO_BINARY, args, env, test_process::limit(run_limit));
    EXPECT_FALSE(p.timed_out) << "the program ran past its time limit and was killed";
    return Result{p.status, p.out, p.err};
}

void exec_glouto(const std::vector<std::string>& args, const std::string& out_path,
                 const std::string& err_path) {
    test_process::exec_program(GLOUTO_BINARY, args, out_path, err_path);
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

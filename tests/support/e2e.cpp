/*
 * Starts the glouto binary as a child process, as the test's own user or an unprivileged one, and
 * takes its trace lines apart as plain text. Both kinds of run end in a Result read after the
 * child has gone. A trace line is kept whole: each lookup searches it again through raw(), and the
 * array lookups cut the slice they get with split_array, which can be applied again to an item
 * that is itself an array.
 */
#include "support/e2e.h"

#include "support/process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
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

// Stands in for both the user and the group id when the user database has no entry for nobody.
constexpr uid_t nobody_fallback = 65534;
// Exit status of a child that failed to drop root, so that run_unprivileged can tell this from a
// failure of the program.
constexpr int cannot_change_user = 126;

bool as_root() {
    return getuid() == 0;
}

// The user the unprivileged runs are made as.
uid_t unprivileged_uid() {
    if (!as_root()) return getuid();
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : nobody_fallback;
}
gid_t unprivileged_gid() {
    if (!as_root()) return getgid();
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_gid : nobody_fallback;
}

} // namespace

Result run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const test_process::Result p =
        test_process::run(GLOUTO_BINARY, args, env, test_process::limit(run_limit));
    // A failed expectation does not return, so the caller still gets what the program wrote before
    // it was killed.
    EXPECT_FALSE(p.timed_out) << "the program ran past its time limit and was killed";
    return Result{p.status, p.out, p.err};
}

void hand_over(const std::string& path) {
    if (!as_root()) return;
    namespace fs = std::filesystem;
    if (chown(path.c_str(), unprivileged_uid(), unprivileged_gid()) != 0)
        ADD_FAILURE() << path << " cannot be given to the unprivileged user";
    // Only the test's own folders: those below the temporary folder.
    const fs::path top = fs::temp_directory_path();
    // With /tmp as the top, /tmp/a/b gives a/b and passes, while /tmp itself gives "." and / gives
    // "..", which end the climb.
    const auto below_top = [&top](const fs::path& p) {
        const fs::path rel = p.lexically_relative(top);
        return !rel.empty() && rel != "." && *rel.begin() != "..";
    };
    for (fs::path up = fs::path(path).parent_path(); below_top(up); up = up.parent_path()) {
        std::error_code ignored;
        // Execute permission on a folder lets the user pass through to a known path without
        // listing the folder; the bits already set stay.
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add, ignored);
    }
}

Result run_unprivileged(const std::vector<std::string>& args) {
    // Paths are taken before the fork, because temp_path names its folder after the process id:
    // called in the child, it would make another folder than the one the parent reads.
    const std::string binary = temp_path("glouto-copy"), home = temp_path("unprivileged-home");
    const std::string out = temp_path("unprivileged.out"), err = temp_path("unprivileged.err");
    std::filesystem::copy_file(GLOUTO_BINARY, binary,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(home);
    // The output files must exist before the fork to be handed over: the child opens them after it
    // has changed user, and may have no right to create files in the test's folder.
    write_file(out, "");
    write_file(err, "");
    for (const std::string& p : {binary, home, out, err}) hand_over(p);
    // Otherwise the child would inherit buffered test output and write it a second time when it
    // reopens its streams.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Makes the child a group leader, which lets wait_child kill whatever the program has
        // started along with it.
        setpgid(0, 0);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        // The order matters: groups and group id go first, since after setuid the process no
        // longer has the right to change them.
        if (as_root() && (setgroups(0, nullptr) != 0 || setgid(unprivileged_gid()) != 0 ||
                          setuid(unprivileged_uid()) != 0)) {
            _exit(cannot_change_user);
        }
        // The build's own binary when that user may reach it, else the copy.
        if (access(GLOUTO_BINARY, X_OK) == 0)
            test_process::exec_program(GLOUTO_BINARY, args, out, err);
        // Reached only when access refused, as exec_program does not return. access tests the real
        // user id, which setuid has already changed.
        test_process::exec_program(binary, args, out, err);
    }
    const int status = test_process::wait_child(pid, test_process::limit(run_limit));
    EXPECT_NE(status, cannot_change_user) << "the run could not leave the root user";
    EXPECT_NE(status, test_process::timed_out_status) << "the program ran past its time limit";
    return Result{status, read_file(out), read_file(err)};
}

void exec_glouto(const std::vector<std::string>& args, const std::string& out_path,
                 const std::string& err_path) {
    test_process::exec_program(GLOUTO_BINARY, args, out_path, err_path);
}

// For example [12,"a,b",[3,4]] gives three items: 12, "a,b" with its quotes, and [3,4]. Text that
// does not start with a bracket gives none.
std::vector<std::string> split_array(const std::string& array) {
    std::vector<std::string> items;
    if (array.size() < 2 || array.front() != '[') return items;
    int depth = 0;
    bool in_string = false;
    std::string current;
    // The outer brackets are left out of the scan, so depth 0 means the top level of the array.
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
    // The last item has no comma after it. An empty array leaves nothing here and so gives no
    // items, not one empty item.
    if (!current.empty()) items.push_back(current);
    return items;
}

TraceLine::TraceLine(std::string text) : text_(std::move(text)) {}

// Returns the value as it stands in the text: in {"f":12,"ghosts":[[1,2],[3,4]]}, f gives 12 and
// ghosts the whole outer array. The opening quote in the pattern keeps f from matching the end of
// a longer key.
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
        // Commas inside a string or an array do not end the value; an array ends it at the first
        // comma or brace after its closing bracket.
        if (depth == 0 && !in_string && (c == ',' || c == '}')) break;
        // A closing bracket without an opening one belongs to an array around this field, so the
        // value stops before it.
        if (depth < 0) break;
    }
    return text_.substr(start, i - start);
}

// A value that does not start with a number, such as null, makes stol throw.
long TraceLine::num(const std::string& key) const {
    return std::stol(raw(key));
}

// Cuts off the first and last character as quotes, so it is for string fields only: the number 123
// would come back as 2.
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

// A file that cannot be opened gives an empty list, the same as an empty trace.
std::vector<TraceLine> read_trace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.emplace_back(line);
    return lines;
}

} // namespace e2e

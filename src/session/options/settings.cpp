#include "session/options/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/folders.h"
#include "base/system_files.h"
#include "base/user_folders.h"
#include "session/options/words.h"
#include "session/outputs/output_files.h"

namespace session {

namespace {

constexpr const char* file_name = "glouto.conf";
constexpr size_t longest_file = 64 * 1024; // a settings file is a few lines; more is not one
constexpr const char* byte_order_mark = "\xEF\xBB\xBF";

// The file as lines, each with its own end, so that it is written back with the ends it had.
struct Line {
    std::string text;
    std::string end; // "\n", "\r\n", "\r", or nothing after the last line
};

struct Lines {
    bool byte_order_mark = false;
    std::vector<Line> lines;
    std::string end = "\n"; // for lines added: the end of the file's first line, else LF
};

Lines split_lines(const std::string& text) {
    Lines out;
    size_t at = 0;
    if (text.compare(0, 3, byte_order_mark) == 0) {
        out.byte_order_mark = true;
        at = 3;
    }
    bool first_end = true;
    while (at < text.size()) {
        const size_t stop = text.find_first_of("\r\n", at);
        Line line;
        line.text = text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
        at = text.size();
        if (stop != std::string::npos) {
            const size_t length = text.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
            line.end = text.substr(stop, length);
            at = stop + length;
            if (first_end) out.end = line.end;
            first_end = false;
        }
        out.lines.push_back(line);
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A line without its comment, split at its '='. False for a line that is not "name = value".
bool split_line(const std::string& line, std::string& name, std::string& value) {
    const std::string text = trimmed(line.substr(0, line.find('#')));
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    name = trimmed(text.substr(0, eq));
    value = trimmed(text.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return !name.empty();
}

bool is_blank(const std::string& line) {
    return trimmed(line.substr(0, line.find('#'))).empty();
}

bool yes_no(const std::string& value, bool& out) {
    if (value == "yes") {
        out = true;
    } else if (value == "no") {
        out = false;
    } else {
        return false;
    }
    return true;
}

const OptionRow* setting_row(const std::string& name) {
    for (const OptionRow& row : option_table()) {
        if (row.setting != nullptr && name == row.setting) return &row;
    }
    return nullptr;
}

// The settings file's name of an option.
std::string setting_of(const char* option) {
    return find_option(option)->setting;
}

// Sets one named setting unless the command line gave it; false when the value does not fit.
bool apply(const std::string& name, const std::string& value, Options& o, std::string& problem) {
    const OptionRow* row = setting_row(name);
    if (row == nullptr && host::is_player_setting(name)) {
        if (host::set_player_setting(o.player, name, value, problem)) return true;
        problem = quoted_word(value) + " " + problem;
        return false;
    }
    if (row == nullptr) {
        problem = quoted_word(name) + " is not a setting";
        return false;
    }
    const bool given = row->given(o);
    if (row->kind == OptionKind::value) {
        Options unused; // a given option's setting is still checked
        return row->set(value, given ? unused : o, problem);
    }
    bool flag = false;
    if (!yes_no(value, flag)) {
        problem = quoted_word(value) + " is not yes or no";
        return false;
    }
    if (!given) o.*row->flag = row->setting_says_off ? !flag : flag;
    return true;
}

// The names and values the changes write, in the order lines are added.
std::vector<std::pair<std::string, std::string>> written_values(const WindowChanges& changes) {
    std::vector<std::pair<std::string, std::string>> values;
    if (changes.fullscreen)
        values.emplace_back(setting_of("--fullscreen"), *changes.fullscreen ? "yes" : "no");
    if (changes.scale) values.emplace_back(setting_of("--scale"), std::to_string(*changes.scale));
    for (const auto& player : changes.player) values.push_back(player);
    return values;
}

// False with `problem` empty when there is no file; false with the reason when there is one that
// is not read. Only a regular file is opened: a FIFO would hold the start until a writer came, and
// a device holds no settings.
bool read_file(const std::string& path, std::string& text, std::string& problem) {
    struct stat st {};
    if (!base::file_status(path, st)) {
        if (errno != ENOENT) problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
        return false;
    }
    // Should the name have become a FIFO since, opening it does not wait.
    const int fd = base::open_to_read(path, base::Reading::file);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<size_t>(st.st_size) > longest_file) {
        problem = "too long for a settings file";
    }
    char buffer[4096];
    while (problem.empty()) {
        const ssize_t n = base::read_some(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem = std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > longest_file) problem = "too long for a settings file";
    }
    close(fd);
    return problem.empty();
}

bool is_other_than_regular(const std::string& path) {
    struct stat st {};
    return base::file_status(path, st) && !S_ISREG(st.st_mode);
}

// Replaces the file at `path` by `text` as a whole: a new hidden file beside it, then renamed over
// it, so that a failed or interrupted write never leaves half a settings file. Symbolic links are
// followed, even one whose target is not there yet: the file they lead to is written, the links
// stay.
bool replace_file(const std::string& path, const std::string& text, std::string& problem) {
    const std::string target = final_path_of(path);
    const std::string folder = target.substr(0, target.rfind('/'));
    if (!base::make_folders(folder)) {
        problem = folder + ": " + std::strerror(errno);
        return false;
    }
    std::string temporary;
    const int fd = make_beside(target, temporary);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (base::file_status(target, st)) base::set_file_mode(fd, st.st_mode & 07777);
    const char* at = text.data();
    size_t left = text.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = base::write_some(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            at += n;
            left -= static_cast<size_t>(n);
        }
    }
    if (ok) ok = base::sync_file(fd);
    const int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok) ok = base::replace_name(temporary, target);
    if (!ok) {
        problem = std::strerror(errno != 0 ? errno : saved);
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace

std::string settings_path() {
    const std::string folder = base::settings_folder();
    return folder.empty() ? "" : folder + "/" + file_name;
}

void apply_settings(const std::string& text, const std::string& path, Options& options,
                    std::vector<std::string>& warnings) {
    std::string name, value, problem;
    int number = 0;
    for (const Line& line : split_lines(text).lines) {
        ++number;
        if (is_blank(line.text)) continue;
        if (!split_line(line.text, name, value)) {
            problem = quoted_word(trimmed(line.text)) + " is not name = value";
        } else if (apply(name, value, options, problem)) {
            continue;
        }
        warnings.push_back(path + ":" + std::to_string(number) + ": " + problem + "; ignored");
    }
}

std::string settings_with(const std::string& text, const WindowChanges& changes) {
    Lines file = split_lines(text);
    std::string name, value;
    const auto values = written_values(changes);
    std::vector<bool> wrote(values.size(), false);
    for (Line& line : file.lines) {
        if (!split_line(line.text, name, value)) continue;
        for (size_t i = 0; i < values.size(); ++i) {
            if (name != values[i].first) continue;
            const size_t comment = line.text.find('#');
            line.text = name + " = " + values[i].second +
                        (comment == std::string::npos ? "" : "  " + line.text.substr(comment));
            wrote[i] = true;
        }
    }
    std::vector<std::string> added;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!wrote[i]) added.push_back(values[i].first + " = " + values[i].second);
    }
    if (!added.empty() && !file.lines.empty() && file.lines.back().end.empty())
        file.lines.back().end = file.end;
    std::string out = file.byte_order_mark ? byte_order_mark : "";
    for (const Line& line : file.lines) out += line.text + line.end;
    for (const std::string& line : added) out += line + file.end;
    return out;
}

void load_settings(Options& options) {
    if (options.no_config) return;
    const std::string path = settings_path();
    if (path.empty()) return;
    std::string text, problem;
    if (!read_file(path, text, problem)) {
        if (!problem.empty())
            std::fprintf(stderr, "glouto: %s: %s; settings ignored\n", path.c_str(),
                         problem.c_str());
        return;
    }
    std::vector<std::string> warnings;
    apply_settings(text, path, options, warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "glouto: %s\n", w.c_str());
}

bool save_settings(const WindowChanges& changes) {
    const std::string path = settings_path();
    if (!changes.any() || path.empty() || is_other_than_regular(path)) return true;
    std::string text, problem;
    if (!read_file(path, text, problem) && !problem.empty()) {
        std::fprintf(stderr, "glouto: %s: %s; settings not saved\n", path.c_str(), problem.c_str());
        return false;
    }
    const std::string updated = settings_with(text, changes);
    if (updated == text) return true;
    if (!replace_file(path, updated, problem)) {
        std::fprintf(stderr, "glouto: %s: %s; settings not saved\n", path.c_str(), problem.c_str());
        return false;
    }
    return true;
}

} // namespace session

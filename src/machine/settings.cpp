/*
 * Reads, applies and rewrites a small text file of "name = value" lines. On the way in,
 * load_settings finds the path, reads the whole file and has apply_settings put each line into
 * Options, with one warning for each line it cannot use. On the way out, save_settings reads the
 * file again, lets settings_with change the two window lines in the text, and replaces the file if
 * the text differs. No state is kept between calls: the file itself carries the settings. Helpers
 * report failure by returning false with the reason in `problem`.
 */
#include "machine/settings.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "machine/words.h"

namespace machine {

namespace {

constexpr const char* folder_name = "glouto";
constexpr const char* file_name = "glouto.conf";
constexpr size_t longest_file = 64 * 1024; // a settings file is a few lines; more is not one

// The carriage return counts as a blank, so a file with CRLF line ends reads the same as one with
// plain newlines.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A line without its comment, split at its '='. False for a line that is not "name = value".
bool split_line(const std::string& line, std::string& name, std::string& value) {
    // The comment goes first, so an '=' inside it does not make a setting: `card = "A220 I5 D1" #
    // mine` gives the name card and the value A220 I5 D1, while `# a = b` is no setting at all.
    const std::string text = trimmed(line.substr(0, line.find('#')));
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    name = trimmed(text.substr(0, eq));
    value = trimmed(text.substr(eq + 1));
    // The length check keeps a lone quote, which is both front and back of its string, from being
    // taken for a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return !name.empty();
}

bool is_blank(const std::string& line) {
    return trimmed(line.substr(0, line.find('#'))).empty();
}

// Exact lower-case words only; on anything else `out` keeps its value.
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

// Sets one named setting unless the command line gave it; false when the value does not fit.
bool apply(const std::string& name, const std::string& value, Options& o, std::string& problem) {
    bool flag = false;
    // The value is checked before `given` is looked at, so a bad line is reported even when the
    // command line overrides it. `inverted` serves an option stored as its opposite: "aspect = no"
    // sets no_aspect to true.
    const auto yes_no_setting = [&](bool given, bool& target, bool inverted) {
        if (!yes_no(value, flag)) {
            problem = quoted_word(value) + " is not yes or no";
            return false;
        }
        if (!given) target = inverted ? !flag : flag;
        return true;
    };
    if (name == "fullscreen") return yes_no_setting(o.given.fullscreen, o.fullscreen, false);
    if (name == "aspect") return yes_no_setting(o.given.aspect, o.no_aspect, true);
    if (name == "integer-scale")
        return yes_no_setting(o.given.integer_scale, o.integer_scale, false);
    if (name == "pause-unfocused")
        return yes_no_setting(o.given.pause_unfocused, o.pause_unfocused, false);
    if (name == "scale") {
        unsigned long n = 0;
        if (!parse_decimal(value, lowest_window_scale, highest_window_scale, n)) {
            problem = quoted_word(value) + " is not a number from " +
                      std::to_string(lowest_window_scale) + " to " +
                      std::to_string(highest_window_scale);
            return false;
        }
        if (!o.given.scale) o.scale = static_cast<int>(n);
        return true;
    }
    if (name == "card") {
        CardSettings card;
        if (!parse_card_settings(value.c_str(), card)) {
            problem = quoted_word(value) + " is not card settings like \"A220 I5 D1\"";
            return false;
        }
        if (!o.card_given) o.card = card;
        return true;
    }
    problem = quoted_word(name) + " is not a setting";
    return false;
}

// Any name but "fullscreen" yields the scale line, so callers pass one of these two names only.
std::string written_line(const std::string& name, const WindowState& state) {
    if (name == "fullscreen")
        return std::string("fullscreen = ") + (state.fullscreen ? "yes" : "no");
    return "scale = " + std::to_string(state.scale);
}

// False with `problem` empty when there is no file; false with the reason when there is one that
// cannot be read.
bool read_file(const std::string& path, std::string& text, std::string& problem) {
    // `problem` must come in empty: the read loop runs only while it is, and the result is taken
    // from it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // The check is on the open descriptor, not the path, so it concerns the very file that is then
    // read. A directory is turned down here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (static_cast<size_t>(st.st_size) > longest_file) {
        problem = "too long for a settings file";
    }
    char buffer[4096];
    while (problem.empty()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem = std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, since the file can grow after fstat gave its size.
        if (text.size() > longest_file) problem = "too long for a settings file";
    }
    close(fd);
    return problem.empty();
}

// Creates the folder and its parents, as mkdir -p does.
bool make_folders(const std::string& folder) {
    // Starts at 1 to step over the leading slash: "/home/u/.config" tries "/home", "/home/u", then
    // the whole path. A part that already exists is no failure.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Replaces the file at `path` by `text` as a whole: a new file beside it, then renamed over it,
// so that a failed or interrupted write never leaves half a settings file. A symbolic link is
// followed: the file it leads to is replaced, the link stays.
bool replace_file(const std::string& path, const std::string& text, std::string& problem) {
    std::string target = path;
    char resolved[PATH_MAX];
    // realpath fails when the file does not exist yet; the path is then used as given.
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    const std::string folder = target.substr(0, target.rfind('/'));
    if (!make_folders(folder)) {
        problem = folder + ": " + std::strerror(errno);
        return false;
    }
    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems.
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // mkstemp creates the file readable by its owner alone, so the old file's permissions are
    // carried over, or 0644 set for a new one.
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    const char* at = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may take only part of the text, so the loop goes on from where it stopped.
    while (ok && left > 0) {
        const ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            at += n;
            left -= static_cast<size_t>(n);
        }
    }
    // The data is forced to disk before the rename, so the name does not come to point at contents
    // still unwritten after a crash.
    if (ok) ok = fsync(fd) == 0;
    const int saved = errno;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        problem = std::strerror(errno != 0 ? errno : saved);
        unlink(temporary.c_str());
    }
    return ok;
}

} // namespace

// A relative path in either variable is passed over as if it were unset. Loading and saving both
// treat the empty result as nothing to do.
std::string settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return "";
    }
    return folder + "/" + folder_name + "/" + file_name;
}

void apply_settings(const std::string& text, const std::string& path, Options& options,
                    std::vector<std::string>& warnings) {
    std::istringstream lines(text);
    std::string line, name, value, problem;
    // Blank and comment lines are counted too, so the number in a warning is the line's place in
    // the file. When a name appears twice, the later line wins.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (is_blank(line)) continue;
        if (!split_line(line, name, value)) {
            problem = quoted_word(trimmed(line)) + " is not name = value";
        } else if (apply(name, value, options, problem)) {
            continue;
        }
        warnings.push_back(path + ":" + std::to_string(number) + ": " + problem + "; ignored");
    }
}

std::string settings_with(const std::string& text, const WindowState& state) {
    std::istringstream lines(text);
    std::string out, line, name, value;
    bool wrote_fullscreen = false, wrote_scale = false;
    while (std::getline(lines, line)) {
        // Matches on the name alone, so a line with an unusable value is rewritten too, and so is
        // each duplicate. With scale 3, "scale=2 # big" becomes "scale = 3  # big"; writing it
        // again changes nothing.
        if (split_line(line, name, value) && (name == "fullscreen" || name == "scale")) {
            const size_t comment = line.find('#');
            line = written_line(name, state) +
                   (comment == std::string::npos ? "" : "  " + line.substr(comment));
            (name == "fullscreen" ? wrote_fullscreen : wrote_scale) = true;
        }
        out += line + "\n";
    }
    if (!wrote_fullscreen) out += written_line("fullscreen", state) + "\n";
    if (!wrote_scale) out += written_line("scale", state) + "\n";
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

bool save_settings(const WindowState& state) {
    const std::string path = settings_path();
    if (path.empty()) return true;
    std::string text, problem;
    // A missing file leaves `text` empty and a new one is made. A file that exists but cannot be
    // read stops the save, since writing then would lose its other lines.
    if (!read_file(path, text, problem) && !problem.empty()) {
        std::fprintf(stderr, "glouto: %s: %s; settings not saved\n", path.c_str(), problem.c_str());
        return false;
    }
    const std::string updated = settings_with(text, state);
    // Unchanged text leaves the file untouched.
    if (updated == text) return true;
    if (!replace_file(path, updated, problem)) {
        std::fprintf(stderr, "glouto: %s: %s; settings not saved\n", path.c_str(), problem.c_str());
        return false;
    }
    return true;
}

} // namespace machine

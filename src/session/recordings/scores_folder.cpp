/*
 * Lists, ranks and stores finished games as one file per game in a folder, with no index beside
 * them. A file's name must agree with its first line before it counts as a kept game, so foreign
 * or damaged files are left out of the ranking. Keeping a game goes through a temporary file, then
 * a free name, then a second reading of the folder that decides which files fall past the tenth
 * place. Nothing is cached between calls: the best score, the listing and the keeping read the
 * folder afresh, so they see what other runs have done to it.
 */
#include "session/recordings/scores_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/folders.h"
#include "base/system_files.h"
#include "base/user_folders.h"
#include "host/files.h"
#include "host/window.h"
#include "session/options/words.h"
#include "session/outputs/output_files.h"

namespace session {

namespace {

constexpr const char* data_subfolder = "/scores";
// The leading dot and the missing .txt suffix make kept_name refuse this name, so a temporary file
// left by an interrupted run is passed over without a message.
constexpr const char* temporary_name = "/.glouto-kept.XXXXXX";
constexpr const char* kept_suffix = ".txt";
constexpr size_t stamp_size = 15;     // YYYYMMDD-HHMMSS
constexpr size_t longest_head = 4096; // the header and the mark come first
constexpr int seconds_to_try = 60;    // a name taken already: the next second's

// The range is checked against the size before the iterators are formed, so a short text gives
// false. A count of zero gives false too, so an empty score is no number.
bool digits(const std::string& text, size_t from, size_t count) {
    if (from + count > text.size() || count == 0) return false;
    return std::all_of(text.begin() + static_cast<long>(from),
                       text.begin() + static_cast<long>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// YYYYMMDD-HHMMSS-SCORE.txt: the stamp and the score as written, or false.
bool kept_name(const std::string& name, std::string& stamp, std::string& score) {
    const size_t suffix = std::strlen(kept_suffix);
    // At least one character must remain between the second dash and the suffix. In
    // 20240131-235959-12000.txt the score starts at 16 and has 25 - 4 - 15 - 1 = 5 characters. The
    // size test comes first because the subtraction after it would wrap on a shorter name.
    if (name.size() <= stamp_size + 1 + suffix ||
        name.compare(name.size() - suffix, suffix, kept_suffix) != 0)
        return false;
    // Only the shape is checked, not the calendar: eight digits, a dash, six digits, a dash.
    if (!digits(name, 0, 8) || name[8] != '-' || !digits(name, 9, 6) || name[stamp_size] != '-')
        return false;
    score = name.substr(stamp_size + 1, name.size() - suffix - stamp_size - 1);
    if (!digits(score, 0, score.size())) return false;
    stamp = name.substr(0, stamp_size);
    return true;
}

// Whether a score written in digits is more than MEILLEUR shows, however many digits it has.
bool over_shown_score(const std::string& digits) {
    // Leading zeros are dropped so that the length of the text says nothing of its size: 00012
    // becomes 12. A score of zeros alone becomes empty, which is not over the limit.
    const std::string significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    unsigned long value = 0;
    // What is left is digits only, so parse_decimal can refuse it just for being above the
    // maximum.
    return !significant.empty() && !parse_decimal(significant, 0, max_starting_best, value);
}

// The first lines of a file, up to the bound; why not, when it cannot be read.
std::string head_of(const std::string& path, std::string& reason) {
    const int fd = base::open_to_read(path, base::Reading::file_no_follow);
    if (fd < 0) {
        reason = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return "";
    }
    std::string text;
    struct stat st {};
    // The type is checked on the open descriptor rather than on the path, so the answer is about
    // the very file that is then read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.resize(longest_head);
        const ssize_t n = base::read_some(fd, text.data(), text.size());
        // A failed or empty read leaves an empty text and no reason; read_kept_file then refuses
        // the file for its missing header line.
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    } else {
        reason = "it is not a file";
    }
    close(fd);
    return text;
}

// Whether `name` is a kept game of the folder (read into `game`). A file named as one that is not
// one gets the reason in `reason`; a file of another name none.
bool read_kept_file(const std::string& folder, const std::string& name, KeptGame& game,
                    std::string& reason) {
    std::string stamp, score;
    // Returning with the reason still empty is what marks a file of no concern, such as the
    // entries for the folder itself and its parent.
    if (!kept_name(name, stamp, score)) return false;
    if (over_shown_score(score)) {
        reason = "its score " + printable(score) + " is more than MEILLEUR shows (at most " +
                 std::to_string(max_starting_best) + ")";
        return false;
    }
    const std::string head = head_of(folder + "/" + name, reason);
    // An empty reason is the sign that head_of succeeded, so the caller must pass in an empty
    // string. read_kept_folder makes a new one for each entry.
    if (!reason.empty()) return false;
    const size_t first_end = head.find('\n');
    // The score is compared as text, so a name with leading zeros is refused: 00500 is not the 500
    // that to_string writes.
    if (first_end == std::string::npos || !parse_kept_header(head.substr(0, first_end), game) ||
        std::to_string(game.score) != score) {
        reason = "its first line is not the header of a kept game of score " + printable(score);
        return false;
    }
    const size_t second_end = head.find('\n', first_end + 1);
    // The mark counts only as the whole second line, ended by a newline within the bytes read.
    // Otherwise the game is unassisted and its speed stays as it was.
    game.assisted =
        second_end != std::string::npos &&
        parse_assisted_line(head.substr(first_end + 1, second_end - first_end - 1), game.speed);
    game.stamp = stamp;
    game.file = folder + "/" + name;
    return true;
}

// Why the scores folder cannot be read after opendir failed with `error`; "" when it is simply
// not there yet.
std::string unreadable_folder(const std::string& folder, int error) {
    // A dangling link also gives ENOENT, so it has to be told apart from a folder that was never
    // made, which is no error.
    if (error != ENOENT) return std::strerror(error);
    return base::is_link(folder) ? "a symbolic link that leads nowhere" : "";
}

// Gives the 15 characters that kept_name expects at the start of a name, in local time.
std::string stamp_of(std::time_t when) {
    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// The recording in a hidden file of the folder, on the disk; its path, or "" with `error`.
std::string write_temporary(const std::string& folder, const std::string& recording,
                            std::string& error) {
    std::string path = folder + temporary_name;
    const int fd = base::make_temporary(path);
    if (fd < 0) {
        error = std::strerror(errno);
        return "";
    }
    bool ok = host::write_all(fd, recording.data(), recording.size()) && base::sync_file(fd);
    // Taken before close, which may put its own error in errno and hide why the write or the sync
    // failed.
    const int saved = errno;
    // The close stands first in the condition so that it runs even when the write has failed.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        error = std::strerror(saved != 0 ? saved : errno);
        unlink(path.c_str());
        return "";
    }
    return path;
}

// Gives the written file its name, never taking one that exists: the game's second, else the
// next free one.
bool name_kept_file(const std::string& folder, const std::string& temporary, KeptGame& game,
                    std::time_t when, std::string& error) {
    // Two games collide only when both second and score are equal. If 20240131-120000-12000.txt
    // exists, 20240131-120001-12000.txt is tried next, for at most 60 names.
    for (int later = 0; later < seconds_to_try; ++later) {
        const std::string stamp = stamp_of(when + later);
        const std::string path = folder + "/" + stamp + "-" + std::to_string(game.score) + ".txt";
        if (base::add_new_name(temporary, path)) {
            game.stamp = stamp;
            game.file = path;
            return true;
        }
        // Another second helps only against a name already taken; other errors end the search at
        // once, with errno still telling why.
        if (errno != EEXIST) break;
    }
    error = std::strerror(errno);
    return false;
}

} // namespace

std::string scores_folder() {
    const std::string folder = base::data_folder();
    return folder.empty() ? "" : folder + data_subfolder;
}

// Reading goes on past files that are refused, so one bad file does not hide the others. The
// folder's order of entries is arbitrary, hence both lists are sorted at the end.
KeptFolder read_kept_folder(const std::string& folder) {
    KeptFolder kept;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        kept.error = unreadable_folder(folder, errno);
        return kept;
    }
    while (const dirent* entry = readdir(dir)) {
        KeptGame game;
        std::string reason;
        if (read_kept_file(folder, entry->d_name, game, reason))
            kept.games.push_back(game);
        else if (!reason.empty())
            kept.not_kept.push_back(folder + "/" + entry->d_name + ": not a kept game: " + reason);
    }
    closedir(dir);
    std::sort(kept.games.begin(), kept.games.end(), ranks_before);
    std::sort(kept.not_kept.begin(), kept.not_kept.end());
    return kept;
}

std::vector<KeptGame> read_kept_games(const std::string& folder) {
    return read_kept_folder(folder).games;
}

KeepResult keep_game(const std::string& folder, KeptGame& game, const std::string& recording,
                     std::time_t when, std::string& error) {
    // Checked before anything is written, so a game that does not rank neither creates the folder
    // nor touches the disk.
    if (!enters_kept_games(read_kept_games(folder), game.score))
        return KeepResult::not_among_the_best;
    if (!base::make_folders(folder)) {
        error = std::strerror(errno);
        return KeepResult::failed;
    }
    const std::string temporary = write_temporary(folder, recording, error);
    if (temporary.empty()) return KeepResult::failed;
    const bool named = name_kept_file(folder, temporary, game, when, error);
    // Done whether or not naming worked: after success the recording lives on under its final
    // name, after failure nothing must remain.
    unlink(temporary.c_str());
    if (!named) return KeepResult::failed;
    // Read again because the folder now holds the new game, and perhaps one of another run. With
    // ten kept before, the list has eleven and index 10 is removed. Files refused by
    // read_kept_file are not in the list, so they are never deleted here.
    const std::vector<KeptGame> kept = read_kept_games(folder);
    for (size_t i = kept_games_limit; i < kept.size(); ++i) unlink(kept[i].file.c_str());
    base::sync_folder(folder);
    return KeepResult::kept;
}

bool store_keeps_games(const Options& o) {
    return !o.headless && o.play_file.empty() && !o.no_config && !scores_folder().empty();
}

uint32_t store_best_score() {
    const std::vector<KeptGame> kept = read_kept_games(scores_folder());
    // The list is sorted best first, and scores above what MEILLEUR shows were left out while
    // reading, so the front one can be used as a starting best.
    return kept.empty() ? 0 : kept.front().score;
}

void store_game_over(const KeptGame& game, const std::string& recording) {
    const std::string folder = scores_folder();
    // A copy, since keep_game writes the final stamp and path into the game it is given.
    KeptGame kept = game;
    std::string error;
    // A player who started the game from the desktop's menu sees the title, never stderr.
    switch (keep_game(folder, kept, recording, std::time(nullptr), error)) {
    case KeepResult::kept: say_game_kept(game.score, "--scores lists them"); break;
    case KeepResult::failed:
        std::fprintf(stderr, "glouto: %s: the game of %u points could not be kept (%s)\n",
                     folder.c_str(), game.score, error.c_str());
        host::window::show_message("the game of " + std::to_string(game.score) +
                                   " points could not be kept: " + error);
        break;
    case KeepResult::not_among_the_best: break;
    }
}

int store_list() {
    const std::string folder = scores_folder();
    if (folder.empty()) {
        std::fprintf(stderr,
                     "glouto: no scores folder: neither XDG_DATA_HOME nor HOME names one\n");
        return 1;
    }
    const KeptFolder kept = read_kept_folder(folder);
    if (!kept.error.empty()) {
        std::fprintf(stderr, "glouto: %s: the scores folder cannot be read (%s)\n", folder.c_str(),
                     kept.error.c_str());
        return 1;
    }
    // Refused files are reported on the error stream and do not change the exit status; the
    // listing itself goes to standard output.
    for (const std::string& line : kept.not_kept)
        std::fprintf(stderr, "glouto: %s\n", line.c_str());
    std::string text;
    if (kept.games.empty()) text = "no game kept yet in " + folder + "\n";
    for (size_t i = 0; i < kept.games.size(); ++i)
        text += kept_game_line(i + 1, kept.games[i]) + "\n";
    return write_standard_output(text) ? 0 : 1;
}

} // namespace session

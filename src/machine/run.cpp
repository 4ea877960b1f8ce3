#include "machine/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flow/program.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/files.h"
#include "machine/gameport.h"
#include "machine/io.h"
#include "machine/keyboard.h"
#include "machine/machine_state.h"
#include "machine/settings.h"
#include "machine/window.h"
#include "machine/words.h"

namespace machine {

namespace {

HostState host;
std::string blaster_value;

void on_signal(int) {
    request_leave();
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Whether a file can be created or replaced at `path`, without touching it: so that one bad
// output path leaves every other output file as it was.
bool can_write(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return !S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(folder.c_str(), W_OK | X_OK) == 0;
}

bool check_outputs(const Options& o, std::string& error) {
    for (const std::string* path : {&o.record_file, &o.trace_file, &o.wav_file}) {
        if (!path->empty() && !can_write(*path)) {
            error = *path + ": cannot be written";
            return false;
        }
    }
    return true;
}

bool open_output(const std::string& path, FILE*& file, std::string& error) {
    if (path.empty()) return true;
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

bool quiet_argument(const Options& o) {
    return !o.game_args.empty() && !o.game_args.front().empty() && o.game_args.front()[0] == 'q';
}

// The settings the command line and the host give: no card with --nosound or q, else the card
// of --card and the BLASTER of the host, or the card's own.
RunSettings command_line_settings(const Options& o) {
    RunSettings s;
    s.nosound = o.nosound || quiet_argument(o);
    s.card = o.card;
    s.has_blaster = true;
    const char* value = std::getenv("BLASTER");
    s.blaster = value != nullptr ? value : card_text(o.card);
    return s;
}

// A file's settings line sets the run; the command line may repeat it but not say otherwise.
bool take_file_settings(const Options& o, const std::string& path, const Script& script,
                        bool& taken, RunSettings& settings, std::string& error) {
    if (!script.has_settings) return true;
    const RunSettings& file = script.settings;
    std::string clash;
    if (file.nosound && o.card_given) clash = "--card";
    if (!file.nosound && o.nosound) clash = "--nosound";
    if (!file.nosound && quiet_argument(o)) clash = "the argument " + quoted_word(o.game_args[0]);
    if (!file.nosound && o.card_given && card_text(o.card) != card_text(file.card))
        clash = "--card " + quoted_word(card_text(o.card));
    if (!clash.empty()) {
        error = path + ": its settings line (" + format_settings(file) + ") contradicts " + clash;
        return false;
    }
    if (taken && !same_settings(settings, file)) {
        error = path + ": its settings line contradicts that of the other input file";
        return false;
    }
    taken = true;
    settings = file;
    return true;
}

bool load_inputs(const Options& o, std::string& error) {
    Script script, playback;
    if (!o.script_file.empty() && !read_script_file(o.script_file, script, error)) return false;
    if (!o.play_file.empty() && !read_script_file(o.play_file, playback, error)) return false;
    RunSettings settings = command_line_settings(o);
    bool taken = false;
    if (!take_file_settings(o, o.play_file, playback, taken, settings, error) ||
        !take_file_settings(o, o.script_file, script, taken, settings, error)) {
        return false;
    }
    host.script.events = std::move(script.events);
    host.playback.events = std::move(playback.events);
    host.playing_back = !o.play_file.empty();
    host.settings = settings;
    host.settings_ready = true;
    return true;
}

} // namespace

HostState& host_state() {
    return host;
}
const Options& options() {
    return host.options;
}
FILE* trace_file() {
    return host.trace;
}

const char* dos_getenv(const char* name) {
    const bool blaster = std::strcmp(name, "BLASTER") == 0;
    if (blaster && host.settings_ready) {
        return host.settings.has_blaster ? host.settings.blaster.c_str() : nullptr;
    }
    if (const char* value = std::getenv(name)) return value;
    if (blaster) {
        blaster_value = card_text(sound_card_settings());
        return blaster_value.c_str();
    }
    return nullptr;
}

void console_print(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

StartResult start(const Options& o, std::string& error) {
    host.options = o;
    if (!load_inputs(o, error) || !check_outputs(o, error)) return StartResult::bad_file;
    CardSettings card = host.settings.card;
    card.present = !host.settings.nosound;
    sound_card_configure(card);
    sound_card_set_output_available(true);
    if (!o.headless) {
        if (!window::open(o, error)) return StartResult::no_display;
        // Whether the card answers never depends on the host: without a device it plays into
        // nothing, so that a game takes the same course on every machine.
        if (card.present && !audio::open())
            std::fprintf(stderr, "glouto: no audio device found; playing without sound\n");
    }
    if (!open_output(o.record_file, host.record, error) ||
        !open_output(o.trace_file, host.trace, error)) {
        return StartResult::bad_file;
    }
    if (host.record != nullptr) {
        std::fprintf(host.record, "%s\n", format_settings(host.settings).c_str());
        std::fflush(host.record);
    }
    if (!o.wav_file.empty() && !wav_open(o.wav_file)) {
        error = o.wav_file + ": cannot be written";
        return StartResult::bad_file;
    }
    return StartResult::ok;
}

void stop() {
    window::close();
    audio::close();
    wav_close();
    for (FILE** f : {&host.record, &host.trace}) {
        if (*f != nullptr) std::fclose(*f);
        *f = nullptr;
    }
}

void reset_machine() {
    stop();
    host = HostState{};
    reset_display();
    reset_keyboard();
    reset_gameport();
    reset_clock();
    reset_io();
    reset_sound_card();
}

int run_program(int argc, const char* const* argv) {
    Options o;
    std::string error;
    if (!parse_command_line(argc, argv, o, error)) {
        std::fprintf(stderr, "glouto: %s\n", error.c_str());
        return 2;
    }
    if (o.show_help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (o.show_version) {
        std::printf("glouto %s\n", GLOUTO_VERSION);
        return 0;
    }
    load_settings(o);
    install_signal_handlers(); // a signal while the back end opens leaves at the first retrace
    switch (start(o, error)) {
    case StartResult::ok: break;
    case StartResult::bad_file:
        std::fprintf(stderr, "glouto: %s\n", error.c_str());
        stop();
        return 2;
    case StartResult::no_display:
        std::fprintf(stderr, "glouto: %s; try --headless\n", error.c_str());
        stop();
        return 1;
    }
    std::vector<const char*> game_argv{argv[0]};
    for (const std::string& a : host.options.game_args) game_argv.push_back(a.c_str());
    glouto_main(static_cast<int>(game_argv.size()), game_argv.data());
    // A DOS program must reset the card before it ends, or the card plays on after it.
    if (sound_card_playing()) std::fprintf(stderr, "glouto: the sound card was left playing\n");
    if (window::is_open() && !host.options.no_config) save_settings(window::state());
    stop();
    return 0;
}

} // namespace machine

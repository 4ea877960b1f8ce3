#include "machine/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/files.h"
#include "machine/game_report.h"
#include "machine/gameport.h"
#include "machine/io.h"
#include "machine/keyboard.h"
#include "machine/machine_state.h"
#include "machine/scores.h"
#include "machine/settings.h"
#include "machine/verify.h"
#include "machine/window.h"
#include "machine/words.h"

namespace machine {

namespace {

HostState host;
std::string blaster_value;

bool console_line_open; // the console's last text did not end its line
// Where the console's text goes: standard output, unless an output of the run is written there.
FILE* console = stdout;

void on_signal(int) {
    request_leave();
}

// A closed terminal leaves like an interrupt; a pipe whose reader has gone fails the write that
// finds it, which then ends the run like any other failed write.
void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// DOS put its prompt on a line of its own after a program's last text; a shell needs the line
// end for that.
void end_console_line() {
    if (!console_line_open || console == nullptr) return;
    std::fputc('\n', console);
    std::fflush(console);
    console_line_open = false;
}

// Every file the run names, inputs first, for the check that no output is also an input or
// another output.
std::vector<NamedFile> named_files(const Options& o) {
    std::vector<NamedFile> files;
    const auto add = [&files](const char* option, const std::string& path, bool output) {
        if (!path.empty()) files.push_back({option, path, output});
    };
    add("--script", o.script_file, false);
    add("--play", o.play_file, false);
    add("--record", o.record_file, true);
    add("--trace", o.trace_file, true);
    add("--wav", o.wav_file, true);
    for (const Snap& snap : o.snaps) add("--snap", snap.file, true);
    return files;
}

// A recording, a trace, a WAV or a picture on standard output stays whole and usable only when
// nothing else is written there, so the console's text then goes to standard error.
FILE* console_stream(const std::vector<NamedFile>& files) {
    for (const NamedFile& f : files) {
        if (f.output && names_standard_output(f.path)) return stderr;
    }
    return stdout;
}

bool check_snapshots(const Options& o, std::string& error) {
    for (const Snap& snap : o.snaps) {
        if (o.frames != 0 && snap.retrace > o.frames) {
            error = "option --snap: retrace " + std::to_string(snap.retrace) +
                    " comes after the last one, --frames " + std::to_string(o.frames);
            return false;
        }
        if (!check_snapshot_place(snap.file, error)) return false;
    }
    return true;
}

// Makes every output, each beside its final name, and only then gives them their names.
bool open_outputs(const Options& o, std::string& error) {
    std::vector<OutputFile*> made;
    const auto make = [&made, &error](const std::string& name, OutputFile& out) {
        if (name.empty()) return true;
        if (!prepare_output(name, out, error)) return false;
        made.push_back(&out);
        return true;
    };
    if (!make(o.record_file, host.record) || !make(o.trace_file, host.trace) ||
        !make(o.wav_file, host.wav) || !commit_outputs(made, error)) {
        for (OutputFile* out : made) close_output(*out);
        return false;
    }
    if (host.record.fd >= 0) {
        const std::string line = format_settings(host.settings) + "\n";
        output_write(host.record, line.data(), line.size());
    }
    if (host.wav.fd >= 0) wav_open(host.wav);
    return true;
}

void report_missed_snapshots() {
    const std::vector<Snap>& snaps = host.options.snaps;
    host.snaps_taken.resize(snaps.size());
    for (size_t i = 0; i < snaps.size(); ++i) {
        if (!host.snaps_taken[i]) {
            report_file_failure(snaps[i].file, "not written: the run ended before retrace " +
                                                   std::to_string(snaps[i].retrace));
        }
    }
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

bool take_inputs(const Options& o, Script script, Script playback, std::string& error) {
    RunSettings settings = command_line_settings(o);
    bool taken = false;
    if (!take_file_settings(o, o.play_file, playback, taken, settings, error) ||
        !take_file_settings(o, o.script_file, script, taken, settings, error)) {
        return false;
    }
    // Headless, a replay leaves at its end line unless --frames says otherwise.
    if (o.headless && o.frames == 0 && playback.has_end)
        host.options.frames = std::max<uint32_t>(playback.end_frame, 1);
    prepare_scores(o, taken, settings);
    host.script.events = std::move(script.events);
    host.playback.events = std::move(playback.events);
    host.playing_back = !o.play_file.empty();
    host.settings = settings;
    host.settings_ready = true;
    return true;
}

bool load_inputs(const Options& o, std::string& error) {
    Script script, playback;
    if (!o.script_file.empty() && !read_script_file(o.script_file, script, error)) return false;
    if (!o.play_file.empty() && !read_script_file(o.play_file, playback, error)) return false;
    return take_inputs(o, std::move(script), std::move(playback), error);
}

// What every start does once its inputs are taken: the card, the back end and the outputs.
StartResult start_machine(const Options& o, std::string& error) {
    console = console_stream(named_files(o));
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
    if (!open_outputs(o, error)) return StartResult::bad_file;
    return StartResult::ok;
}

} // namespace

HostState& host_state() {
    return host;
}
const Options& options() {
    return host.options;
}
bool trace_wanted() {
    return host.trace.fd >= 0 && !host.trace.failed;
}

void write_trace(const char* line, size_t size) {
    std::string whole(line, size);
    whole += '\n';
    output_write(host.trace, whole.data(), whole.size());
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
    if (*text == '\0' || console == nullptr) return;
    std::fputs(text, console);
    std::fflush(console);
    console_line_open = text[std::strlen(text) - 1] != '\n';
}

StartResult start(const Options& o, std::string& error) {
    host.options = o;
    if (!check_distinct_files(named_files(o), error) || !load_inputs(o, error) ||
        !check_snapshots(o, error)) {
        return StartResult::bad_file;
    }
    return start_machine(o, error);
}

StartResult start_replay(const Options& o, Script playback, std::string& error) {
    host.options = o;
    if (!take_inputs(o, Script{}, std::move(playback), error)) return StartResult::bad_file;
    return start_machine(o, error);
}

void silence_console() {
    console = nullptr;
}

void stop() {
    window::close();
    audio::close();
    wav_close();
    for (OutputFile* out : {&host.record, &host.trace, &host.wav}) close_output(*out);
}

void reset_machine() {
    stop();
    host = HostState{};
    reset_output_failures();
    console_line_open = false;
    console = stdout;
    reset_display();
    reset_keyboard();
    reset_gameport();
    reset_clock();
    reset_io();
    reset_sound_card();
    reset_game_report();
    reset_scores();
}

int run_program(int argc, const char* const* argv, GameMain game_main) {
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
    if (o.show_scores) return list_kept_games();
    if (!o.verify_file.empty()) return verify_recording(o, game_main);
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
    game_main(static_cast<int>(game_argv.size()), game_argv.data());
    // A DOS program must reset the card before it ends, or the card plays on after it.
    if (sound_card_playing()) std::fprintf(stderr, "glouto: the sound card was left playing\n");
    end_console_line();
    if (window::is_open() && !host.options.no_config) save_settings(window::state());
    stop();
    report_missed_snapshots();
    return any_output_failed() ? 1 : 0;
}

} // namespace machine

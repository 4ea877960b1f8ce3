// The table of a run's outputs. Each entry says its option and the files the command line names
// for it, how it is checked, made and begun, what it writes after the devices of each retrace, how
// time travel cuts it back (or why it cannot), and how it is finished, closed and reset. The run
// (session/run/run) and time travel loop over it, in its order: a new output is one entry here
// and its writer in session/outputs/.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "pc/retrace.h"
#include "session/options/options.h"
#include "session/outputs/output_files.h"
#include "session/recordings/script.h"
#include "session/travel/time_travel.h"

namespace session {

struct RunOutput {
    const char* option = nullptr; // "--trace", as the check of distinct files names it
    std::vector<std::string> (*files)(const Options& options) = nullptr; // "" where none
    // Once the inputs are read, before the back end opens; `last` names what sets the last retrace
    // when not --frames. False with one line in `error`.
    bool (*check)(const Options& options, const std::string& last, std::string& error) = nullptr;
    // Its one file, made with the others beside its final name (nullptr: it writes whole files as
    // it goes); given that name with the others, or when it is closed whole.
    OutputFile& (*file)() = nullptr;
    bool (*make)(const std::string& name, OutputFile& out, std::string& error) = prepare_output;
    bool named_when_closed = false;
    // Its first bytes, once every output has its name (nullptr: none).
    void (*begin)(OutputFile& out, const RunSettings& settings, const Options& options) = nullptr;
    pc::RetraceHook retrace = nullptr; // after the devices, in the table's order (nullptr: none)
    time_travel::Output travel;
    void (*finish)() = nullptr; // before the files are closed: what makes it whole
    void (*at_end)(const Options& options) = nullptr; // the program has left, before the farewell
    void (*report)() = nullptr; // once every file is closed: what it failed to write
    void (*reset)() = nullptr;  // back to the start (nullptr: its file's owner resets it)
};

std::span<const RunOutput> run_outputs();

} // namespace session

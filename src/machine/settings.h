// The settings file: the window's options remembered from one run to the next, in
// $XDG_CONFIG_HOME/glouto/glouto.conf (else ~/.config/glouto/glouto.conf).
#pragma once
#include <string>
#include <vector>

#include "machine/host.h"

namespace machine {

// Where the settings file is for this environment; empty when neither XDG_CONFIG_HOME (an
// absolute path) nor HOME says.
std::string settings_path();

// Applies the lines of a settings file to `options`, except what the command line gave. Each
// malformed line adds one warning naming `path` and the line, and is otherwise ignored.
void apply_settings(const std::string& text, const std::string& path, Options& options,
                    std::vector<std::string>& warnings);

// The window's state as it is written back.
struct WindowState {
    bool fullscreen = false;
    int scale = 1;
};

// The file's text with the window's state in it: the lines that set these names get the new
// values, missing names are added at the end, every other line stays as it was.
std::string settings_with(const std::string& text, const WindowState& state);

// Reads the settings file (when there is one) into `options`; warnings go to stderr.
void load_settings(Options& options);
// Writes the window's state back into the settings file, keeping its other lines. False (and
// one line on stderr) when it cannot be written.
bool save_settings(const WindowState& state);

} // namespace machine

// The settings file: the window's options remembered from one run to the next, in
// $XDG_CONFIG_HOME/glouto/glouto.conf (else ~/.config/glouto/glouto.conf).
#pragma once
#include <string>
#include <vector>

#include "session/options/options.h"

namespace session {

// Where the settings file is for this environment; empty when neither XDG_CONFIG_HOME (an
// absolute path) nor HOME says.
std::string settings_path();

// Applies the lines of a settings file to `options`, except what the command line gave. Each
// malformed line adds one warning naming `path` and the line, and is otherwise ignored. A line
// ends at LF, CRLF or a CR alone; a leading UTF-8 byte order mark is read as nothing.
void apply_settings(const std::string& text, const std::string& path, Options& options,
                    std::vector<std::string>& warnings);

// What the player changed in the window (host/window.h) is what a run writes back.
using host::WindowChanges;

// The file's text with the changes in it: the lines that set these names get the new values,
// missing names are added at the end, every other line stays as it was. The file's line ends
// (LF, CRLF or CR) and a leading UTF-8 byte order mark are kept.
std::string settings_with(const std::string& text, const WindowChanges& changes);

// Reads the settings file (when there is one) into `options`; warnings go to stderr.
void load_settings(Options& options);
// Writes the changes into the settings file, keeping its other lines; a file that is not a
// regular file (said so at start) is left alone. False (and one line on stderr) when it cannot be
// written.
bool save_settings(const WindowChanges& changes);

} // namespace session

// The command line of glouto-board.
#pragma once
#include <chrono>
#include <string>

#include "api.h"
#include "verifier.h"
#include "worker.h"

namespace board {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8071;
    std::string database; // empty: $XDG_DATA_HOME/glouto/board.sqlite; or postgresql://…
    std::string glouto;   // empty: the glouto beside this program
    BoardSettings board;
    VerifierLimits limits;
    bool verifier = false;         // a verifier worker of a PostgreSQL board, not a front
    std::chrono::seconds lease{0}; // 0: the verifier's wall-clock limit and a margin
    bool show_help = false, show_version = false;
};

// False with one line in `error` on bad usage.
bool parse_options(int argc, const char* const* argv, Options& out, std::string& error);
std::string help_text();

// $XDG_DATA_HOME/glouto/board.sqlite (else ~/.local/share/glouto/board.sqlite); empty when
// neither names a folder.
std::string default_database();
// The glouto program in the folder of this one.
std::string glouto_beside_this_program();

} // namespace board

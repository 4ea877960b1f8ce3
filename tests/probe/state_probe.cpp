// The program, for the tests of saved states across processes: run as glouto is, with one more
// thing to do first.
//   glouto_state_probe save N FILE [glouto's arguments]  writes the run state of retrace N to FILE
//   glouto_state_probe load FILE [glouto's arguments]    starts the run from the state in FILE
// A state this process cannot restore gets one line naming it and exit status 2.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow/program.h"
#include "gfx/icon.h"
#include "session/run/run.h"
#include "session/travel/time_travel.h"

namespace {

std::string state_file;

void write_state(const std::vector<uint8_t>& state) {
    std::ofstream out(state_file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(state.data()),
              static_cast<std::streamsize>(state.size()));
}

int usage() {
    std::fputs("usage: glouto_state_probe save N FILE [ARGS] | load FILE [ARGS]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    give_window_icon();
    if (argc < 3) return usage();
    const std::string verb = argv[1];
    int first = 0;
    if (verb == "save" && argc >= 4) {
        state_file = argv[3];
        session::time_travel::take_state_at(static_cast<uint32_t>(std::stoul(argv[2])),
                                            write_state);
        first = 4;
    } else if (verb == "load") {
        state_file = argv[2];
        std::ifstream in(state_file, std::ios::binary);
        const std::vector<uint8_t> state(std::istreambuf_iterator<char>(in), {});
        std::string error;
        if (!session::time_travel::fits(state, error)) {
            std::fprintf(stderr, "glouto: %s: %s\n", state_file.c_str(), error.c_str());
            return 2;
        }
        session::time_travel::start_from(state);
        first = 3;
    } else {
        return usage();
    }
    std::vector<const char*> args{argv[0]};
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);
    return session::run_program(static_cast<int>(args.size()), args.data(), glouto_main);
}

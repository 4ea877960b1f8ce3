/*
 * Turns the program's arguments into an Options value, or into one line of error text at the first
 * word it cannot accept. parse_options sorts words into flags, which set_flag applies, and options
 * with a value, which take checks and stores. Numbers go through one strict reader with a range,
 * so a bad number is refused, not clamped. The last two functions work out default paths for a
 * caller whose options left them empty; parsing itself never calls them.
 */
#include "options.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace board {

namespace {

// The value forms in the table below and in its error messages repeat these limits as plain text,
// so a changed limit must be changed there too.
constexpr int most_workers = 64, most_waiting = 1024, most_per_minute = 100000;
constexpr int most_memory_mib = 65536;
constexpr int most_seconds = 3600;
constexpr int wall_per_cpu = 2; // a verifier waiting, not computing, is killed in twice the time
constexpr int most_port = 65535;
constexpr int most_wait = 3600, most_lease = 86400;
constexpr unsigned long mib = 1024 * 1024;

// Reads plain decimal digits only: a sign, a space or a unit is refused, and `out` changes only on
// success. Six characters at most keep atoi far from overflow, so a `highest` above 999999 could
// not be reached. Leading zeros count towards the six: "000004" gives 4, "0000004" is refused.
bool number(const std::string& text, int lowest, int highest, int& out) {
    if (text.empty() || text.size() > 6) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const int n = std::atoi(text.c_str());
    if (n < lowest || n > highest) return false;
    out = n;
    return true;
}

// HOST:PORT, the host an IPv4 address, a name, or an IPv6 address in brackets.
bool listen_address(const std::string& v, Options& o) {
    // The last colon parts host from port, since an IPv6 host has colons of its own: "[::1]:8071"
    // gives "[::1]" and 8071.
    const size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = v.substr(0, colon);
    if (host.front() == '[') {
        // At least one character must stand between the brackets, so "[]" is refused. They are
        // dropped here, and main puts them back when it prints the address.
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    // The port is stored before the host, but a refused port leaves both as they were.
    if (!number(v.substr(colon + 1), 0, most_port, o.port)) return false;
    o.host = host;
    return true;
}

struct Valued {
    const char* name;
    const char* what; // the value's form, for messages
};

// A name listed here also needs its branch in take; without one, its value would be accepted and
// then dropped.
constexpr Valued valued[] = {
    {"--listen", "HOST:PORT"},
    {"--db", "FILE or postgresql://…"},
    {"--site", "DIR"},
    {"--workers", "a number from 1 to 64"},
    {"--queue", "a number from 0 to 1024"},
    {"--rate", "a number from 0 to 100000"},
    {"--glouto", "FILE"},
    {"--verify-memory", "a number of MiB from 0 to 65536"},
    {"--verify-seconds", "a number of seconds from 1 to 3600"},
    {"--wait", "a number of seconds from 0 to 3600"},
    {"--lease", "a number of seconds from 1 to 86400"},
};

// These are matched as whole words, so "--help=x" is not a flag and ends as an unknown option.
constexpr const char* flags[] = {"--help", "-h", "--version", "--verifier", "--behind-proxy"};

void set_flag(const std::string& arg, Options& o) {
    if (arg == "--help" || arg == "-h") o.show_help = true;
    if (arg == "--version") o.show_version = true;
    if (arg == "--verifier") o.verifier = true;
    if (arg == "--behind-proxy") o.board.behind_proxy = true;
}

// Stores one value that parse_options has already found to be non-empty. Plain numbers return at
// once with the reader's verdict; those that need converting are read into a local first, so a
// refused one leaves the options untouched.
bool take(const std::string& name, const std::string& v, Options& o) {
    int memory = 0, seconds = 0, lease = 0;
    if (name == "--listen") return listen_address(v, o);
    if (name == "--db") o.database = v;
    if (name == "--site") o.board.site = v;
    if (name == "--glouto") o.glouto = v;
    if (name == "--workers") return number(v, 1, most_workers, o.board.workers);
    if (name == "--queue") return number(v, 0, most_waiting, o.board.waiting);
    if (name == "--rate") return number(v, 0, most_per_minute, o.board.per_minute);
    if (name == "--verify-memory") {
        if (!number(v, 0, most_memory_mib, memory)) return false;
        // Widened before multiplying, because the largest value, 65536 MiB, is 2^36 bytes and does
        // not fit in 32 bits.
        o.limits.memory_bytes = static_cast<uint64_t>(memory) * mib;
    }
    if (name == "--wait") return number(v, 0, most_wait, o.board.wait_seconds);
    if (name == "--lease") {
        if (!number(v, 1, most_lease, lease)) return false;
        o.lease = std::chrono::seconds(lease);
    }
    if (name == "--verify-seconds") {
        if (!number(v, 1, most_seconds, seconds)) return false;
        o.limits.cpu_seconds = seconds;
        // With 30 seconds of CPU time the wall-clock limit becomes 60; main adds its margin to
        // that for the default lease.
        o.limits.wall_seconds = seconds * wall_per_cpu;
    }
    // Reached by the text options and by the converted numbers that passed.
    return !v.empty();
}

} // namespace

bool parse_options(int argc, const char* const* argv, Options& out, std::string& error) {
    // Starting from the defaults, a repeated option simply overwrites its earlier value, so the
    // last one wins.
    out = Options{};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool flag = false;
        for (const char* f : flags) flag = flag || arg == f;
        if (flag) {
            set_flag(arg, out);
            continue;
        }
        // Only the first '=' splits, so "--db=a=b" gives the value "a=b". With no '=', substr
        // takes the whole word as the name.
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const Valued* option = nullptr;
        for (const Valued& v : valued) {
            if (name == v.name) option = &v;
        }
        if (option == nullptr) {
            error = "unknown option or word '" + arg.substr(0, 40) + "' (see --help)";
            return false;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            // Moves past the next word as well, so the loop does not read the value as an option.
            value = argv[++i];
        }
        // In "--site --verifier" the value was forgotten, and this reports it instead of taking
        // the flag as a folder. A single dash passes: "--workers -1" is refused later, by the
        // number reader.
        if (value.empty() || value.rfind("--", 0) == 0) {
            error = "option " + name + " needs a value: " + option->what;
            return false;
        }
        if (!take(name, value, out)) {
            error = "option " + name + ": '" + value.substr(0, 40) + "' is not " + option->what;
            return false;
        }
    }
    return true;
}

// The defaults are typed into this text, not read from Options, so the two must be changed
// together.
std::string help_text() {
    return "Usage: glouto-board [options]\n"
           "The GLOUTO score board: takes recordings, replays each with glouto --verify, keeps\n"
           "the best game of each and serves the board (and the page, with --site).\n"
           "  --listen HOST:PORT   where to listen (default 127.0.0.1:8071; port 0: any free)\n"
           "  --db FILE            the SQLite database (default "
           "$XDG_DATA_HOME/glouto/board.sqlite)\n"
           "  --db postgresql://…  a PostgreSQL database (a libpq URI), shared by several fronts\n"
           "                       and verifiers; submissions go to its queue\n"
           "  --verifier           with PostgreSQL: verify queued submissions (--workers at once)\n"
           "                       instead of serving\n"
           "  --wait N             with PostgreSQL: how long a front waits for a verdict before\n"
           "                       it answers 202 (default 10 s)\n"
           "  --lease N            a verifier's hold on a submission it took, in seconds (default\n"
           "                       twice --verify-seconds and 30 more)\n"
           "  --behind-proxy       the client is the one X-Real-IP names, when the request comes\n"
           "                       from 127.0.0.1 (a proxy on this machine)\n"
           "  --site DIR           serve the browser build of this folder at /\n"
           "  --workers N          verifications at once (default 4)\n"
           "  --queue N            submissions that may wait for a verifier (default 16)\n"
           "  --rate N             submissions an address may make in a minute (default 10; 0: "
           "any)\n"
           "  --glouto FILE        the program that verifies (default: glouto beside this one)\n"
           "  --verify-memory MIB  the verifier's address space (default 512; 0: no limit)\n"
           "  --verify-seconds N   its CPU time; killed after twice that time (default 30)\n"
           "  --help, --version    print this or the version and leave\n";
}

// A relative path in either variable is ignored as if unset. Nothing is created here; main makes
// the folder, and stops if the result is empty.
std::string default_database() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/glouto/board.sqlite";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/glouto/board.sqlite";
    return "";
}

std::string glouto_beside_this_program() {
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "glouto";
    const std::string path(self, static_cast<size_t>(n));
    // Keeps everything up to the last slash: "/usr/bin/glouto-board" gives "/usr/bin/glouto".
    return path.substr(0, path.rfind('/') + 1) + "glouto";
}

} // namespace board

// A stand-in for `glouto --verify -` in the board's tests: the board runs it as its verifier
// (--glouto names it), and it does what the first line of the recording it is given asks. It
// leaves its marks in the folder it is run from, where the test reads them.
//   descriptors  says a game of 7 points if it holds only its standard input, output and error
//                and leads a process group of its own; else one line saying what it found, as
//                glouto says a malformed recording (exit status 2)
//   meet N       marks its arrival, waits until N stand-ins have arrived, then says the game
//   hold         marks that it holds, waits until the folder holds "release", then says the game
//   hang         starts a child that would run forever, marks it, and waits forever itself
//   flood        starts and marks the same child, then says far more than the board reads
//   spin         computes forever on several threads, so that its CPU time runs out long before
//                twice that time has passed, however busy the machine
#include <dirent.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace {

constexpr const char* verdict = "{\"game\":1,\"score\":7,\"level\":1,\"start\":21,\"end\":90,"
                                "\"assisted\":false}\n"
                                "{\"frames\":90,\"games\":1,\"settings\":\"nosound\"}\n";
constexpr int malformed_status = 2, usage_status = 3;
constexpr const char* descriptor_folder = "/proc/self/fd";
constexpr int standard_descriptors = 3;
constexpr int spinning_threads = 8;

std::string folder;

void mark(const std::string& name) {
    mkdir((folder + "/" + name).c_str(), 0755);
}

int say_verdict() {
    std::fputs(verdict, stdout);
    return 0;
}

int refuse(const std::string& line) {
    std::fprintf(stderr, "glouto: %s\n", line.c_str());
    return malformed_status;
}

// The descriptors open beyond the standard three, each with what it is.
std::string other_descriptors() {
    DIR* d = opendir(descriptor_folder);
    if (d == nullptr) return "no " + std::string(descriptor_folder);
    std::string found;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        if (fd < standard_descriptors || fd == dirfd(d)) continue;
        char target[256] = {};
        const std::string link = std::string(descriptor_folder) + "/" + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) < 0) target[0] = '?';
        found += (found.empty() ? "" : ", ") + std::to_string(fd) + " (" + target + ")";
    }
    closedir(d);
    return found;
}

int check_descriptors() {
    const std::string others = other_descriptors();
    if (!others.empty()) return refuse("descriptors beyond 0, 1 and 2 are open: " + others);
    if (getpgrp() != getpid()) return refuse("the verifier does not lead a process group");
    return say_verdict();
}

int count_marks(const std::string& prefix) {
    DIR* d = opendir(folder.c_str());
    int n = 0;
    while (const dirent* e = d != nullptr ? readdir(d) : nullptr)
        n += std::string(e->d_name).rfind(prefix, 0) == 0 ? 1 : 0;
    if (d != nullptr) closedir(d);
    return n;
}

// Waits until the folder holds `expected` marks starting with `prefix`, woken by each mark made
// there: no sleeping.
int wait_for_marks(const std::string& prefix, int expected) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0)
        return refuse("the folder cannot be watched");
    char events[4096];
    while (count_marks(prefix) < expected) {
        if (read(watch, events, sizeof events) <= 0) return refuse("the watch failed");
    }
    return say_verdict();
}

// A child of the verifier's own, in its process group, that would run forever.
void start_child() {
    const pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    if (child > 0) mark("grandchild-" + std::to_string(child));
}

[[noreturn]] void flood() {
    static const std::string block(65536, 'x');
    for (;;) {
        if (write(1, block.data(), block.size()) < 0) _exit(1);
    }
}

[[noreturn]] void spin() {
    const auto forever = [] {
        volatile unsigned long turns = 0;
        for (;;) turns = turns + 1;
    };
    for (int i = 1; i < spinning_threads; ++i) std::thread(forever).detach();
    forever();
    std::abort();
}

} // namespace

int main(int, char** argv) {
    const std::string self = argv[0];
    folder = self.substr(0, self.rfind('/'));
    const std::string recording(std::istreambuf_iterator<char>(std::cin), {});
    const std::string first = recording.substr(0, recording.find('\n'));
    if (first == "descriptors") return check_descriptors();
    if (first.rfind("meet ", 0) == 0) {
        mark("arrived-" + std::to_string(getpid()));
        return wait_for_marks("arrived-", std::atoi(first.c_str() + 5));
    }
    if (first == "hold") {
        mark("held-" + std::to_string(getpid()));
        return wait_for_marks("release", 1);
    }
    if (first == "spin") spin();
    if (first == "hang" || first == "flood") {
        start_child();
        if (first == "flood") flood();
        for (;;) pause();
    }
    std::fprintf(stderr, "verifier stand-in: '%s' asks for nothing it does\n", first.c_str());
    return usage_status;
}

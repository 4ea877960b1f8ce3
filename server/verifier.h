// Each submission is replayed by `glouto --verify -` in a child process that can hurt nothing:
// no environment, no file it may write, a handful of descriptors, no core, limits on its CPU
// time and address space, and a wall-clock limit after which it is killed. The recording goes in
// on its standard input; what it says comes back on its standard output.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace board {

struct VerifierLimits {
    int cpu_seconds = 30;
    int wall_seconds = 60;
    // The program and its shared libraries map some 24 MiB of address space before it runs
    // (FFmpeg's are loaded only for --video); a replay itself takes a few MB. 0: no limit (a
    // sanitizer's shadow memory needs it).
    uint64_t memory_bytes = 512ull << 20;
};

struct VerifiedGame {
    uint32_t number = 0, score = 0, level = 0, start = 0, end = 0;
    bool assisted = false;
};

struct Verdict {
    enum class Kind { verified, malformed, failed } kind = Kind::failed;
    std::vector<VerifiedGame> games;
    uint32_t frames = 0;
    std::string output;  // what the verifier wrote, as it wrote it
    std::string message; // malformed: the reason, with its line; failed: what went wrong
};

// The longest play a verification replays, and so the longest a submission may be: 3 hours.
constexpr uint32_t longest_play = 3u * 60u * 60u * 70u;

class Verifier {
  public:
    Verifier(std::string program, VerifierLimits limits)
        : program_(std::move(program)), limits_(limits) {}
    Verdict verify(const std::string& recording) const;
    // Kills the verifications under way and fails every later one: the board is leaving.
    void stop_all() const;

  private:
    bool started(pid_t pid) const;
    void ended(pid_t pid) const;

    std::string program_;
    VerifierLimits limits_;
    mutable std::mutex running_lock_;
    mutable std::set<pid_t> running_; // their process groups
    mutable bool stopped_ = false;
};

// Reads the verifier's output; false when it is not what --verify writes.
bool parse_verdict(const std::string& output, Verdict& verdict);
// The best game of a verdict (the first of the highest score); nullptr when none ended.
const VerifiedGame* best_game(const Verdict& verdict);

} // namespace board

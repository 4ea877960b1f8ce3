#include "pc/retrace.h"

#include <algorithm>
#include <vector>

#include "pc/clock.h"
#include "pc/sound_card.h"

namespace pc {

namespace {

constexpr int stage_count = 2;
std::vector<RetraceHook> hooks[stage_count];

std::vector<RetraceHook>& stage_hooks(RetraceStage stage) {
    return hooks[static_cast<int>(stage)];
}

void run_stage(RetraceStage stage, uint32_t retrace) {
    // By index: a hook may add another, which then runs in this same retrace.
    const std::vector<RetraceHook>& list = stage_hooks(stage);
    for (size_t i = 0; i < list.size(); ++i) {
        // In the browser a hook hands the page its turn (the window's pacing), and Asyncify
        // follows no call through a pointer. Inside a try the call goes through an exception
        // trampoline instead, which it instruments with every function on the way here
        // (web/asyncify-pointer-calls.txt). Elsewhere the try costs nothing.
        try {
            list[i](retrace);
        } catch (...) {
            throw;
        }
    }
}

} // namespace

void next_retrace() {
    if (leave_requested()) throw LeaveRequest{};
    const uint32_t retrace = count_retrace();
    run_stage(RetraceStage::before_devices, retrace);
    sound_card_retrace(retrace);
    run_stage(RetraceStage::after_devices, retrace);
    if (leave_requested()) throw LeaveRequest{};
}

void add_retrace_hook(RetraceStage stage, RetraceHook hook) {
    std::vector<RetraceHook>& list = stage_hooks(stage);
    if (std::find(list.begin(), list.end(), hook) == list.end()) list.push_back(hook);
}

void remove_retrace_hook(RetraceStage stage, RetraceHook hook) {
    std::vector<RetraceHook>& list = stage_hooks(stage);
    list.erase(std::remove(list.begin(), list.end(), hook), list.end());
}

void reset_retrace_hooks() {
    for (std::vector<RetraceHook>& list : hooks) list.clear();
}

} // namespace pc

#include "pc/retrace.h"

#include <algorithm>
#include <vector>

#include "pc/clock.h"
#include "pc/sound_card.h"

namespace pc {

namespace {

constexpr int stage_count = 2;

struct Hook {
    RetraceHook call;
    bool yields; // can hand the page its turn
};
std::vector<Hook> hooks[stage_count];

std::vector<Hook>& stage_hooks(RetraceStage stage) {
    return hooks[static_cast<int>(stage)];
}

void add_hook(RetraceStage stage, RetraceHook hook, bool yields) {
    std::vector<Hook>& list = stage_hooks(stage);
    const auto same = [hook](const Hook& h) { return h.call == hook; };
    if (std::none_of(list.begin(), list.end(), same)) list.push_back({hook, yields});
}

void run_stage(RetraceStage stage, uint32_t retrace) {
    // By index: a hook may add another, which then runs in this same retrace.
    const std::vector<Hook>& list = stage_hooks(stage);
    for (size_t i = 0; i < list.size(); ++i) {
        const Hook hook = list[i];
        if (!hook.yields) {
            hook.call(retrace);
            continue;
        }
        // In the browser a yielding hook hands the page its turn, and Asyncify follows no call
        // through a pointer. Inside a try the call goes through an exception trampoline instead,
        // which it instruments with every function on the way here
        // (web/asyncify-pointer-calls.txt). Elsewhere the try costs nothing.
        try {
            hook.call(retrace);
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
    add_hook(stage, hook, false);
}

void add_yielding_retrace_hook(RetraceStage stage, RetraceHook hook) {
    add_hook(stage, hook, true);
}

void remove_retrace_hook(RetraceStage stage, RetraceHook hook) {
    std::vector<Hook>& list = stage_hooks(stage);
    const auto same = [hook](const Hook& h) { return h.call == hook; };
    list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
}

void reset_retrace_hooks() {
    for (std::vector<Hook>& list : hooks) list.clear();
}

} // namespace pc

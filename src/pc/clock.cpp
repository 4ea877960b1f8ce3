#include "pc/clock.h"

#include <csignal>

#include "pc/state_copy.h"

namespace pc {

namespace {
uint32_t retraces;
volatile std::sig_atomic_t leave_flag;
} // namespace

uint32_t retrace_count() {
    return retraces;
}

uint32_t count_retrace() {
    return ++retraces;
}

void request_leave() {
    leave_flag = 1;
}

bool leave_requested() {
    return leave_flag != 0;
}

// The count; a request to leave is the host's.
void copy_clock_state(StateCopy& copy) {
    copy.field(retraces);
}

void reset_clock() {
    retraces = 0;
    leave_flag = 0;
}

} // namespace pc

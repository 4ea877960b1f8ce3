#include "pc/clock.h"

#include <csignal>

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

void reset_clock() {
    retraces = 0;
    leave_flag = 0;
}

} // namespace pc

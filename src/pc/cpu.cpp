/*
 * Keeps one static handler table and flag in a single struct, so copying and resetting treat them
 * together.
 */
#include "pc/cpu.h"

#include "pc/state_copy.h"

namespace pc {

namespace {

struct Cpu {
    InterruptHandler vectors[vector_count] = {};
    bool interrupt_flag = true;
};
Cpu cpu;

} // namespace

InterruptHandler cpu_vector(uint8_t vector) {
    // A uint8_t index spans 0 to 255, exactly the table's 256 entries.
    return cpu.vectors[vector];
}

void cpu_set_vector(uint8_t vector, InterruptHandler handler) {
    cpu.vectors[vector] = handler;
}

bool cpu_interrupt_flag() {
    return cpu.interrupt_flag;
}

void set_interrupt_flag(bool enabled) {
    cpu.interrupt_flag = enabled;
}

void copy_cpu_state(StateCopy& copy) {
    copy.field(cpu);
}

void reset_cpu() {
    cpu = Cpu{};
}

} // namespace pc

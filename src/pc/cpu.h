// The processor as the devices see it: the interrupt vector table and the interrupt flag.
// Taking an interrupt is the interrupt controllers' business (pc/pic.h); the program sets
// vectors and the flag through pc/ports.h, which delivers what became deliverable.
#pragma once
#include <cstdint>

namespace pc {

using InterruptHandler = void (*)();
constexpr int vector_count = 256;

InterruptHandler cpu_vector(uint8_t vector); // nullptr: the BIOS's default, which does nothing
void cpu_set_vector(uint8_t vector, InterruptHandler handler);
bool cpu_interrupt_flag();
void set_interrupt_flag(bool enabled); // the processor's flag, without delivering anything

class StateCopy;
void copy_cpu_state(StateCopy& copy);
void reset_cpu();

} // namespace pc

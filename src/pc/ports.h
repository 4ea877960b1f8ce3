// The PC's I/O ports, interrupt vectors and interrupt flag, as the sound driver needs them:
// the sound card, the DMA controller and the two interrupt controllers sit behind these calls.
#pragma once
#include <cstdint>

#include "pc/cpu.h"

namespace pc {

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

InterruptHandler get_vector(uint8_t vector);
void set_vector(uint8_t vector, InterruptHandler handler);

void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();

void delay_ms(unsigned ms);

} // namespace pc

// The PC's I/O ports, interrupt vectors and interrupt flag, as the sound driver needs them:
// the sound card, the DMA controller and the two interrupt controllers sit behind these calls.
#pragma once
#include <cstdint>

namespace machine {

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

using InterruptHandler = void (*)();
InterruptHandler get_vector(uint8_t vector);
void set_vector(uint8_t vector, InterruptHandler handler);

void disable_interrupts();
void enable_interrupts();
bool interrupts_enabled();

void delay_ms(unsigned ms);

// The 20-bit physical address of a buffer in conventional memory, for DMA.
uint32_t physical_address(const void* buffer);

} // namespace machine

namespace machine {
// Puts the controllers, vectors and interrupt flag back to their power-on state.
void reset_io();
} // namespace machine

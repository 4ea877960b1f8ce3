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

// Places the program's DMA buffer in conventional memory, where its bytes stay inside one 64 KB
// page (which the DMA controller cannot cross in one transfer); a second call moves the place to
// the new buffer. Until then no buffer of the program is mapped.
void map_dma_buffer(const uint8_t* start, uint32_t size);
// The 20-bit physical address of a byte of the mapped buffer, for DMA; any other address lies in
// the upper memory area, where nothing is mapped.
uint32_t physical_address(const void* buffer);

} // namespace machine

namespace machine {
// Puts the controllers, vectors and interrupt flag back to their power-on state.
class StateCopy;
// The controllers, vectors, interrupt flag and the DMA buffer's place, for a saved state.
void copy_io_state(StateCopy& copy);
void reset_io();
} // namespace machine

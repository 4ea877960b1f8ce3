// Conventional memory as the DMA controller sees it: where the program's DMA buffer sits.
#pragma once
#include <cstdint>

namespace pc {

// Places the program's DMA buffer in conventional memory, where its bytes stay inside one 64 KB
// page (which the DMA controller cannot cross in one transfer); a second call moves the place to
// the new buffer. Until then no buffer of the program is mapped.
void map_dma_buffer(const uint8_t* start, uint32_t size);
// The 20-bit physical address of a byte of the mapped buffer, for DMA; any other address lies in
// the upper memory area, where nothing is mapped.
uint32_t physical_address(const void* buffer);

// A byte at a physical address, 0xFF where nothing is mapped (inside the PC: DMA reads).
uint8_t physical_read(uint32_t address);
// The `count` bytes at the consecutive addresses from `first`: what lies in the mapped buffer in
// one copy, 0xFF around it.
void physical_read_run(uint32_t first, uint8_t* bytes, int count);

class StateCopy;
void copy_memory_state(StateCopy& copy);
void reset_memory();

} // namespace pc

// The 8237 DMA controller, channels 0..3 (8-bit transfers). Inside the PC: the program reaches
// it by its ports, the sound card by these calls.
#pragma once
#include <cstdint>

namespace pc {

constexpr int dma_channels = 4;
bool dma_decodes(uint16_t port);
void dma_write(uint16_t port, uint8_t value);
uint8_t dma_read(uint16_t port);
// True when the channel is unmasked and programmed for auto-initialised reads (memory to device).
bool dma_auto_init_read_ready(uint8_t channel);
// One byte moved on the channel: the physical address it came from; the address and count step
// on, and an auto-initialised channel starts over at terminal count.
uint32_t dma_transfer(uint8_t channel);
// `count` bytes moved on the channel from memory to `bytes`, in order: each run of consecutive
// addresses (up to terminal count or the end of the page) read in one go.
void dma_read_block(uint8_t channel, uint8_t* bytes, int count);
// The next `count` bytes the channel would move, without moving it.
void dma_peek_block(uint8_t channel, uint8_t* bytes, int count);
uint8_t dma_mode(uint8_t channel); // the mode register of the channel, as last written
class StateCopy;
void copy_dma_state(StateCopy& copy);
void reset_dma();

} // namespace pc

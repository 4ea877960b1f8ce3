// Inside the PC: the devices behind machine::port_out / port_in and how they reach each other.
// Only src/machine/ and the tests include this.
#pragma once
#include <cstdint>

namespace machine {

class StateCopy;

// The 8237 DMA controller, channels 0..3 (8-bit transfers).
constexpr int dma_channels = 4;
bool dma_decodes(uint16_t port);
void dma_write(uint16_t port, uint8_t value);
uint8_t dma_read(uint16_t port);
// True when the channel is unmasked and programmed for auto-initialised reads (memory to device).
bool dma_auto_init_read_ready(uint8_t channel);
// One byte moved on the channel: the physical address it came from; the address and count step
// on, and an auto-initialised channel starts over at terminal count.
uint32_t dma_transfer(uint8_t channel);
// `count` bytes moved on the channel: the physical addresses they came from, in order.
void dma_transfer_many(uint8_t channel, uint32_t* addresses, int count);
// The physical addresses of the next `count` transfers, without moving the channel.
void dma_peek(uint8_t channel, uint32_t* addresses, int count);
uint8_t dma_mode(uint8_t channel); // the mode register of the channel, as last written
void copy_dma_state(StateCopy& copy);
void reset_dma();

// The two 8259 interrupt controllers: lines 0..7 on the primary, 8..15 on the secondary, which
// is cascaded on line 2 of the primary.
constexpr int irq_lines = 16;
bool pic_decodes(uint16_t port);
void pic_write(uint16_t port, uint8_t value);
uint8_t pic_read(uint16_t port);
// A device raises or lowers its request line. A rising line is latched and delivered as soon as
// the line is open, not held off by an interrupt in service, a handler is set at its vector and
// interrupts are enabled.
void pic_set_request(uint8_t line, bool raised);
void deliver_interrupts();
void set_interrupt_flag(bool enabled); // the processor's flag, without delivering anything
uint8_t pic_vector(uint8_t line);
void copy_pic_state(StateCopy& copy);
void reset_pic();

// Conventional memory as the DMA controller sees it: a byte at a physical address, 0xFF where
// nothing is mapped.
uint8_t physical_read(uint32_t address);
void physical_read_many(const uint32_t* addresses, uint8_t* bytes, int count);

// The sound card on the bus: true when the port is one of the card's.
bool sound_card_port_out(uint16_t port, uint8_t value);
bool sound_card_port_in(uint16_t port, uint8_t& value);

} // namespace machine

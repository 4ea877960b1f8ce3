// The I/O bus of the PC, its interrupt vectors and flag, and where DMA buffers sit in memory.
#include "machine/io.h"

#include "machine/bus.h"
#include "machine/state_copy.h"

namespace machine {

namespace {

constexpr int vector_count = 256;
constexpr uint8_t open_bus = 0xFF; // what a read of a port or address nobody answers gives

// The program's buffer that a device reaches by DMA, at its place in conventional memory: the
// start of the last 4 KB of the second 64 KB page, where up to 4 KB stay inside the page.
struct MemoryRegion {
    const uint8_t* start;
    uint32_t size;
    uint32_t physical;
};
constexpr uint32_t dma_buffer_physical = 0x1F000;
constexpr uint32_t dma_buffer_room = 0x1000;
MemoryRegion dma_region{nullptr, 0, dma_buffer_physical};
// Any other buffer is reported in the upper memory area, where nothing is mapped.
constexpr uint32_t unmapped_physical = 0xF0000;

InterruptHandler vectors[vector_count]; // nullptr: the BIOS's default, which does nothing
bool interrupt_flag = true;

} // namespace

void port_out(uint16_t port, uint8_t value) {
    if (sound_card_port_out(port, value)) return;
    if (dma_decodes(port)) {
        dma_write(port, value);
    } else if (pic_decodes(port)) {
        pic_write(port, value);
    }
}

uint8_t port_in(uint16_t port) {
    uint8_t value = open_bus;
    if (sound_card_port_in(port, value)) return value;
    if (dma_decodes(port)) return dma_read(port);
    if (pic_decodes(port)) return pic_read(port);
    return open_bus;
}

InterruptHandler get_vector(uint8_t vector) {
    return vectors[vector];
}

void set_vector(uint8_t vector, InterruptHandler handler) {
    vectors[vector] = handler;
    deliver_interrupts();
}

void disable_interrupts() {
    interrupt_flag = false;
}

void enable_interrupts() {
    interrupt_flag = true;
    deliver_interrupts();
}

bool interrupts_enabled() {
    return interrupt_flag;
}

void set_interrupt_flag(bool enabled) {
    interrupt_flag = enabled;
}

// Time is virtual: nothing on the bus needs real time to pass, and the card completes a reset
// at once.
void delay_ms(unsigned) {}

void map_dma_buffer(const uint8_t* start, uint32_t size) {
    dma_region.start = start;
    dma_region.size = size < dma_buffer_room ? size : dma_buffer_room;
}

uint32_t physical_address(const void* buffer) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    const MemoryRegion& r = dma_region;
    if (r.start != nullptr && p >= r.start && p < r.start + r.size) {
        return r.physical + static_cast<uint32_t>(p - r.start);
    }
    return unmapped_physical;
}

uint8_t physical_read(uint32_t address) {
    const MemoryRegion& r = dma_region;
    if (address >= r.physical && address - r.physical < r.size)
        return r.start[address - r.physical];
    return open_bus;
}

void physical_read_many(const uint32_t* addresses, uint8_t* bytes, int count) {
    // The mapped buffer, tested inline; anything else as physical_read does.
    const MemoryRegion& r = dma_region;
    for (int i = 0; i < count; ++i) {
        const uint32_t in_buffer = addresses[i] - r.physical;
        bytes[i] = in_buffer < r.size ? r.start[in_buffer] : physical_read(addresses[i]);
    }
}

void copy_io_state(StateCopy& copy) {
    copy.field(vectors);
    copy.field(interrupt_flag);
    copy.field(dma_region);
    copy_pic_state(copy);
    copy_dma_state(copy);
}

void reset_io() {
    for (InterruptHandler& v : vectors) v = nullptr;
    interrupt_flag = true;
    dma_region = MemoryRegion{nullptr, 0, dma_buffer_physical};
    reset_pic();
    reset_dma();
}

} // namespace machine

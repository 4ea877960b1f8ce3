// Where DMA buffers sit in conventional memory.
#include "pc/memory.h"

#include <algorithm>
#include <cstring>

#include "pc/state_copy.h"

namespace pc {

namespace {

constexpr uint8_t open_bus = 0xFF; // what a read of an address nobody answers gives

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

} // namespace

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

void physical_read_run(uint32_t first, uint8_t* bytes, int count) {
    if (count <= 0) return;
    const MemoryRegion& r = dma_region;
    const uint32_t end = first + static_cast<uint32_t>(count);
    const uint32_t from = std::clamp(r.physical, first, end);
    const uint32_t to = std::clamp(r.physical + r.size, from, end);
    std::fill(bytes, bytes + (from - first), open_bus);
    if (to > from) std::memcpy(bytes + (from - first), r.start + (from - r.physical), to - from);
    std::fill(bytes + (to - first), bytes + count, open_bus);
}

void copy_memory_state(StateCopy& copy) {
    copy.field(dma_region);
}

void reset_memory() {
    dma_region = MemoryRegion{nullptr, 0, dma_buffer_physical};
}

} // namespace pc

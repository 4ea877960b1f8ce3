// The 8237 DMA controller of the PC, first controller only (8-bit channels 0..3).
#include "pc/dma.h"

#include <algorithm>

#include "pc/memory.h"
#include "pc/state_copy.h"

namespace pc {

namespace {

constexpr uint16_t last_channel_port = 0x07; // address and count ports 0..7
constexpr uint16_t mask_register = 0x0A;
constexpr uint16_t mode_register = 0x0B;
constexpr uint16_t flip_flop_clear = 0x0C;
constexpr uint16_t page_ports[dma_channels] = {0x87, 0x83, 0x81, 0x82};

constexpr uint8_t channel_bits = 0x03;
constexpr uint8_t mask_set_bit = 0x04;
constexpr uint8_t transfer_bits = 0x0C;
constexpr uint8_t transfer_read = 0x08; // memory to device
constexpr uint8_t auto_init_bit = 0x10;
constexpr uint8_t decrement_bit = 0x20;
constexpr uint8_t mode_bits = 0xC0;
constexpr uint8_t mode_cascade = 0xC0;
constexpr int page_shift = 16;

// After boot every channel is masked.
struct Channel {
    uint16_t base_address = 0, address = 0, base_count = 0, count = 0;
    uint8_t page = 0, mode = 0;
    bool masked = true;
};

struct DmaState {
    Channel channels[dma_channels];
    bool high_byte_next = false; // the flip-flop: false means the next byte is the low one
};
DmaState dma_state;

int page_channel(uint16_t port) {
    for (int c = 0; c < dma_channels; ++c) {
        if (page_ports[c] == port) return c;
    }
    return -1;
}

// Writes one byte of a 16-bit register pair through the flip-flop.
void write_half(uint16_t& base, uint16_t& current, uint8_t value) {
    if (dma_state.high_byte_next) {
        base = static_cast<uint16_t>((base & 0x00FF) | (value << 8));
    } else {
        base = static_cast<uint16_t>((base & 0xFF00) | value);
    }
    current = base;
    dma_state.high_byte_next = !dma_state.high_byte_next;
}

uint8_t read_half(uint16_t current) {
    const uint8_t value =
        static_cast<uint8_t>(dma_state.high_byte_next ? current >> 8 : current & 0xFF);
    dma_state.high_byte_next = !dma_state.high_byte_next;
    return value;
}

} // namespace

bool dma_decodes(uint16_t port) {
    return port <= last_channel_port || port == mask_register || port == mode_register ||
           port == flip_flop_clear || page_channel(port) >= 0;
}

void dma_write(uint16_t port, uint8_t value) {
    if (port <= last_channel_port) {
        Channel& ch = dma_state.channels[port / 2];
        if (port % 2 == 0) {
            write_half(ch.base_address, ch.address, value);
        } else {
            write_half(ch.base_count, ch.count, value);
        }
    } else if (port == mask_register) {
        dma_state.channels[value & channel_bits].masked = (value & mask_set_bit) != 0;
    } else if (port == mode_register) {
        dma_state.channels[value & channel_bits].mode = value;
    } else if (port == flip_flop_clear) {
        dma_state.high_byte_next = false;
    } else if (const int c = page_channel(port); c >= 0) {
        dma_state.channels[c].page = value;
    }
}

uint8_t dma_read(uint16_t port) {
    if (port <= last_channel_port) {
        const Channel& ch = dma_state.channels[port / 2];
        return read_half(port % 2 == 0 ? ch.address : ch.count);
    }
    if (const int c = page_channel(port); c >= 0) return dma_state.channels[c].page;
    return 0xFF; // the mask, mode and flip-flop registers cannot be read
}

bool dma_auto_init_read_ready(uint8_t channel) {
    if (channel >= dma_channels) return false;
    const Channel& ch = dma_state.channels[channel];
    return !ch.masked && (ch.mode & transfer_bits) == transfer_read &&
           (ch.mode & auto_init_bit) != 0 && (ch.mode & mode_bits) != mode_cascade;
}

namespace {

// One byte moved on the channel: the physical address it came from.
inline uint32_t transfer(Channel& ch) {
    const uint32_t physical = (static_cast<uint32_t>(ch.page) << page_shift) | ch.address;
    // The address wraps inside its 64 KB page: the page register does not count.
    const int step = (ch.mode & decrement_bit) != 0 ? -1 : 1;
    ch.address = static_cast<uint16_t>(ch.address + step);
    if (ch.count == 0) { // terminal count: count + 1 bytes have moved
        if ((ch.mode & auto_init_bit) != 0) {
            ch.address = ch.base_address;
            ch.count = ch.base_count;
        } else {
            ch.count = 0xFFFF;
            ch.masked = true;
        }
    } else {
        ch.count = static_cast<uint16_t>(ch.count - 1);
    }
    return physical;
}

} // namespace

uint32_t dma_transfer(uint8_t channel) {
    return transfer(dma_state.channels[channel & channel_bits]);
}

void dma_read_block(uint8_t channel, uint8_t* bytes, int count) {
    Channel& ch = dma_state.channels[channel & channel_bits];
    int i = 0;
    // Runs that reach neither terminal count nor the end of the page, counting up, in one go.
    while (i < count && (ch.mode & decrement_bit) == 0) {
        const int run = std::min({count - i, static_cast<int>(ch.count), 0xFFFF - ch.address});
        if (run <= 0) break;
        physical_read_run((static_cast<uint32_t>(ch.page) << page_shift) | ch.address, bytes + i,
                          run);
        ch.address = static_cast<uint16_t>(ch.address + run);
        ch.count = static_cast<uint16_t>(ch.count - run);
        i += run;
        if (i < count) bytes[i++] = physical_read(transfer(ch));
    }
    for (; i < count; ++i) bytes[i] = physical_read(transfer(ch));
}

void dma_peek_block(uint8_t channel, uint8_t* bytes, int count) {
    const Channel saved = dma_state.channels[channel & channel_bits];
    dma_read_block(channel, bytes, count);
    dma_state.channels[channel & channel_bits] = saved;
}

uint8_t dma_mode(uint8_t channel) {
    return dma_state.channels[channel & channel_bits].mode;
}

void copy_dma_state(StateCopy& copy) {
    copy.field(dma_state);
}

void reset_dma() {
    dma_state = {};
}

} // namespace pc

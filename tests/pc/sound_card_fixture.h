// What the card tests share: a clean program, and the card driven by hand through the bus.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "flow/program.h"
#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/retrace.h"
#include "pc/sound_card.h"
#include "session/run/run.h"
#include "sound/mixer.h"

namespace card_test {

constexpr uint16_t dma_mask_register = 0x0A;
constexpr uint16_t dma_mode_register = 0x0B;
constexpr uint16_t dma_flip_flop = 0x0C;
constexpr uint16_t dma_page_ports[4] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t auto_init_read = 0x58; // single, increment, auto-initialise, memory to device

// Every block the card played, with the retrace it was played at.
struct Played {
    uint32_t retrace;
    std::vector<uint8_t> bytes;
};
inline std::vector<Played> played;

inline void record_block(const uint8_t* samples, int count) {
    played.push_back({pc::retrace_count(), std::vector<uint8_t>(samples, samples + count)});
}

inline void advance(int retraces) {
    for (int i = 0; i < retraces; ++i) pc::next_retrace();
}

inline void reset_dsp(uint16_t base) {
    pc::port_out(static_cast<uint16_t>(base + 6), 1);
    pc::port_out(static_cast<uint16_t>(base + 6), 0);
}

inline void dsp_bytes(uint16_t base, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) pc::port_out(static_cast<uint16_t>(base + 0xC), b);
}

inline void program_dma(uint8_t channel, uint32_t physical, uint16_t count, uint8_t mode) {
    pc::port_out(dma_mask_register, static_cast<uint8_t>(4 + channel));
    pc::port_out(dma_flip_flop, 0);
    pc::port_out(dma_mode_register, static_cast<uint8_t>(mode + channel));
    const auto address = static_cast<uint16_t>(physical & 0xFFFF);
    pc::port_out(static_cast<uint16_t>(channel * 2), static_cast<uint8_t>(address & 0xFF));
    pc::port_out(static_cast<uint16_t>(channel * 2), static_cast<uint8_t>(address >> 8));
    pc::port_out(static_cast<uint16_t>(channel * 2 + 1), static_cast<uint8_t>(count & 0xFF));
    pc::port_out(static_cast<uint16_t>(channel * 2 + 1), static_cast<uint8_t>(count >> 8));
    pc::port_out(dma_page_ports[channel], static_cast<uint8_t>(physical >> 16));
    pc::port_out(dma_mask_register, channel);
}

// What the driver does, by hand: the mix buffer on the channel, 8000 per second, blocks of 256.
inline void start_playback(uint16_t base, uint8_t channel) {
    program_dma(channel, pc::physical_address(mixer_state.mix_buffer), 255, auto_init_read);
    dsp_bytes(base, {0xD1, 0x40, 0x83, 0x48, 0xFF, 0x00, 0x1C});
}

class CardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session::reset_session();
        pc::map_dma_buffer(mixer_state.mix_buffer,
                           sizeof mixer_state.mix_buffer); // as the driver does
        played.clear();
        pc::add_audio_sink(record_block);
    }
    void TearDown() override { session::reset_session(); }
};

} // namespace card_test

// The virtual sound card: a DSP at its own base port, playing by auto-initialised DMA on its own
// channel and interrupting on its own line, in virtual time (8000 samples per second of retraces).
#pragma once
#include <cstdint>
#include <string>

namespace pc {

struct CardSettings {
    bool present = true;   // false: no card at all (nothing answers at any port)
    uint16_t port = 0x220; // DSP base port
    uint8_t irq = 5;       // interrupt request line
    uint8_t dma = 1;       // 8-bit DMA channel
};

// Parses card settings in BLASTER form ("A220 I5 D1"). False when a field is missing or invalid.
bool parse_card_settings(const char* text, CardSettings& out);
// The settings in the same form, as the card's BLASTER: "A220 I5 D1".
std::string card_text(const CardSettings& card);

void sound_card_configure(const CardSettings& settings);
const CardSettings& sound_card_settings();

// An output device that can take the card's sound. When no device is available the card does
// not answer its reset, so the game runs silent.
void sound_card_set_output_available(bool available);

// Called by pc/retrace when retrace `retrace` completes: every block whose end falls at or before
// this retrace is played out and its interrupt raised.
void sound_card_retrace(uint32_t retrace);

// Where played blocks go (WAV file, audio device); several sinks may listen.
using AudioSink = void (*)(const uint8_t* samples, int count);
void add_audio_sink(AudioSink sink);

// The audio device: it is handed each block as the block starts to play (the first one at the
// start command, each next one right after the interrupt that refilled it), a block ahead of
// the sinks above, so that what the game starts is heard as soon as possible.
void set_live_output(AudioSink output);
AudioSink current_live_output();

bool sound_card_playing();
uint32_t sound_card_resets(); // DSP resets seen at the card's own port

// For tests, a slow card: after each reset it first gives `reads` other bytes at its read data
// port before its 0xAA. 0, the start-up value, answers at the first read.
void sound_card_set_answer_after_reads(uint32_t reads);

// Inside the PC: the card on the bus, true when the port is one of the card's.
bool sound_card_port_out(uint16_t port, uint8_t value);
bool sound_card_port_in(uint16_t port, uint8_t& value);

class StateCopy;
void copy_sound_card_state(StateCopy& copy);
void reset_sound_card();

} // namespace pc

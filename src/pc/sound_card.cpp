// The virtual sound card: an 8-bit DSP at its own base port that plays by auto-initialised DMA on
// its own channel and interrupts on its own line, paced by the retraces of the PC's clock.
#include "pc/sound_card.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/dma.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/state_copy.h"

namespace pc {

namespace {

constexpr uint16_t reset_offset = 0x6;
constexpr uint16_t read_data_offset = 0xA;
constexpr uint16_t write_offset = 0xC; // commands and data; read: write status
constexpr uint16_t read_status_offset = 0xE;

constexpr uint8_t reset_bit = 0x01;
constexpr uint8_t reset_answer = 0xAA;
constexpr uint8_t slow_answer = 0x00; // what a slow card gives before its 0xAA
constexpr uint8_t status_bit = 0x80;  // read status: data waiting; write status: busy
constexpr uint8_t status_other_bits = 0x7F;

constexpr uint8_t command_speaker_on = 0xD1;
constexpr uint8_t command_time_constant = 0x40;
constexpr uint8_t command_block_size = 0x48;
constexpr uint8_t command_auto_init_output = 0x1C;

// The rate is 1,000,000 / (256 − time constant) samples per second.
constexpr uint64_t time_constant_clock = 1000000;
constexpr uint32_t time_constant_span = 256;
// Until the DSP is told otherwise: 8000 samples per second, blocks of 256.
constexpr uint8_t power_on_time_constant = 0x83;
constexpr uint16_t power_on_block_size = 255; // programmed as length − 1
constexpr uint8_t silence = 128;

// Card settings a real card's jumpers offer.
constexpr uint16_t lowest_port = 0x210;
constexpr uint16_t highest_port = 0x280;
constexpr uint16_t port_step = 0x10;
constexpr uint8_t lowest_irq = 3; // 0 and 1 are the timer and keyboard, 2 is the cascade
constexpr uint8_t highest_irq = 15;
constexpr uint8_t highest_dma = 3;

struct Dsp {
    bool in_reset = false; // 1 written to the reset port, 0 not yet
    bool data_waiting = false;
    uint8_t data = 0;
    uint32_t slow_reads_left = 0;
    bool speaker_on = false;
    uint8_t command = 0;
    int arguments_expected = 0;
    int arguments_seen = 0;
    uint8_t arguments[2] = {};
    uint8_t time_constant = power_on_time_constant;
    uint16_t block_size = power_on_block_size;
    bool auto_init = false;     // told to play
    uint32_t start_retrace = 0; // retrace_count() at the start command
    uint64_t blocks_played = 0;
    bool request_up = false; // interrupt raised, not yet acknowledged at the read status port
};

// What a whole state holds of the card; the rest below is the host's or scratch.
struct CardState {
    CardSettings settings;
    uint32_t answer_after_reads = 0;
    uint32_t resets = 0;
    Dsp dsp;
};
CardState card_state;
bool output_available = true;
std::vector<AudioSink> sinks;
AudioSink live_output;
std::vector<uint8_t> block;

bool answers() {
    return card_state.settings.present && output_available;
}

void lower_request() {
    if (!card_state.dsp.request_up) return;
    card_state.dsp.request_up = false;
    pic_set_request(card_state.settings.irq, false);
}

void enter_reset() {
    lower_request();
    card_state.dsp = Dsp{};
    card_state.dsp.in_reset = true;
}

void complete_reset() {
    card_state.dsp.in_reset = false;
    ++card_state.resets;
    card_state.dsp.data_waiting = true;
    card_state.dsp.data = reset_answer;
    card_state.dsp.slow_reads_left = card_state.answer_after_reads;
}

void start_block();

void run_command() {
    switch (card_state.dsp.command) {
    case command_speaker_on: card_state.dsp.speaker_on = true; break;
    case command_time_constant: card_state.dsp.time_constant = card_state.dsp.arguments[0]; break;
    case command_block_size:
        card_state.dsp.block_size =
            static_cast<uint16_t>(card_state.dsp.arguments[0] | (card_state.dsp.arguments[1] << 8));
        break;
    case command_auto_init_output:
        card_state.dsp.auto_init = true;
        card_state.dsp.start_retrace = retrace_count();
        card_state.dsp.blocks_played = 0;
        start_block();
        break;
    default: break; // commands this card does not know take no arguments and do nothing
    }
}

int arguments_of(uint8_t command) {
    if (command == command_time_constant) return 1;
    if (command == command_block_size) return 2;
    return 0;
}

void dsp_byte(uint8_t value) {
    if (card_state.dsp.arguments_expected > card_state.dsp.arguments_seen) {
        card_state.dsp.arguments[card_state.dsp.arguments_seen++] = value;
        if (card_state.dsp.arguments_seen == card_state.dsp.arguments_expected) run_command();
        return;
    }
    card_state.dsp.command = value;
    card_state.dsp.arguments_expected = arguments_of(value);
    card_state.dsp.arguments_seen = 0;
    if (card_state.dsp.arguments_expected == 0) run_command();
}

uint8_t read_data() {
    if (!card_state.dsp.data_waiting) return card_state.dsp.data;
    if (card_state.dsp.slow_reads_left > 0) {
        --card_state.dsp.slow_reads_left;
        return slow_answer;
    }
    card_state.dsp.data_waiting = false;
    return card_state.dsp.data;
}

uint8_t read_status() {
    lower_request(); // reading the read status acknowledges the 8-bit DMA interrupt
    return static_cast<uint8_t>((card_state.dsp.data_waiting ? status_bit : 0) | status_other_bits);
}

uint32_t block_length() {
    return static_cast<uint32_t>(card_state.dsp.block_size) + 1;
}

// Block k ends when k · length samples have played since the start: elapsed retraces of 1/70 s
// at 1,000,000 / (256 − time constant) samples per second.
bool block_due(uint32_t elapsed, uint64_t k) {
    const uint64_t played_scaled = static_cast<uint64_t>(elapsed) * time_constant_clock;
    const uint64_t wanted_scaled = k * block_length() * retraces_per_second *
                                   (time_constant_span - card_state.dsp.time_constant);
    return played_scaled >= wanted_scaled;
}

// The interrupt of a block is raised on the card's line. While the one before is not yet
// acknowledged the line is still up, so this block brings no new interrupt.
void raise_request() {
    if (card_state.dsp.request_up) return;
    card_state.dsp.request_up = true;
    pic_set_request(card_state.settings.irq, true);
}

// The block about to play, as the live output takes it.
void start_block() {
    if (live_output == nullptr || !card_state.dsp.auto_init ||
        !dma_auto_init_read_ready(card_state.settings.dma))
        return;
    static std::vector<uint8_t> upcoming;
    upcoming.resize(block_length());
    if (card_state.dsp.speaker_on) {
        dma_peek_block(card_state.settings.dma, upcoming.data(), static_cast<int>(upcoming.size()));
    } else {
        std::fill(upcoming.begin(), upcoming.end(), silence);
    }
    live_output(upcoming.data(), static_cast<int>(upcoming.size()));
}

// A channel that is not set up to feed the card leaves it starving: no sample, no interrupt.
void play_block() {
    if (!dma_auto_init_read_ready(card_state.settings.dma)) return;
    block.resize(block_length());
    dma_read_block(card_state.settings.dma, block.data(),
                   static_cast<int>(block.size())); // the channel moves
    if (!card_state.dsp.speaker_on) std::fill(block.begin(), block.end(), silence);
    for (AudioSink sink : sinks) sink(block.data(), static_cast<int>(block.size()));
    raise_request();
    start_block();
}

struct Field {
    char letter;
    uint32_t base;
    uint16_t value;
    bool seen;
};

// Digits of the base only, at least one, at most 16 bits.
bool parse_number(std::string_view digits, uint32_t base, uint16_t& out) {
    if (digits.empty()) return false;
    uint32_t value = 0;
    for (const char c : digits) {
        uint32_t digit = base;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        if (digit >= base) return false;
        value = value * base + digit;
        if (value > UINT16_MAX) return false;
    }
    out = static_cast<uint16_t>(value);
    return true;
}

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view next_word(std::string_view& rest) {
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !is_space(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

} // namespace

// Fields are separated by spaces, in any order and either case; other letters (H, P, T...) are
// allowed and ignored; A, I and D must each appear once.
bool parse_card_settings(const char* text, CardSettings& out) {
    if (text == nullptr) return false;
    Field fields[] = {{'A', 16, 0, false}, {'I', 10, 0, false}, {'D', 10, 0, false}};
    std::string_view rest(text);
    for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest)) {
        const char letter = upper(word.front());
        if (letter < 'A' || letter > 'Z') return false;
        for (Field& f : fields) {
            if (f.letter != letter) continue;
            if (f.seen || !parse_number(word.substr(1), f.base, f.value)) return false;
            f.seen = true;
        }
    }
    for (const Field& f : fields) {
        if (!f.seen) return false;
    }
    const uint16_t port = fields[0].value, irq = fields[1].value, dma = fields[2].value;
    if (port < lowest_port || port > highest_port || port % port_step != 0) return false;
    if (irq < lowest_irq || irq > highest_irq || dma > highest_dma) return false;
    out = CardSettings{true, port, static_cast<uint8_t>(irq), static_cast<uint8_t>(dma)};
    return true;
}

std::string card_text(const CardSettings& card) {
    std::string port;
    for (unsigned p = card.port; port.empty() || p != 0; p /= 16)
        port.insert(port.begin(), "0123456789ABCDEF"[p % 16]);
    return "A" + port + " I" + std::to_string(card.irq) + " D" + std::to_string(card.dma);
}

void sound_card_configure(const CardSettings& s) {
    lower_request();
    card_state.settings = s;
    card_state.dsp = Dsp{};
}

const CardSettings& sound_card_settings() {
    return card_state.settings;
}

void sound_card_set_output_available(bool available) {
    output_available = available;
}

void sound_card_set_answer_after_reads(uint32_t reads) {
    card_state.answer_after_reads = reads;
}

bool sound_card_port_out(uint16_t port, uint8_t value) {
    if (!answers()) return false;
    if (port == static_cast<uint16_t>(card_state.settings.port + reset_offset)) {
        if ((value & reset_bit) != 0) {
            enter_reset();
        } else if (card_state.dsp.in_reset) {
            complete_reset();
        }
        return true;
    }
    if (port == static_cast<uint16_t>(card_state.settings.port + write_offset)) {
        if (!card_state.dsp.in_reset) dsp_byte(value);
        return true;
    }
    return false;
}

bool sound_card_port_in(uint16_t port, uint8_t& value) {
    if (!answers()) return false;
    if (port == static_cast<uint16_t>(card_state.settings.port + read_data_offset)) {
        value = read_data();
    } else if (port == static_cast<uint16_t>(card_state.settings.port + write_offset)) {
        value = status_other_bits; // bit 7 clear: ready for the next byte
    } else if (port == static_cast<uint16_t>(card_state.settings.port + read_status_offset)) {
        value = read_status();
    } else {
        return false;
    }
    return true;
}

void sound_card_retrace(uint32_t retrace) {
    if (!answers() || !card_state.dsp.auto_init || retrace < card_state.dsp.start_retrace) return;
    const uint32_t elapsed = retrace - card_state.dsp.start_retrace;
    // A handler may reset the DSP, which ends playback at once.
    while (card_state.dsp.auto_init && block_due(elapsed, card_state.dsp.blocks_played + 1)) {
        ++card_state.dsp.blocks_played;
        play_block();
    }
}

void set_live_output(AudioSink output) {
    live_output = output;
}

AudioSink current_live_output() {
    return live_output;
}

void add_audio_sink(AudioSink sink) {
    sinks.push_back(sink);
}

bool sound_card_playing() {
    return answers() && card_state.dsp.auto_init &&
           dma_auto_init_read_ready(card_state.settings.dma);
}

uint32_t sound_card_resets() {
    return card_state.resets;
}

// The card's jumpers, its DSP (the place in its block among it) and its counters; where its
// sound goes is the host's, and the block is filled afresh each time.
void copy_sound_card_state(StateCopy& copy) {
    copy.field(card_state);
}

void reset_sound_card() {
    lower_request();
    card_state = {};
    output_available = true;
    sinks.clear();
    live_output = nullptr;
    block.clear();
}

} // namespace pc

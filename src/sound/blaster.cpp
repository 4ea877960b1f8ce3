// The sound card driver: settings from BLASTER, the DSP, the DMA channel, the interrupt line and
// the handler that refills the mix buffer.
#include "sound/blaster.h"

#include <cstring>
#include <string>

#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "sound/mixer.h"

BlasterState blaster_state;

namespace {

constexpr int blaster_buffer_size = 128; // 127 characters and the terminator
constexpr uint16_t highest_irq = 15;
constexpr uint16_t highest_dma = 3; // the 16-bit channels have no page port below
// The card's ports, base to base + 0xF, must lie above the system board's (DMA controller,
// interrupt controllers, timer, keyboard) and must not wrap around to them.
constexpr uint16_t lowest_card_port = 0x100;
constexpr uint16_t highest_card_port = 0xFFF0;

constexpr uint16_t dsp_reset_offset = 0x6;
constexpr uint16_t dsp_read_data_offset = 0xA;
constexpr uint16_t dsp_write_offset = 0xC;
constexpr uint16_t dsp_read_status_offset = 0xE;
constexpr uint8_t dsp_status_bit = 0x80;
constexpr uint8_t dsp_ready_answer = 0xAA;
constexpr int dsp_reset_reads = 101;
constexpr unsigned dsp_reset_hold_ms = 1;
// A DSP that does not get ready within this many status polls is not there: a write is dropped
// and a read gives dsp_no_answer.
constexpr int dsp_poll_limit = 65536;
constexpr uint8_t dsp_no_answer = 0x00;

constexpr uint8_t dsp_set_time_constant = 0x40;
constexpr uint8_t time_constant_8000 = 0x83; // 1,000,000 / (256 − 131) = 8000 per second
constexpr uint8_t dsp_set_block_size = 0x48;
constexpr uint8_t dsp_auto_init_output = 0x1C;
constexpr uint16_t block_count = mix_block_length - 1; // DMA count and DSP size are length − 1

constexpr uint16_t primary_lines = 8;
constexpr uint8_t primary_vector_base = 0x08;
constexpr uint8_t secondary_vector_base = 0x70;
constexpr uint16_t primary_command = 0x20, primary_mask = 0x21;
constexpr uint16_t secondary_command = 0xA0, secondary_mask = 0xA1;
constexpr uint8_t end_of_interrupt = 0x20;

constexpr uint16_t dma_mask_register = 0x0A;
constexpr uint16_t dma_mode_register = 0x0B;
constexpr uint16_t dma_flip_flop_clear = 0x0C;
constexpr uint16_t dma_page_ports[highest_dma + 1] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t dma_mask_on = 0x04;   // + channel
constexpr uint8_t dma_mode_base = 0x58; // single, increment, auto-initialise, read; + channel
constexpr int page_shift = 16;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int not_a_digit = 36; // above every base

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return not_a_digit;
}

// The C library's conversion to a 32-bit unsigned long with automatic base, except that a
// leading '-' gives 0 instead of the negated value.
uint32_t to_unsigned(const char* s) {
    while (is_space(*s)) ++s;
    if (*s == '-') return 0;
    if (*s == '+') ++s;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2]) < 16) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (; digit_value(*s) < base; ++s) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(*s));
        if (value > UINT32_MAX) value = static_cast<uint64_t>(UINT32_MAX) + 1; // stays too large
    }
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

void derive_dsp_ports() {
    blaster_state.dsp_reset_port = static_cast<uint16_t>(blaster_state.sb_port + dsp_reset_offset);
    blaster_state.dsp_read_data_port =
        static_cast<uint16_t>(blaster_state.sb_port + dsp_read_data_offset);
    blaster_state.dsp_write_port = static_cast<uint16_t>(blaster_state.sb_port + dsp_write_offset);
    blaster_state.dsp_read_status_port =
        static_cast<uint16_t>(blaster_state.sb_port + dsp_read_status_offset);
    blaster_state.ports_derived = true;
}

void derive_irq_values() {
    const bool primary = blaster_state.sb_irq < primary_lines;
    const uint8_t level = static_cast<uint8_t>(blaster_state.sb_irq % primary_lines);
    blaster_state.irq_vector =
        static_cast<uint8_t>((primary ? primary_vector_base : secondary_vector_base) + level);
    blaster_state.pic_command_port = primary ? primary_command : secondary_command;
    blaster_state.pic_mask_port = primary ? primary_mask : secondary_mask;
    blaster_state.irq_mask_bit = static_cast<uint8_t>(1u << level);
}

void derive_dma_values() {
    blaster_state.dma_address_port = static_cast<uint16_t>(blaster_state.sb_dma * 2);
    blaster_state.dma_count_port = static_cast<uint16_t>(blaster_state.sb_dma * 2 + 1);
    blaster_state.dma_page_port = dma_page_ports[blaster_state.sb_dma];
    blaster_state.dma_mask_on_value = static_cast<uint8_t>(dma_mask_on + blaster_state.sb_dma);
    blaster_state.dma_mask_off_value = static_cast<uint8_t>(blaster_state.sb_dma);
    blaster_state.dma_mode_byte = static_cast<uint8_t>(dma_mode_base + blaster_state.sb_dma);
}

void mask_line() {
    pc::port_out(blaster_state.pic_mask_port,
                 static_cast<uint8_t>(pc::port_in(blaster_state.pic_mask_port) |
                                      blaster_state.irq_mask_bit));
}

void unmask_line() {
    pc::port_out(blaster_state.pic_mask_port,
                 static_cast<uint8_t>(pc::port_in(blaster_state.pic_mask_port) &
                                      ~blaster_state.irq_mask_bit));
}

} // namespace

int16_t read_blaster(uint16_t* port, uint16_t* irq, uint16_t* dma) {
    const char* value = pc::dos_getenv("BLASTER");
    if (value == nullptr) return 0;
    // A longer value is cut to the buffer: the fields in its first 127 characters still count.
    char text[blaster_buffer_size];
    int n = 0;
    for (; n < blaster_buffer_size - 1 && value[n] != '\0'; ++n) text[n] = upper(value[n]);
    text[n] = '\0';
    *port = blaster_field(text, 'A', true);
    *irq = blaster_field(text, 'I', false);
    *dma = blaster_field(text, 'D', false);
    if (*port == 0 || *irq == 0 || *dma == 0) return 0;
    // Settings the driver cannot use count as no card: lines and channels it has no controller
    // ports for, and a base whose DSP ports would land on the system board's devices.
    if (*irq > highest_irq || *dma > highest_dma) return 0;
    if (*port < lowest_card_port || *port > highest_card_port) return 0;
    return 1;
}

uint16_t blaster_field(const char* text, char letter, bool hex) {
    if (letter == '\0') return 0;
    const char* found = std::strchr(text, letter);
    if (found == nullptr) return 0;
    const char* after = found + 1;
    std::string field(hex ? "0x" : "");
    field.append(after, std::strcspn(after, " "));
    return static_cast<uint16_t>(to_unsigned(field.c_str()) & 0xFFFF);
}

void dsp_write(uint8_t value) {
    for (int poll = 0; poll < dsp_poll_limit; ++poll) {
        if ((pc::port_in(blaster_state.dsp_write_port) & dsp_status_bit) == 0) {
            pc::port_out(blaster_state.dsp_write_port, value);
            return;
        }
    }
}

uint8_t dsp_read() {
    for (int poll = 0; poll < dsp_poll_limit; ++poll) {
        if ((pc::port_in(blaster_state.dsp_read_status_port) & dsp_status_bit) != 0) {
            return pc::port_in(blaster_state.dsp_read_data_port);
        }
    }
    return dsp_no_answer;
}

int16_t dsp_reset() {
    pc::port_out(blaster_state.dsp_reset_port, 1);
    pc::delay_ms(dsp_reset_hold_ms);
    pc::port_out(blaster_state.dsp_reset_port, 0);
    for (int i = 0; i < dsp_reset_reads; ++i) {
        if (dsp_read() == dsp_ready_answer) return 1;
    }
    return 0;
}

int16_t sb_init(uint16_t port, uint16_t irq, uint16_t dma) {
    if (blaster_state.sound_absent != 0) return 0;
    if (irq > highest_irq || dma > highest_dma) return 0;
    blaster_state.sb_port = port;
    blaster_state.sb_irq = irq;
    blaster_state.sb_dma = dma;
    derive_dsp_ports();
    if (dsp_reset() == 0) return 0;
    derive_irq_values();
    derive_dma_values();
    silence_mixer();
    sb_install_irq();
    return 1;
}

void sb_install_irq() {
    pc::disable_interrupts();
    mask_line();
    blaster_state.old_vector = pc::get_vector(blaster_state.irq_vector);
    pc::set_vector(blaster_state.irq_vector, sb_interrupt);
    unmask_line();
    pc::enable_interrupts();
    blaster_state.irq_installed = 1;
}

void sb_remove_irq() {
    pc::disable_interrupts();
    mask_line();
    pc::set_vector(blaster_state.irq_vector, blaster_state.old_vector);
    pc::enable_interrupts();
    blaster_state.irq_installed = 0;
}

void sb_start_dma() {
    if (blaster_state.sound_absent != 0) return;
    pc::map_dma_buffer(mixer_state.mix_buffer, sizeof mixer_state.mix_buffer);
    const uint32_t address = pc::physical_address(mixer_state.mix_buffer);
    const auto page = static_cast<uint8_t>(address >> page_shift);
    const auto offset = static_cast<uint16_t>(address & 0xFFFF);
    pc::port_out(dma_mask_register, blaster_state.dma_mask_on_value);
    pc::port_out(dma_flip_flop_clear, 0);
    pc::port_out(dma_mode_register, blaster_state.dma_mode_byte);
    pc::port_out(blaster_state.dma_address_port, static_cast<uint8_t>(offset & 0xFF));
    pc::port_out(blaster_state.dma_address_port, static_cast<uint8_t>(offset >> 8));
    pc::port_out(blaster_state.dma_count_port, static_cast<uint8_t>(block_count & 0xFF));
    pc::port_out(blaster_state.dma_count_port, static_cast<uint8_t>(block_count >> 8));
    pc::port_out(blaster_state.dma_page_port, page);
    pc::port_out(dma_mask_register, blaster_state.dma_mask_off_value);
    dsp_write(dsp_set_time_constant);
    dsp_write(time_constant_8000);
    dsp_write(dsp_set_block_size);
    dsp_write(static_cast<uint8_t>(block_count & 0xFF));
    dsp_write(static_cast<uint8_t>(block_count >> 8));
    dsp_write(dsp_auto_init_output);
}

// The PC's retrace cannot pass unseen, so the handler does not poll it between samples.
void sb_interrupt() {
    irq_count = irq_count + 1;
    mix_block();
    pc::port_in(blaster_state.dsp_read_status_port);
    pc::port_out(blaster_state.pic_command_port, end_of_interrupt);
    if (blaster_state.pic_command_port == secondary_command) {
        pc::port_out(primary_command, end_of_interrupt);
    }
}

void sb_shutdown() {
    if (!blaster_state.ports_derived) return; // never initialised: there is no card to reset
    dsp_reset();
    if (blaster_state.irq_installed != 0) sb_remove_irq();
}

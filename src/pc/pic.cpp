// The two 8259 interrupt controllers of the PC, as the BIOS leaves them: fully nested priority,
// edge-triggered requests, vectors 0x08.. for the primary and 0x70.. for the secondary.
#include "pc/pic.h"

#include "pc/cpu.h"
#include "pc/state_copy.h"

namespace pc {

namespace {

constexpr int lines_per_controller = 8;
constexpr int cascade_line = 2;
constexpr uint16_t command_ports[2] = {0x20, 0xA0};
constexpr uint16_t data_ports[2] = {0x21, 0xA1};
constexpr uint8_t vector_bases[2] = {0x08, 0x70};
// After boot the timer, the keyboard and the cascade are open; everything else is masked.
constexpr uint8_t boot_masks[2] = {0xF8, 0xFF};

constexpr uint8_t eoi_nonspecific = 0x20;
constexpr uint8_t eoi_specific = 0x60; // + level
constexpr uint8_t command_kind_bits = 0xF8;
constexpr uint8_t level_bits = 0x07;
constexpr uint8_t ocw3_bits = 0x18;
constexpr uint8_t ocw3 = 0x08;
constexpr uint8_t ocw3_read_bits = 0x03;
constexpr uint8_t ocw3_read_irr = 0x02;
constexpr uint8_t ocw3_read_isr = 0x03;

struct Controller {
    uint8_t mask;
    uint8_t requests = 0;   // IRR
    uint8_t in_service = 0; // ISR
    bool read_in_service = false;
};

struct Pic {
    Controller controllers[2] = {{boot_masks[0]}, {boot_masks[1]}};
    bool line_high[irq_lines] = {};
};
Pic pic;

int controller_of(uint16_t port) {
    for (int c = 0; c < 2; ++c) {
        if (port == command_ports[c] || port == data_ports[c]) return c;
    }
    return -1;
}

uint8_t bit(int level) {
    return static_cast<uint8_t>(1u << level);
}

// In fully nested mode a level in service holds off itself and every lower priority level.
bool held_off(const Controller& c, int level) {
    return (c.in_service & static_cast<uint8_t>(bit(level + 1) - 1)) != 0;
}

void end_nonspecific(Controller& c) {
    for (int level = 0; level < lines_per_controller; ++level) {
        if ((c.in_service & bit(level)) != 0) {
            c.in_service = static_cast<uint8_t>(c.in_service & ~bit(level));
            return;
        }
    }
}

bool ready(uint8_t line) {
    const int c = line / lines_per_controller;
    const int level = line % lines_per_controller;
    const Controller& ctl = pic.controllers[c];
    if ((ctl.requests & bit(level)) == 0 || (ctl.mask & bit(level)) != 0) return false;
    if (held_off(ctl, level)) return false;
    if (c == 1 && held_off(pic.controllers[0], cascade_line)) return false;
    return cpu_vector(pic_vector(line)) != nullptr;
}

bool any_unmasked_request() {
    const Controller& primary = pic.controllers[0];
    const Controller& secondary = pic.controllers[1];
    return ((primary.requests & ~primary.mask) | (secondary.requests & ~secondary.mask)) != 0;
}

// Priority order: primary lines 0 and 1, then the secondary's lines in place of line 2, then 3..7.
// Every port access asks, and mostly nothing is requested: that answer comes first.
int next_ready_line() {
    if (!any_unmasked_request()) return -1;
    for (int level = 0; level < lines_per_controller; ++level) {
        if (level == cascade_line) {
            for (int s = 0; s < lines_per_controller; ++s) {
                const auto line = static_cast<uint8_t>(lines_per_controller + s);
                if (ready(line)) return line;
            }
        } else if (ready(static_cast<uint8_t>(level))) {
            return level;
        }
    }
    return -1;
}

void acknowledge(uint8_t line) {
    const int c = line / lines_per_controller;
    const uint8_t b = bit(line % lines_per_controller);
    pic.controllers[c].requests = static_cast<uint8_t>(pic.controllers[c].requests & ~b);
    pic.controllers[c].in_service = static_cast<uint8_t>(pic.controllers[c].in_service | b);
    if (c == 1) pic.controllers[0].in_service |= bit(cascade_line);
}

} // namespace

bool pic_decodes(uint16_t port) {
    return controller_of(port) >= 0;
}

// Only what a program does after boot is understood: end of interrupt, the mask, and the choice
// of reading the request or the in-service register. The BIOS has already initialised both.
void pic_write(uint16_t port, uint8_t value) {
    const int c = controller_of(port);
    if (c < 0) return;
    Controller& ctl = pic.controllers[c];
    if (port == data_ports[c]) {
        ctl.mask = value;
    } else if ((value & command_kind_bits) == eoi_nonspecific) {
        end_nonspecific(ctl);
    } else if ((value & command_kind_bits) == eoi_specific) {
        ctl.in_service = static_cast<uint8_t>(ctl.in_service & ~bit(value & level_bits));
    } else if ((value & ocw3_bits) == ocw3) {
        const uint8_t read = value & ocw3_read_bits;
        if (read == ocw3_read_irr) ctl.read_in_service = false;
        if (read == ocw3_read_isr) ctl.read_in_service = true;
    }
    deliver_interrupts();
}

uint8_t pic_read(uint16_t port) {
    const int c = controller_of(port);
    if (c < 0) return 0xFF;
    const Controller& ctl = pic.controllers[c];
    if (port == data_ports[c]) return ctl.mask;
    return ctl.read_in_service ? ctl.in_service : ctl.requests;
}

void pic_set_request(uint8_t line, bool raised) {
    if (line >= irq_lines) return;
    Controller& ctl = pic.controllers[line / lines_per_controller];
    const uint8_t b = bit(line % lines_per_controller);
    if (raised && !pic.line_high[line]) ctl.requests |= b;
    // A request that drops before it is delivered is gone.
    if (!raised) ctl.requests = static_cast<uint8_t>(ctl.requests & ~b);
    pic.line_high[line] = raised;
    deliver_interrupts();
}

// The processor takes each deliverable interrupt in turn: it clears the interrupt flag, runs the
// handler and restores the flag on return, so a handler is never entered again from inside itself.
void deliver_interrupts() {
    while (cpu_interrupt_flag()) {
        const int line = next_ready_line();
        if (line < 0) return;
        const auto l = static_cast<uint8_t>(line);
        acknowledge(l);
        const InterruptHandler handler = cpu_vector(pic_vector(l));
        set_interrupt_flag(false);
        handler();
        set_interrupt_flag(true);
    }
}

uint8_t pic_vector(uint8_t line) {
    const int c = (line / lines_per_controller) & 1;
    return static_cast<uint8_t>(vector_bases[c] + line % lines_per_controller);
}

void copy_pic_state(StateCopy& copy) {
    copy.field(pic);
}

void reset_pic() {
    pic = Pic{};
}

} // namespace pc

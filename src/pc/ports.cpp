// The I/O bus of the PC, and the program's calls that set vectors and the interrupt flag.
#include "pc/ports.h"

#include "pc/dma.h"
#include "pc/pic.h"
#include "pc/sound_card.h"

namespace pc {

namespace {
constexpr uint8_t open_bus = 0xFF; // what a read of a port nobody answers gives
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
    return cpu_vector(vector);
}

void set_vector(uint8_t vector, InterruptHandler handler) {
    cpu_set_vector(vector, handler);
    deliver_interrupts();
}

void disable_interrupts() {
    set_interrupt_flag(false);
}

void enable_interrupts() {
    set_interrupt_flag(true);
    deliver_interrupts();
}

bool interrupts_enabled() {
    return cpu_interrupt_flag();
}

// Time is virtual: nothing on the bus needs real time to pass, and the card completes a reset
// at once.
void delay_ms(unsigned) {}

} // namespace pc

// The two 8259 interrupt controllers: lines 0..7 on the primary, 8..15 on the secondary, which
// is cascaded on line 2 of the primary. Inside the PC: the program reaches them by their ports.
#pragma once
#include <cstdint>

namespace pc {

constexpr int irq_lines = 16;
bool pic_decodes(uint16_t port);
void pic_write(uint16_t port, uint8_t value);
uint8_t pic_read(uint16_t port);
// A device raises or lowers its request line. A rising line is latched and delivered as soon as
// the line is open, not held off by an interrupt in service, a handler is set at its vector and
// interrupts are enabled.
void pic_set_request(uint8_t line, bool raised);
void deliver_interrupts();
uint8_t pic_vector(uint8_t line);
class StateCopy;
void copy_pic_state(StateCopy& copy);
void reset_pic();

} // namespace pc

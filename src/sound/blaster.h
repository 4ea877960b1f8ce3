// The sound card driver: BLASTER settings, DSP, DMA, interrupt controller and the handler.
#pragma once
#include <cstdint>

namespace pc {
class StateCopy;
}

extern uint16_t sb_port, sb_irq, sb_dma;
extern uint16_t irq_installed;
// 1 when the program runs quiet: asked for, no card fitted or none answering. 0 or 1.
extern uint16_t sound_absent;

int16_t read_blaster(uint16_t* port, uint16_t* irq, uint16_t* dma);
uint16_t blaster_field(const char* text, char letter, bool hex);
void dsp_write(uint8_t value);
uint8_t dsp_read();
int16_t dsp_reset();
int16_t sb_init(uint16_t port, uint16_t irq, uint16_t dma);
void sb_install_irq();
void sb_remove_irq();
void sb_start_dma();
void sb_interrupt();
void sb_shutdown();

void reset_blaster_state();
void copy_blaster_state(pc::StateCopy& copy);

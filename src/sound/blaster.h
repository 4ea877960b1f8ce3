// The sound card driver: BLASTER settings, DSP, DMA, interrupt controller and the handler.
#pragma once
#include <cstdint>

#include "pc/cpu.h"

struct BlasterState {
    uint16_t sb_port = 0, sb_irq = 0, sb_dma = 0;
    uint16_t irq_installed = 0;
    // 1 when the program runs quiet: asked for, no card fitted or none answering. 0 or 1.
    uint16_t sound_absent = 0;
    // Derived by sb_init and held for the whole run.
    bool ports_derived = false;
    uint16_t dsp_reset_port = 0, dsp_read_data_port = 0, dsp_write_port = 0,
             dsp_read_status_port = 0;
    uint8_t irq_vector = 0;
    uint16_t pic_command_port = 0, pic_mask_port = 0;
    uint8_t irq_mask_bit = 0;
    uint16_t dma_address_port = 0, dma_count_port = 0, dma_page_port = 0;
    uint8_t dma_mask_on_value = 0, dma_mask_off_value = 0, dma_mode_byte = 0;
    pc::InterruptHandler old_vector = nullptr;
};
extern BlasterState blaster_state;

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

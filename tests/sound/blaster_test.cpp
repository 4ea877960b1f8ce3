// The sound card driver against the virtual card: BLASTER, the DSP, the interrupt line, DMA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "flow/program.h"
#include "game/bonus.h"
#include "pc/dma.h"
#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/power.h"
#include "pc/sound_card.h"
#include "pc/sound_card_fixture.h"
#include "session/run/run.h"
#include "sound/blaster.h"
#include "sound/mixer.h"

namespace {

using card_test::advance;
using card_test::played;

// Stands for a handler that was there before the driver; its address differs from both null and
// sb_interrupt, so a restored vector can be told from a cleared one.
void never_called() {}

// Reads a 16-bit register of the DMA controller through its 8-bit port. The write to 0x0C resets
// the controller's byte pointer; without it the first read could give the high byte and the halves
// would be swapped.
uint16_t read_word(uint16_t port) {
    pc::port_out(0x0C, 0);
    const uint8_t low = pc::port_in(port);
    const uint8_t high = pc::port_in(port);
    return static_cast<uint16_t>(low | (high << 8));
}

// Command 0x0B makes the next read of the interrupt controller give its in-service register, and
// 0x0A selects the request register again. A bit still set means that a handler returned without
// its end of interrupt.
uint8_t in_service(uint16_t command_port) {
    pc::port_out(command_port, 0x0B);
    const uint8_t isr = pc::port_in(command_port);
    pc::port_out(command_port, 0x0A);
    return isr;
}

class BlasterTest : public card_test::CardTest {
  protected:
    void TearDown() override {
        // The variable goes before the base fixture is torn down, so that no later test reads this
        // one's settings.
        pc::dos_unsetenv("BLASTER");
        CardTest::TearDown();
    }
    static void set_blaster(const char* value) { pc::dos_setenv("BLASTER", value); }

    // Start-up as main does it, up to the probe: sb_init, speaker on, DMA started.
    static int16_t init_and_start() {
        uint16_t port = 0, irq = 0, dma = 0;
        if (read_blaster(&port, &irq, &dma) == 0) return 0;
        if (sb_init(port, irq, dma) == 0) return 0;
        dsp_write(0xD1);
        sb_start_dma();
        return 1;
    }
    static void expect_nothing_hooked() {
        EXPECT_EQ(blaster_state.irq_installed, 0);
        EXPECT_EQ(pc::get_vector(0x0D), nullptr);
        EXPECT_EQ(pc::port_in(0x21), 0xF8) << "the boot mask";
        EXPECT_EQ(pc::port_in(0xA1), 0xFF);
    }
};

// What read_blaster must give for one value of BLASTER. The three numbers count when result is 0
// too: a refused setting still reports the fields as they were read.
struct BlasterCase {
    const char* value;
    int16_t result;
    uint16_t port, irq, dma;
};

TEST_F(BlasterTest, ReadsTheSettingsFromTheEnvironment) {
    const std::string long_tail(190, 'X');
    const std::string fields_then_tail = "A220 I5 D1 " + long_tail;
    // Here the D stands at offset 134, behind 125 filler letters, and is not found, while the
    // longer string above passes because its fields come first.
    const std::string d_past_the_cut = "A220 I5 " + std::string(125, 'H') + " D1";
    const BlasterCase cases[] = {
        {"A220 I5 D1", 1, 0x220, 5, 1},
        {"a240 i7 d3 h5 p330 t6", 1, 0x240, 7, 3},
        {"A220 I10 D1", 1, 0x220, 10, 1},
        {"A220I5D1", 1, 0x220, 5, 1},
        {"T6 D1 I5 A220", 1, 0x220, 5, 1},
        {"A220 I5", 0, 0x220, 5, 0},
        {"A220 I5 D0", 0, 0x220, 5, 0},
        {"A 220 I5 D1", 0, 0, 5, 1},
        {"A220 I07 D1", 1, 0x220, 7, 1},
        {"A220 I09 D1", 0, 0x220, 0, 1},
        {"A220 I0x5 D1", 1, 0x220, 5, 1},
        {"A220 I-5 D1", 0, 0x220, 0, 1},
        {"", 0, 0, 0, 0},
        {"H5 P330", 0, 0, 0, 0},
        {"A220 I5 D5", 0, 0x220, 5, 5},
        {"A220 I16 D1", 0, 0x220, 16, 1},
        {"A220 I99999999999 D1", 0, 0x220, 0xFFFF, 1},
        {"A22D I5 D1", 0, 0x22D, 5, 0}, // the first D is a digit of the port
        {"A20 I5 D1", 0, 0x20, 5, 1},   // the system board's ports, not a card's
        {"AFFF8 I5 D1", 0, 0xFFF8, 5, 1},
        {fields_then_tail.c_str(), 1, 0x220, 5, 1},
        {d_past_the_cut.c_str(), 0, 0x220, 5, 0},
    };
    for (const BlasterCase& c : cases) {
        set_blaster(c.value);
        // No case expects 0xEEEE, so an output that read_blaster left unwritten would show up,
        // also when it returns 0.
        uint16_t port = 0xEEEE, irq = 0xEEEE, dma = 0xEEEE;
        EXPECT_EQ(read_blaster(&port, &irq, &dma), c.result) << '"' << c.value << '"';
        EXPECT_EQ(port, c.port) << c.value;
        EXPECT_EQ(irq, c.irq) << c.value;
        EXPECT_EQ(dma, c.dma) << c.value;
    }
}

struct FieldCase {
    const char* text;
    char letter;
    bool hex;
    uint16_t expected;
};

// The field starts after the first occurrence of its letter and ends at a space. Hexadecimal
// fields are converted with 0x put in front; the others take their base from their own prefix, so
// I010 is octal 8 and I08 stops at once with 0. Values within 32 bits keep their low 16 bits,
// larger ones give 0xFFFF.
TEST(BlasterField, ConvertsLikeTheCLibrary) {
    const FieldCase cases[] = {
        {"A220 I5 D1", 'A', true, 0x220},
        {"A220 I5 D1", 'I', false, 5},
        {"A220I5D1", 'A', true, 0x220}, // hexadecimal stops at I
        {"A220I5D1", 'I', false, 5},    // decimal stops at D
        {"A220 I5 D1", 'X', false, 0},
        {"I 5", 'I', false, 0},  // cut at the space: nothing left
        {"I\t5", 'I', false, 5}, // other white space is skipped
        {"I+5", 'I', false, 5},
        {"I-5", 'I', false, 0},
        {"I010", 'I', false, 8},
        {"I08", 'I', false, 0},
        {"I0X1F", 'I', false, 0x1F}, // automatic base in a decimal field
        {"A0X220", 'A', true, 0},    // "0x0X220": the hexadecimal 0 stops at X
        {"AG", 'A', true, 0},
        {"A12345", 'A', true, 0x2345}, // the low 16 bits
        {"I65537", 'I', false, 1},
        {"I4294901761", 'I', false, 1}, // 0xFFFF0001 fits 32 bits
        {"I4294967295", 'I', false, 0xFFFF},
        {"I8589934593", 'I', false, 0xFFFF}, // too large: the largest value, not a wrap
        {"AFFFFFFFFF", 'A', true, 0xFFFF},
        {"I5 I7", 'I', false, 5},
        {"D", 'D', false, 0},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(blaster_field(c.text, c.letter, c.hex), c.expected)
            << '"' << c.text << "\" " << c.letter;
    }
}

TEST_F(BlasterTest, InitHooksIrq5AndStartsDmaChannel1) {
    EXPECT_EQ(sb_init(0x220, 5, 1), 1);
    EXPECT_EQ(blaster_state.irq_installed, 1);
    EXPECT_EQ(pc::get_vector(0x0D), sb_interrupt);
    EXPECT_EQ(pc::port_in(0x21), 0xD8) << "line 5 opened, nothing else changed";
    EXPECT_EQ(pc::port_in(0xA1), 0xFF);
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_EQ(pc::sound_card_resets(), 1u);

    dsp_write(0xD1);
    sb_start_dma();
    // 0x59 is single transfers, auto-init, memory to card, channel 1. Auto-init makes the channel
    // start over at the buffer's beginning by itself after each block.
    EXPECT_EQ(pc::dma_mode(1), 0x59);
    const uint32_t address = pc::physical_address(mixer_state.mix_buffer);
    EXPECT_EQ(pc::port_in(0x83), address >> 16);
    EXPECT_EQ(read_word(2), address & 0xFFFF);
    // The controller's count is one less than the number of bytes: 255 for a block of 256.
    EXPECT_EQ(read_word(3), 255);
    EXPECT_TRUE(pc::dma_auto_init_read_ready(1));
    EXPECT_TRUE(pc::sound_card_playing());
}

// The driver, not the machine, names the buffer the card reads: before the DMA starts nothing of
// the program is mapped, afterwards the whole mix buffer is, in one page.
TEST_F(BlasterTest, StartingTheDmaMapsTheMixBuffer) {
    // Takes away any mapping made earlier, so that the address found after sb_start_dma can come
    // from the driver alone. An unmapped pointer answers 0xF0000.
    pc::map_dma_buffer(nullptr, 0);
    EXPECT_EQ(pc::physical_address(mixer_state.mix_buffer), 0xF0000u);
    pc::sound_card_configure({true, 0x220, 5, 1});
    ASSERT_EQ(sb_init(0x220, 5, 1), 1);
    sb_start_dma();
    const uint32_t first = pc::physical_address(mixer_state.mix_buffer);
    const uint32_t last = pc::physical_address(mixer_state.mix_buffer + mix_block_length - 1);
    EXPECT_EQ(last - first, static_cast<uint32_t>(mix_block_length - 1));
    // The page register holds the upper address bits and does not advance with a transfer, so a
    // buffer across a 64K boundary would wrap to the start of its page.
    EXPECT_EQ(first >> 16, last >> 16);
    EXPECT_EQ(pc::port_in(0x83), first >> 16);
    EXPECT_EQ(read_word(2), first & 0xFFFF);
    // One byte past the buffer is unmapped: the mapping is no longer than the block.
    EXPECT_EQ(pc::physical_address(mixer_state.mix_buffer + mix_block_length), 0xF0000u);
}

TEST_F(BlasterTest, InitOnIrq10AndDmaChannel3) {
    pc::sound_card_configure({true, 0x240, 10, 3});
    EXPECT_EQ(sb_init(0x240, 10, 3), 1);
    EXPECT_EQ(pc::get_vector(0x72), sb_interrupt);
    EXPECT_EQ(pc::port_in(0xA1), 0xFB) << "line 10 is bit 2 of the secondary";
    EXPECT_EQ(pc::port_in(0x21), 0xF8);

    sb_start_dma();
    // The same mode as on channel 1 with the channel number 3 in the low two bits. Channel 3 has
    // its page at port 0x82, its address at 6 and its count at 7.
    EXPECT_EQ(pc::dma_mode(3), 0x5B);
    const uint32_t address = pc::physical_address(mixer_state.mix_buffer);
    EXPECT_EQ(pc::port_in(0x82), address >> 16);
    EXPECT_EQ(read_word(6), address & 0xFFFF);
    EXPECT_EQ(read_word(7), 255);
    EXPECT_TRUE(pc::sound_card_playing());

    // A block of 256 bytes lasts 32 ms and three retraces about 43 ms, so one interrupt is due;
    // after 23 retraces, about 329 ms, ten are.
    advance(3);
    EXPECT_EQ(irq_count, 1u);
    EXPECT_EQ(in_service(0xA0), 0) << "end of interrupt at the secondary";
    EXPECT_EQ(in_service(0x20), 0) << "and at the primary";
    advance(20);
    EXPECT_EQ(irq_count, 10u) << "so the next ones come too";
}

TEST_F(BlasterTest, AfterInitTheBufferIsSilentAndTheChannelsIdle) {
    static const uint8_t bytes[4] = {1, 2, 3, 4};
    static const Sample s{bytes, 4, "test"};
    start_background(s, 1);
    start_effect(s, 1);
    extra_life_playing = 1;
    // Fills the buffer with something other than silence, so that the 128s below can only be
    // sb_init's work.
    for (uint8_t& b : mixer_state.mix_buffer) b = 0;
    EXPECT_EQ(sb_init(0x220, 5, 1), 1);
    for (uint8_t b : mixer_state.mix_buffer) EXPECT_EQ(b, 128);
    EXPECT_EQ(bg_remaining, 0);
    EXPECT_EQ(fx_remaining, 0);
    EXPECT_EQ(mixer_state.bg_loop, 0);
    EXPECT_EQ(mixer_state.fx_loop, 0);
    EXPECT_EQ(extra_life_playing, 0);
}

TEST_F(BlasterTest, TheHandlerCountsMixesAcknowledgesAndEnds) {
    static const uint8_t bytes[300] = {};
    static const Sample s{bytes, 300, "test"};
    ASSERT_EQ(sb_init(0x220, 5, 1), 1);
    dsp_write(0xD1);
    sb_start_dma();
    start_background(s, 0);
    advance(3);
    EXPECT_EQ(irq_count, 1u);
    // The mixer has taken 256 of the sample's 300 bytes, leaving 44 for the next block.
    EXPECT_EQ(bg_remaining, 300 - 256) << "one block mixed";
    // 64 lies halfway between the sample's 0 and the silent level 128.
    EXPECT_EQ(mixer_state.mix_buffer[0], 64);
    EXPECT_EQ(in_service(0x20), 0);
    // Five retraces in all are about 71 ms, enough for two blocks but not three.
    advance(2);
    EXPECT_EQ(irq_count, 2u) << "acknowledged at the DSP, so the card interrupts again";
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].bytes[0], 128) << "the first block is the silence sb_init wrote";
    EXPECT_EQ(played[1].bytes[0], 64) << "the second is what the handler mixed";
}

TEST_F(BlasterTest, InterruptsComeThirtyOneAndAQuarterTimesASecond) {
    set_blaster("A220 I5 D1");
    ASSERT_EQ(init_and_start(), 1);
    // 8000 bytes a second in blocks of 256 give 31.25 interrupts a second. Ten retraces at 70 a
    // second are 143 ms, or 4.46 blocks; 700 are ten seconds, or 312.5 blocks. Only whole blocks
    // interrupt.
    advance(10);
    EXPECT_EQ(irq_count, 4u) << "the probe's ten retraces";
    advance(690);
    EXPECT_EQ(irq_count, 312u);
}

// Together with the next test this fixes how long the driver polls: 100 unanswered reads are still
// waited out, 101 are not. Changing the bound in the driver breaks one of the two.
TEST_F(BlasterTest, ADspAnsweringAtThe101stReadIsPresent) {
    pc::sound_card_set_answer_after_reads(100);
    EXPECT_EQ(sb_init(0x220, 5, 1), 1);
    EXPECT_EQ(blaster_state.irq_installed, 1);
}

TEST_F(BlasterTest, ADspAnsweringLaterIsAbsentAndNothingIsHooked) {
    pc::sound_card_set_answer_after_reads(101);
    EXPECT_EQ(sb_init(0x220, 5, 1), 0);
    expect_nothing_hooked();
}

struct FailureCase {
    const char* what;
    pc::CardSettings card;
    bool output;
};

// Each way the card can be missing: sb_init gives 0, and no vector, mask or channel is touched.
TEST_F(BlasterTest, NoCardAtThePortLeavesEverythingAlone) {
    const FailureCase cases[] = {
        {"card at another port", {true, 0x240, 5, 1}, true},
        {"no output device", {true, 0x220, 5, 1}, false},
        {"no card at all", {false, 0x220, 5, 1}, true},
    };
    for (const FailureCase& c : cases) {
        // Each case needs its own session: the reset count and the hooked vector are checked as
        // absolute values, and would otherwise carry over from the case before.
        session::reset_session();
        pc::sound_card_configure(c.card);
        pc::sound_card_set_output_available(c.output);
        EXPECT_EQ(sb_init(0x220, 5, 1), 0) << c.what;
        expect_nothing_hooked();
        EXPECT_FALSE(pc::dma_auto_init_read_ready(1)) << c.what;
        // The virtual card counts resets that reach it; one sent to a port where nothing answers
        // is not counted.
        EXPECT_EQ(pc::sound_card_resets(), 0u) << c.what;
    }
}

// The card answers but interrupts elsewhere or is fed by another channel: the probe sees no
// interrupt, and sb_shutdown still resets the card and unhooks the handler.
TEST_F(BlasterTest, WrongIrqOrDmaGivesNoInterruptAndShutdownUnhooks) {
    const FailureCase cases[] = {
        {"card on IRQ 7", {true, 0x220, 7, 1}, true},
        {"card on DMA 3", {true, 0x220, 5, 3}, true},
    };
    for (const FailureCase& c : cases) {
        session::reset_session();
        pc::sound_card_configure(c.card);
        set_blaster("A220 I5 D1");
        // Start-up succeeds even so, because the DSP answers at its port; a wrong line or channel
        // shows only in the interrupts that fail to come.
        ASSERT_EQ(init_and_start(), 1) << c.what;
        EXPECT_EQ(blaster_state.irq_installed, 1);
        advance(10);
        EXPECT_EQ(irq_count, 0u) << c.what;
        sb_shutdown();
        // One reset from sb_init and one from sb_shutdown.
        EXPECT_EQ(pc::sound_card_resets(), 2u) << c.what;
        EXPECT_FALSE(pc::sound_card_playing()) << c.what;
        EXPECT_EQ(blaster_state.irq_installed, 0);
        EXPECT_EQ(pc::get_vector(0x0D), nullptr) << c.what;
        EXPECT_EQ(pc::port_in(0x21) & 0x20, 0x20) << "line 5 masked again: " << c.what;
    }
}

TEST_F(BlasterTest, ShutdownStopsTheCardAndPutsTheOldVectorBack) {
    // Must be set before sb_init, which replaces it and has to remember it for sb_shutdown.
    pc::set_vector(0x0D, never_called);
    set_blaster("A220 I5 D1");
    ASSERT_EQ(init_and_start(), 1);
    advance(10);
    EXPECT_EQ(irq_count, 4u);
    sb_shutdown();
    EXPECT_EQ(pc::get_vector(0x0D), never_called);
    EXPECT_EQ(pc::port_in(0x21), 0xF8);
    EXPECT_FALSE(pc::sound_card_playing());
    EXPECT_EQ(pc::sound_card_resets(), 2u);
    const size_t blocks = played.size();
    // Twenty retraces would have room for eight more blocks, so unchanged counts show that the
    // card has really stopped.
    advance(20);
    EXPECT_EQ(played.size(), blocks);
    EXPECT_EQ(irq_count, 4u);
    EXPECT_TRUE(pc::dma_auto_init_read_ready(1)) << "the DMA channel is not masked again";
}

TEST_F(BlasterTest, ShutdownWithoutInitTouchesNothing) {
    sb_shutdown();
    EXPECT_EQ(pc::sound_card_resets(), 0u);
    expect_nothing_hooked();
    // A DSP is reset through its base port + 6. With no port set the base is 0, and a reset sent
    // anyway would write into the address register of DMA channel 3.
    EXPECT_EQ(read_word(6), 0) << "port 6 is a DMA register, not a DSP";
}

TEST_F(BlasterTest, SoundAbsentKeepsInitAndStartAway) {
    blaster_state.sound_absent = 1;
    EXPECT_EQ(sb_init(0x220, 5, 1), 0);
    EXPECT_EQ(pc::sound_card_resets(), 0u);
    // Called although sb_init refused: starting must itself leave the DMA channel alone, not rely
    // on the caller having checked.
    sb_start_dma();
    EXPECT_FALSE(pc::dma_auto_init_read_ready(1));
    expect_nothing_hooked();
}

TEST_F(BlasterTest, InitRejectsLinesAndChannelsItHasNoPortsFor) {
    EXPECT_EQ(sb_init(0x220, 16, 1), 0);
    EXPECT_EQ(sb_init(0x220, 5, 4), 0);
    EXPECT_EQ(pc::sound_card_resets(), 0u);
    expect_nothing_hooked();
}

// A DSP that never gets ready must not hold the program: the waits give up.
TEST_F(BlasterTest, DspWaitsAreBounded) {
    ASSERT_EQ(sb_init(0x220, 5, 1), 1);
    EXPECT_NE(dsp_read(), 0xAA) << "nothing waiting after the reset's answer was read";
    // Moves the card away after a good start, while the driver goes on using port 0x220.
    pc::sound_card_configure({true, 0x240, 5, 1});
    // dsp_write reports nothing, so the check is that it returns at all.
    dsp_write(0xD1); // nobody at 0x22C: the bus reads busy forever
    EXPECT_NE(dsp_read(), 0xAA);
    EXPECT_EQ(dsp_reset(), 0);
}

TEST_F(BlasterTest, MixBufferStaysInsideOne64KPage) {
    // The driver is not called here; the addresses come from the mapping in place when the test
    // begins.
    const uint32_t first = pc::physical_address(mixer_state.mix_buffer);
    const uint32_t last = pc::physical_address(mixer_state.mix_buffer + mix_block_length - 1);
    EXPECT_EQ(last - first, static_cast<uint32_t>(mix_block_length - 1));
    EXPECT_EQ(first >> 16, last >> 16);
    EXPECT_LT(last, 0xA0000u) << "conventional memory";
}

TEST_F(BlasterTest, ResetPutsTheDriverBackToItsStartUpState) {
    ASSERT_EQ(sb_init(0x220, 5, 1), 1);
    // This clears the driver's own record and does not go through sb_shutdown. The later call
    // therefore finds nothing installed and leaves the card alone, so the count stays at the one
    // reset from sb_init.
    blaster_state = {}; // the unit's reset, as reset_program_state does it
    EXPECT_EQ(blaster_state.sb_port, 0);
    EXPECT_EQ(blaster_state.sb_irq, 0);
    EXPECT_EQ(blaster_state.sb_dma, 0);
    EXPECT_EQ(blaster_state.irq_installed, 0);
    sb_shutdown();
    EXPECT_EQ(pc::sound_card_resets(), 1u) << "not initialised any more: no reset";
}

} // namespace

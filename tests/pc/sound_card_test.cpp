// The virtual card: its settings, its DSP ports, when it plays and when its interrupt arrives.
#include "pc/memory.h"
#include "pc/sound_card_fixture.h"

#include <string>

namespace {

using namespace card_test;

constexpr uint16_t base = 0x220;

int handler_calls;
void counting_handler() {
    ++handler_calls;
}
// A well-behaved handler: acknowledges the DSP, then ends the interrupt at the primary.
void acknowledging_handler() {
    ++handler_calls;
    // Read for its effect, not its value: it lowers the card's request line, so that the next
    // block can raise it again.
    pc::port_in(base + 0xE);
    pc::port_out(0x20, 0x20);
}
void acknowledge_without_eoi() {
    ++handler_calls;
    pc::port_in(base + 0xE);
}

uint8_t in_service(uint16_t command_port) {
    pc::port_out(command_port, 0x0B);
    const uint8_t isr = pc::port_in(command_port);
    pc::port_out(command_port, 0x0A);
    return isr;
}

class SoundCardTest : public CardTest {
  protected:
    void SetUp() override {
        // This override replaces the fixture's SetUp, so it has to call it: without that the mix
        // buffer is not mapped and nothing fills played.
        CardTest::SetUp();
        handler_calls = 0;
    }
};

// One settings text and what it should parse to; port, irq and dma are compared only where ok is
// true.
struct ParseCase {
    const char* text;
    bool ok;
    uint16_t port;
    uint8_t irq, dma;
};

TEST(SoundCardSettings, ParseBlasterForm) {
    const ParseCase cases[] = {
        {"A220 I5 D1", true, 0x220, 5, 1},
        {"A240 I7 D3", true, 0x240, 7, 3},
        {"a280 i15 d0", true, 0x280, 15, 0},
        {"D1 I10 A210", true, 0x210, 10, 1},
        {"A220 I5 D1 H5 P330 T6", true, 0x220, 5, 1},
        {"  A220\tI5  D1  ", true, 0x220, 5, 1},
        {"A220 I05 D1", true, 0x220, 5, 1},
        {"A240 I7", false, 0, 0, 0},
        {"A240 D3", false, 0, 0, 0},
        {"I7 D3", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"A240I7D3", false, 0, 0, 0},
        {"A 240 I7 D3", false, 0, 0, 0},
        {"A240 I2 D3", false, 0, 0, 0},
        {"A240 I1 D3", false, 0, 0, 0},
        {"A240 I16 D3", false, 0, 0, 0},
        {"A240 I7 D4", false, 0, 0, 0},
        {"A245 I7 D3", false, 0, 0, 0},
        {"A200 I7 D3", false, 0, 0, 0},
        {"A290 I7 D3", false, 0, 0, 0},
        {"AXYZ I7 D3", false, 0, 0, 0},
        {"A240 I7x D3", false, 0, 0, 0},
        {"A240 A250 I7 D3", false, 0, 0, 0},
        {"A240 I7 D3 7", false, 0, 0, 0},
        {"A10240 I7 D3", false, 0, 0, 0},
        {"A240 I99999999999 D3", false, 0, 0, 0},
    };
    for (const ParseCase& c : cases) {
        // No row expects port 1, so finding it still there after a failure shows that the settings
        // were not written.
        pc::CardSettings s{false, 1, 2, 3};
        EXPECT_EQ(pc::parse_card_settings(c.text, s), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_TRUE(s.present) << c.text;
            EXPECT_EQ(s.port, c.port) << c.text;
            EXPECT_EQ(s.irq, c.irq) << c.text;
            EXPECT_EQ(s.dma, c.dma) << c.text;
        } else {
            EXPECT_EQ(s.port, 1) << "left alone on failure: " << c.text;
        }
    }
    pc::CardSettings s;
    EXPECT_FALSE(pc::parse_card_settings(nullptr, s));
}

TEST_F(SoundCardTest, AnswersAResetOnlyAtItsOwnPort) {
    pc::sound_card_configure({true, 0x240, 7, 3});
    reset_dsp(0x220);
    // Bit 7, which means data waiting on a real DSP, is set on an open bus too. The test therefore
    // compares the whole byte and also looks at the count of resets.
    EXPECT_EQ(pc::port_in(0x22E), 0xFF) << "nothing at 0x220: an open bus";
    EXPECT_EQ(pc::port_in(0x22A), 0xFF);
    EXPECT_EQ(pc::sound_card_resets(), 0u);

    reset_dsp(0x240);
    EXPECT_EQ(pc::sound_card_resets(), 1u);
    EXPECT_NE(pc::port_in(0x24E) & 0x80, 0) << "data waiting";
    EXPECT_EQ(pc::port_in(0x24A), 0xAA);
    EXPECT_EQ(pc::port_in(0x24E) & 0x80, 0) << "the answer was read";
    EXPECT_EQ(pc::port_in(0x24C) & 0x80, 0) << "ready for a command";
}

TEST_F(SoundCardTest, ResetCompletesOnlyWhenOneThenZeroIsWritten) {
    // A zero with no one before it is no reset: nothing is counted and no answer waits.
    pc::port_out(base + 6, 0);
    EXPECT_EQ(pc::sound_card_resets(), 0u);
    EXPECT_EQ(pc::port_in(base + 0xE) & 0x80, 0);
    pc::port_out(base + 6, 1);
    EXPECT_EQ(pc::port_in(base + 0xE) & 0x80, 0) << "no answer while held in reset";
    pc::port_out(base + 6, 0);
    EXPECT_EQ(pc::sound_card_resets(), 1u);
    EXPECT_EQ(pc::port_in(base + 0xA), 0xAA);
}

TEST_F(SoundCardTest, OtherPortsOfItsRangeAnswerNothing) {
    // Offset 6 belongs here although writing to it resets the DSP: reading it gives nothing.
    for (int offset : {0x0, 0x1, 0x4, 0x5, 0x6, 0x8, 0x9, 0xF}) {
        EXPECT_EQ(pc::port_in(static_cast<uint16_t>(base + offset)), 0xFF) << offset;
    }
    for (int port = 0x200; port < 0x300; port += 0x10) {
        if (port == base) continue;
        EXPECT_EQ(pc::port_in(static_cast<uint16_t>(port + 0xE)), 0xFF) << port;
    }
}

TEST_F(SoundCardTest, NoOutputDeviceOrNoCardAnswersNothing) {
    pc::sound_card_set_output_available(false);
    reset_dsp(base);
    EXPECT_EQ(pc::sound_card_resets(), 0u);
    EXPECT_EQ(pc::port_in(base + 0xA), 0xFF);
    EXPECT_EQ(pc::port_in(base + 0xE), 0xFF);

    // The output comes back before the card is taken out, so the missing card is the one reason
    // left for the silence.
    pc::sound_card_set_output_available(true);
    pc::sound_card_configure({false, base, 5, 1});
    reset_dsp(base);
    EXPECT_EQ(pc::sound_card_resets(), 0u);
    EXPECT_EQ(pc::port_in(base + 0xE), 0xFF);
}

TEST_F(SoundCardTest, ASlowCardGivesOtherBytesBeforeItsAnswer) {
    // The first three reads of the data port give other bytes and the fourth gives 0xAA. The
    // status shows data waiting throughout, so a program has to look at the byte itself.
    pc::sound_card_set_answer_after_reads(3);
    reset_dsp(base);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pc::port_in(base + 0xE) & 0x80, 0);
        EXPECT_NE(pc::port_in(base + 0xA), 0xAA) << "read " << i + 1;
    }
    EXPECT_EQ(pc::port_in(base + 0xA), 0xAA);
    reset_dsp(base);
    EXPECT_NE(pc::port_in(base + 0xA), 0xAA) << "again after every reset";
}

TEST_F(SoundCardTest, PlaysBlocksAtTheirRetraceInVirtualTime) {
    pc::set_vector(0x0D, acknowledging_handler);
    pc::port_out(0x21, 0xD8); // line 5 open
    reset_dsp(base);
    start_playback(base, 1);
    EXPECT_TRUE(pc::sound_card_playing());
    advance(700);
    // Block k ends at the first retrace n with n · 8000 ≥ 256 · k · 70, i.e. n ≥ 2.24 k.
    const uint32_t first[] = {3, 5, 7, 9, 12, 14, 16, 18, 21, 23};
    ASSERT_GE(played.size(), 10u);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(played[k].retrace, first[k]) << "block " << k + 1;
    // 80000 samples hold 312 whole blocks of 256. The last of them ends at 312 · 2.24 = 698.88, so
    // it is played at retrace 699.
    EXPECT_EQ(played.size(), 312u) << "700 retraces are 10 s: 312.5 blocks";
    for (const Played& p : played) EXPECT_EQ(p.bytes.size(), 256u);
    EXPECT_EQ(handler_calls, 312);
    EXPECT_EQ(played.back().retrace, 699u);
}

TEST_F(SoundCardTest, TimingCountsFromTheRetraceOfTheStartCommand) {
    pc::set_vector(0x0D, acknowledging_handler);
    pc::port_out(0x21, 0xD8);
    // Moves the start off zero: the blocks end at 50 + 2.24 and 50 + 4.48, so at retraces 53 and
    // 55. Timing counted from retrace 0 would give other numbers.
    advance(50);
    reset_dsp(base);
    start_playback(base, 1);
    advance(2);
    EXPECT_TRUE(played.empty()) << "block 1 ends 2.24 retraces after the start";
    advance(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].retrace, 53u);
    advance(2);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].retrace, 55u);
}

TEST_F(SoundCardTest, ARetraceLateByManyBlocksPlaysEveryOneInOrder) {
    pc::set_vector(0x0D, acknowledging_handler);
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    // Calls the card directly, past the clock, as if retraces 1 to 22 had been missed. Ten blocks
    // end by 22.4, and each still gets its own interrupt. The second call with 23 finds none due.
    pc::sound_card_retrace(23);
    EXPECT_EQ(played.size(), 10u);
    EXPECT_EQ(handler_calls, 10);
    pc::sound_card_retrace(23);
    EXPECT_EQ(played.size(), 10u) << "nothing is played twice";
}

TEST_F(SoundCardTest, PlaysTheBytesAtItsDmaAddressAndWhatTheHandlerWroteNext) {
    for (int i = 0; i < 256; ++i) mixer_state.mix_buffer[i] = static_cast<uint8_t>(i);
    pc::set_vector(0x0D, [] {
        // Stands in for the mixer by turning the ramp round after each block. If the interrupt
        // came before the block was handed out, the first one would already be reversed.
        for (uint8_t& b : mixer_state.mix_buffer) b = static_cast<uint8_t>(255 - b);
        acknowledging_handler();
    });
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    advance(5);
    ASSERT_EQ(played.size(), 2u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(played[0].bytes[i], i);
        EXPECT_EQ(played[1].bytes[i], 255 - i);
    }
}

TEST_F(SoundCardTest, EverySinkHearsEveryBlock) {
    static int second_sink_bytes;
    // The static lets a lambda without captures, and so a plain function, reach the counter. It is
    // cleared here because its own initialisation happens once per process, not once per run of
    // the test.
    second_sink_bytes = 0;
    pc::add_audio_sink([](const uint8_t*, int count) { second_sink_bytes += count; });
    reset_dsp(base);
    start_playback(base, 1);
    advance(23);
    EXPECT_EQ(played.size(), 10u);
    EXPECT_EQ(second_sink_bytes, 2560);
}

TEST_F(SoundCardTest, SpeakerOffPlaysSilence) {
    for (uint8_t& b : mixer_state.mix_buffer) b = 7;
    reset_dsp(base);
    program_dma(1, pc::physical_address(mixer_state.mix_buffer), 255, auto_init_read);
    // The bytes of start_playback without the leading 0xD1, which turns the speaker on. 128 is the
    // middle of unsigned 8-bit sound, so the sevens in the buffer must not come through.
    dsp_bytes(base, {0x40, 0x83, 0x48, 0xFF, 0x00, 0x1C});
    advance(3);
    ASSERT_EQ(played.size(), 1u);
    for (uint8_t b : played[0].bytes) EXPECT_EQ(b, 128);
}

// The DMA controller feeds the card count + 1 bytes and starts over; the DSP's block size sets
// when it interrupts; the time constant sets the rate.
TEST_F(SoundCardTest, FollowsTheProgrammedCountBlockSizeAndRate) {
    for (int i = 0; i < 256; ++i) mixer_state.mix_buffer[i] = static_cast<uint8_t>(i);
    reset_dsp(base);
    // A count of 99 laps after 100 bytes while a block is 150. Block 1 is bytes 0 to 99 and then 0
    // to 49; block 2 goes on from 50, as the DMA does not restart with the block.
    program_dma(1, pc::physical_address(mixer_state.mix_buffer), 99, auto_init_read);
    // 4000 per second (time constant 6), blocks of 150.
    dsp_bytes(base, {0xD1, 0x40, 0x06, 0x48, 149, 0x00, 0x1C});
    advance(2);
    EXPECT_TRUE(played.empty()) << "150 samples at 4000 per second take 2.625 retraces";
    advance(1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].retrace, 3u);
    // Block 2 ends at 2 · 2.625 = 5.25, so it is played at retrace 6.
    advance(3);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].retrace, 6u);
    ASSERT_EQ(played[0].bytes.size(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(played[0].bytes[i], i % 100);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(played[1].bytes[i], (150 + i) % 100);
}

// Takes away one condition at a time, with a DSP reset before each: the right channel,
// auto-initialise, the direction from memory to device, and last the start command.
TEST_F(SoundCardTest, PlaysOnlyWhenItsOwnChannelIsProgrammedAndStarted) {
    reset_dsp(base);
    program_dma(3, pc::physical_address(mixer_state.mix_buffer), 255, auto_init_read);
    dsp_bytes(base, {0xD1, 0x1C});
    advance(20);
    EXPECT_FALSE(pc::sound_card_playing()) << "the card is on channel 1, not 3";
    EXPECT_TRUE(played.empty());

    reset_dsp(base);
    program_dma(1, pc::physical_address(mixer_state.mix_buffer), 255, 0x48); // no auto-initialise
    dsp_bytes(base, {0xD1, 0x1C});
    advance(20);
    EXPECT_TRUE(played.empty());

    reset_dsp(base);
    program_dma(1, pc::physical_address(mixer_state.mix_buffer), 255, 0x54); // a write transfer
    dsp_bytes(base, {0xD1, 0x1C});
    advance(20);
    EXPECT_TRUE(played.empty());

    reset_dsp(base);
    program_dma(1, pc::physical_address(mixer_state.mix_buffer), 255, auto_init_read);
    advance(20);
    EXPECT_FALSE(pc::sound_card_playing()) << "the DSP was not told to start";
    EXPECT_TRUE(played.empty());
    dsp_bytes(base, {0x1C});
    // The start command takes effect at once, with no retrace in between.
    EXPECT_TRUE(pc::sound_card_playing());
}

TEST_F(SoundCardTest, AMaskedChannelStarvesTheCard) {
    reset_dsp(base);
    start_playback(base, 1);
    advance(3);
    EXPECT_EQ(played.size(), 1u);
    // Adding 4 to the channel number sets its mask bit; the plain number clears it.
    pc::port_out(dma_mask_register, 4 + 1);
    EXPECT_FALSE(pc::sound_card_playing());
    advance(20);
    EXPECT_EQ(played.size(), 1u);
    pc::port_out(dma_mask_register, 1);
    advance(3);
    // The starved time is not made up: 26 retraces would hold 11 blocks, and just one more has
    // come since the channel opened.
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(SoundCardTest, AResetWhilePlayingStopsPlayback) {
    pc::set_vector(0x0D, acknowledging_handler);
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    advance(10);
    EXPECT_EQ(played.size(), 4u);
    pc::port_out(base + 6, 1);
    // Writing the one is enough to stop playback; the zero below completes the reset and brings
    // the count to 2.
    EXPECT_FALSE(pc::sound_card_playing());
    pc::port_out(base + 6, 0);
    advance(50);
    // Fifty retraces would be time for 22 more blocks, so a card still running would show.
    EXPECT_EQ(played.size(), 4u);
    EXPECT_EQ(handler_calls, 4);
    EXPECT_EQ(pc::sound_card_resets(), 2u);
}

TEST_F(SoundCardTest, InterruptArrivesOnItsOwnLineOnly) {
    pc::sound_card_configure({true, base, 7, 1});
    pc::set_vector(0x0D, counting_handler); // line 5, where the card is not
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    advance(20);
    EXPECT_FALSE(played.empty()) << "the card plays";
    EXPECT_EQ(handler_calls, 0);
}

TEST_F(SoundCardTest, AMaskedLineHoldsTheRequestUntilOpened) {
    pc::set_vector(0x0D, acknowledging_handler);
    reset_dsp(base);
    start_playback(base, 1);
    advance(10);
    EXPECT_EQ(played.size(), 4u);
    EXPECT_EQ(handler_calls, 0) << "line 5 is masked after boot";
    // The write delivers the request itself, before any retrace. Four blocks have ended but there
    // is one call, since the line went up at the first and was never lowered in between.
    pc::port_out(0x21, 0xD8);
    EXPECT_EQ(handler_calls, 1) << "the one raised request, delivered when the line opens";
    advance(3);
    EXPECT_EQ(handler_calls, 2);
}

TEST_F(SoundCardTest, NoHandlerAtTheVectorDeliversNothing) {
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    advance(3);
    EXPECT_EQ(played.size(), 1u);
    EXPECT_EQ(in_service(0x20), 0) << "nothing was taken";
    // Setting the vector is enough to deliver the request. It was not taken into service while
    // there was no handler, so it was not lost.
    pc::set_vector(0x0D, acknowledging_handler);
    EXPECT_EQ(handler_calls, 1) << "the request waited for a handler";
}

TEST_F(SoundCardTest, AnUnacknowledgedDspRaisesNoFurtherInterrupt) {
    pc::set_vector(0x0D, [] {
        ++handler_calls;
        pc::port_out(0x20, 0x20); // ends the interrupt but does not read base + 0xE
    });
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    advance(20);
    EXPECT_EQ(handler_calls, 1) << "the line stays up: no new request";
    EXPECT_GT(played.size(), 5u) << "playback goes on";
    // Reading the port lowers the line. Blocks 9 and 10 both end within the next three retraces,
    // yet they add one call, because the handler again leaves the line up.
    pc::port_in(base + 0xE);
    advance(3);
    EXPECT_EQ(handler_calls, 2) << "the next block after the acknowledge interrupts again";
}

TEST_F(SoundCardTest, AnInterruptNotEndedHoldsTheNextUntilTheEndOfInterrupt) {
    pc::set_vector(0x0D, acknowledge_without_eoi);
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    // Eight blocks end here. The handler lowered the line after the first, so the second could
    // raise it again, and that request waits behind the interrupt in service.
    advance(20);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(in_service(0x20), 0x20);
    pc::port_out(0x20, 0x20);
    EXPECT_EQ(handler_calls, 2) << "the waiting request goes in at the end of interrupt";
}

TEST_F(SoundCardTest, SecondaryLinesNeedBothEndsOfInterrupt) {
    pc::sound_card_configure({true, base, 10, 1});
    pc::set_vector(0x72, [] {
        ++handler_calls;
        pc::port_in(base + 0xE);
        pc::port_out(0xA0, 0x20); // the primary is not told
    });
    pc::port_out(0xA1, 0xFB);
    reset_dsp(base);
    start_playback(base, 1);
    advance(20);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(in_service(0xA0), 0);
    EXPECT_EQ(in_service(0x20), 0x04) << "the cascade line is still in service";
    // Ending the cascade at the primary lets the waiting request through, so the second call
    // happens inside this write.
    pc::port_out(0x20, 0x20);
    EXPECT_EQ(handler_calls, 2);
}

TEST_F(SoundCardTest, DisabledInterruptsHoldTheRequestUntilEnabled) {
    pc::set_vector(0x0D, acknowledging_handler);
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    pc::disable_interrupts();
    advance(3);
    EXPECT_EQ(handler_calls, 0);
    // The held request goes in during this call, without waiting for a retrace.
    pc::enable_interrupts();
    EXPECT_EQ(handler_calls, 1);
}

TEST_F(SoundCardTest, TheHandlerRunsWithInterruptsDisabled) {
    static bool enabled_inside;
    // Starts as true so that a handler that never ran could not pass for one that found interrupts
    // disabled.
    enabled_inside = true;
    pc::set_vector(0x0D, [] {
        enabled_inside = pc::interrupts_enabled();
        acknowledging_handler();
    });
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    start_playback(base, 1);
    advance(3);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_FALSE(enabled_inside);
    // The handler does not enable interrupts itself; they are back on once it has returned.
    EXPECT_TRUE(pc::interrupts_enabled());
}

TEST_F(SoundCardTest, ResetPutsTheCardBackToItsStartUpSettings) {
    // Settings and output are both moved off their start-up values, so that the reset has
    // something to undo in each.
    pc::sound_card_configure({true, 0x240, 7, 3});
    pc::sound_card_set_output_available(false);
    pc::reset_sound_card();
    EXPECT_EQ(pc::sound_card_settings().port, 0x220);
    EXPECT_EQ(pc::sound_card_settings().irq, 5);
    EXPECT_EQ(pc::sound_card_settings().dma, 1);
    EXPECT_TRUE(pc::sound_card_settings().present);
    reset_dsp(0x220);
    EXPECT_EQ(pc::sound_card_resets(), 1u) << "the output is available again";
}

} // namespace

namespace {
// Kept apart from played, so that block k of the one can be compared with block k of the other.
std::vector<card_test::Played> live_blocks;
void record_live(const uint8_t* samples, int count) {
    live_blocks.push_back({pc::retrace_count(), std::vector<uint8_t>(samples, samples + count)});
}
} // namespace

// The audio device hears each block as it starts: the first at the start command, each next one
// right after the interrupt that mixed it, so the same bytes as the played blocks, one block early.
TEST_F(SoundCardTest, LiveOutputGetsEachBlockAsItStarts) {
    live_blocks.clear();
    pc::set_live_output(record_live);
    pc::set_vector(0x0D, acknowledging_handler);
    pc::port_out(0x21, 0xD8);
    reset_dsp(base);
    // Starts at retrace 5, so the first live block has to carry the retrace of the start command
    // and not 0.
    advance(5);
    start_playback(base, 1);
    ASSERT_EQ(live_blocks.size(), 1u);
    EXPECT_EQ(live_blocks[0].retrace, 5u);
    advance(100);
    ASSERT_GE(live_blocks.size(), played.size());
    for (size_t k = 0; k < played.size(); ++k) {
        EXPECT_EQ(live_blocks[k].bytes, played[k].bytes) << k;
        // Block k starts when block k - 1 ends. The second live block thus has the retrace of the
        // first played one, 8, from 5 + 2.24.
        if (k > 0) {
            EXPECT_EQ(live_blocks[k].retrace, played[k - 1].retrace) << k;
        }
    }
    // The extra one is the block now sounding: 100 retraces after the start 44 blocks have ended
    // and the 45th has begun.
    EXPECT_EQ(live_blocks.size(), played.size() + 1);
}

// What the card sits on: the port bus, the DMA controller, the interrupt controllers, vectors.
#include <vector>

#include "pc/dma.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/power.h"
#include "pc/sound_card.h"

#include "pc/sound_card_fixture.h"
#include "session/run/run.h"

namespace {

using namespace card_test;

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
    void TearDown() override { session::reset_session(); }
};

// Reads a 16-bit DMA register through its 8-bit port. The write to the flip-flop makes the next
// read give the low byte; without it the halves could come swapped. What comes back is the
// channel's current value, which moves with each transfer.
uint16_t read_word(uint16_t port) {
    pc::port_out(dma_flip_flop, 0);
    const uint8_t low = pc::port_in(port);
    const uint8_t high = pc::port_in(port);
    return static_cast<uint16_t>(low | (high << 8));
}

int calls;
void handler() {
    ++calls;
}

TEST_F(BusTest, AfterBootOnlyTimerKeyboardAndCascadeAreOpen) {
    EXPECT_EQ(pc::port_in(0x21), 0xF8);
    EXPECT_EQ(pc::port_in(0xA1), 0xFF);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(pc::get_vector(static_cast<uint8_t>(v)), nullptr);
    EXPECT_TRUE(pc::interrupts_enabled());
    for (uint8_t ch = 0; ch < 4; ++ch) EXPECT_FALSE(pc::dma_auto_init_read_ready(ch));
}

TEST_F(BusTest, PortsNobodyAnswersReadAsAnOpenBus) {
    for (int port : {0x10, 0x80, 0x201, 0x300, 0x3DA, 0xFFFF}) {
        EXPECT_EQ(pc::port_in(static_cast<uint16_t>(port)), 0xFF) << port;
    }
    // A write to a port without a device is dropped, so the read after it still gives 0xFF and not
    // the 0 written.
    pc::port_out(0x300, 0);
    EXPECT_EQ(pc::port_in(0x300), 0xFF);
}

TEST_F(BusTest, MasksAreReadBackAsWritten) {
    pc::port_out(0x21, 0x5A);
    pc::port_out(0xA1, 0xA5);
    EXPECT_EQ(pc::port_in(0x21), 0x5A);
    EXPECT_EQ(pc::port_in(0xA1), 0xA5);
}

TEST_F(BusTest, DmaRegistersGoThroughTheFlipFlop) {
    // Sets the flip-flop to the low byte, so 0x34 then 0x12 make 0x1234. The count below needs no
    // second write here, as two bytes bring the flip-flop round again.
    pc::port_out(dma_flip_flop, 0);
    pc::port_out(2, 0x34);
    pc::port_out(2, 0x12);
    pc::port_out(3, 0x78);
    pc::port_out(3, 0x56);
    EXPECT_EQ(read_word(2), 0x1234);
    EXPECT_EQ(read_word(3), 0x5678);
    pc::port_out(0x83, 0x09);
    EXPECT_EQ(pc::port_in(0x83), 0x09);
    EXPECT_EQ(read_word(0), 0) << "channels are separate";
}

TEST_F(BusTest, AutoInitialisedChannelStartsOverAtTerminalCount) {
    // The count is one less than the number of transfers: 2 gives three, and the fourth is back at
    // 0x1F000.
    program_dma(1, 0x1F000, 2, auto_init_read);
    EXPECT_TRUE(pc::dma_auto_init_read_ready(1));
    const uint32_t expected[] = {0x1F000, 0x1F001, 0x1F002, 0x1F000, 0x1F001};
    for (uint32_t address : expected) EXPECT_EQ(pc::dma_transfer(1), address);
    // Two transfers into the second lap the address stands at 0xF002 and the count has gone from 2
    // to 0, with one transfer still to come before the next restart.
    EXPECT_EQ(read_word(2), 0xF002);
    EXPECT_EQ(read_word(3), 0);
}

TEST_F(BusTest, AddressWrapsInsideItsPage) {
    // The start is the last byte of page 3. The 16-bit address goes from 0xFFFF to 0 while the
    // page stays 3, which gives 0x30000 and not 0x40000.
    program_dma(2, 0x3FFFF, 0xFFFF, auto_init_read);
    EXPECT_EQ(pc::dma_transfer(2), 0x3FFFFu);
    EXPECT_EQ(pc::dma_transfer(2), 0x30000u) << "the page register does not count";
}

TEST_F(BusTest, SingleCycleChannelMasksItselfAtTerminalCount) {
    // Mode 0x48 is auto_init_read without the auto-initialise bit, 0x10. A count of 1 is used up
    // by the two transfers below.
    program_dma(1, 0x1F000, 1, 0x48);
    EXPECT_FALSE(pc::dma_auto_init_read_ready(1));
    pc::dma_transfer(1);
    pc::dma_transfer(1);
    // Puts the channel in auto-initialise mode without touching its mask, so the mode can no
    // longer be the reason it is not ready. The low two bits of the value pick the channel.
    pc::port_out(dma_mode_register, auto_init_read + 1);
    EXPECT_FALSE(pc::dma_auto_init_read_ready(1)) << "masked by the terminal count";
}

// Only the buffer the program maps is where a device can reach it, and only until another is.
TEST_F(BusTest, TheMappedBufferIsTheMemoryTheDmaReads) {
    static uint8_t first[256], second[16];
    EXPECT_EQ(pc::physical_read(pc::physical_address(first)), 0xFF) << "nothing mapped";

    pc::map_dma_buffer(first, sizeof first);
    first[17] = 0x42;
    const uint32_t address = pc::physical_address(first + 17);
    EXPECT_EQ(pc::physical_read(address), 0x42);
    EXPECT_EQ(pc::physical_address(first) + 17, address);
    // The DMA address wraps at 64 KB, so a buffer lying across a page boundary could not be read
    // in one run.
    EXPECT_EQ(pc::physical_address(first + 255) >> 16, pc::physical_address(first) >> 16)
        << "the buffer stays inside one 64 KB page";
    EXPECT_EQ(pc::physical_read(pc::physical_address(first + 256)), 0xFF) << "past its end";
    EXPECT_EQ(pc::physical_read(pc::physical_address(second)), 0xFF);
    EXPECT_EQ(pc::physical_read(0), 0xFF);

    // Mapping replaces the earlier buffer instead of adding to it: afterwards the address of
    // first[17] reads 0xFF again, though the array still holds 0x42.
    pc::map_dma_buffer(second, sizeof second);
    second[0] = 0x24;
    EXPECT_EQ(pc::physical_read(pc::physical_address(second)), 0x24);
    EXPECT_EQ(pc::physical_read(pc::physical_address(first + 17)), 0xFF)
        << "the first buffer is no longer mapped";
}

// A block the DMA reads is the bytes its transfers one by one would read, and leaves the channel
// where they would; a peek reads the same and leaves it where it was. Runs inside the mapped
// buffer, across its edges, over terminal count and the end of the page, counting down, single
// cycle, and where nothing is mapped.
TEST_F(BusTest, ABlockReadIsTheBytesOfItsTransfersOneByOne) {
    static uint8_t buffer[4096]; // as much as the mapping takes: up to the end of its page
    // The 7 gives 256 different bytes in a row, and i / 256 shifts each following row by one
    // (index 0 holds 0, index 256 holds 1), so a read that is off by a whole lap of 256 shows too.
    for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<uint8_t>(i * 7 + i / 256);
    pc::map_dma_buffer(buffer, sizeof buffer);
    const uint32_t at = pc::physical_address(buffer);
    constexpr uint8_t down = 0x20, single_cycle_read = 0x48;
    // A count of 255 makes a lap of 256 bytes, so a length of 600 passes terminal count at 256 and
    // at 512. The single cycle case has 11 transfers to give and is asked for 30.
    const struct {
        const char* what;
        uint32_t start;
        uint16_t count;
        uint8_t mode;
        int length;
    } cases[] = {
        {"inside the buffer", at + 10, 255, auto_init_read, 100},
        {"over terminal count twice", at, 255, auto_init_read, 600},
        {"terminal count inside the run", at + 5, 9, auto_init_read, 40},
        {"from before the buffer into it", at - 20, 1000, auto_init_read, 60},
        {"over the end of the page", at + 4096 - 30, 1000, auto_init_read, 64},
        {"counting down out of the buffer", at + 50, 255, auto_init_read + down, 80},
        {"single cycle past terminal count", at, 10, single_cycle_read, 30},
        {"where nothing is mapped", 0x30000, 255, auto_init_read, 50},
        {"one byte", at + 3, 255, auto_init_read, 1},
    };
    constexpr uint8_t channel = 1;
    for (const auto& c : cases) {
        std::vector<uint8_t> block(static_cast<size_t>(c.length)), peeked(block.size());
        program_dma(channel, c.start, c.count, c.mode);
        // The peek goes first and the registers are read right after it: they must still hold the
        // programmed start and count before the block read moves them.
        pc::dma_peek_block(channel, peeked.data(), c.length);
        // Ports 2 and 3 are the address and count of channel 1; they have to change together with
        // the constant channel.
        const uint16_t address = read_word(2), count = read_word(3);
        pc::dma_read_block(channel, block.data(), c.length);
        const uint16_t block_address = read_word(2), block_count = read_word(3);

        // Programming again rewinds address and count and also clears the mask, which the single
        // cycle case has set at its terminal count.
        program_dma(channel, c.start, c.count, c.mode);
        std::vector<uint8_t> one_by_one;
        for (int i = 0; i < c.length; ++i)
            one_by_one.push_back(pc::physical_read(pc::dma_transfer(channel)));
        EXPECT_EQ(block, one_by_one) << c.what;
        EXPECT_EQ(peeked, one_by_one) << c.what;
        EXPECT_EQ(address, static_cast<uint16_t>(c.start)) << c.what << ": the peek moved it";
        EXPECT_EQ(count, c.count) << c.what << ": the peek moved it";
        // By now read_word gives the state left by the single transfers, which the block read must
        // have matched.
        EXPECT_EQ(block_address, read_word(2)) << c.what;
        EXPECT_EQ(block_count, read_word(3)) << c.what;
    }
}

TEST_F(BusTest, RequestsAreDeliveredThroughTheVectorOfTheirLine) {
    EXPECT_EQ(pc::pic_vector(0), 0x08);
    EXPECT_EQ(pc::pic_vector(5), 0x0D);
    EXPECT_EQ(pc::pic_vector(7), 0x0F);
    EXPECT_EQ(pc::pic_vector(8), 0x70);
    EXPECT_EQ(pc::pic_vector(10), 0x72);
    EXPECT_EQ(pc::pic_vector(15), 0x77);

    calls = 0;
    pc::set_vector(0x0B, handler);
    pc::port_out(0x21, 0xF0);
    pc::pic_set_request(3, true);
    EXPECT_EQ(calls, 1);
    pc::pic_set_request(3, true);
    EXPECT_EQ(calls, 1) << "a line that stays up is one request";
    pc::port_out(0x20, 0x63); // specific end of interrupt for line 3
    pc::pic_set_request(3, false);
    pc::pic_set_request(3, true);
    EXPECT_EQ(calls, 2);
}

TEST_F(BusTest, ARequestDroppedBeforeDeliveryIsGone) {
    calls = 0;
    pc::set_vector(0x0B, handler);
    pc::pic_set_request(3, true); // line 3 masked
    pc::pic_set_request(3, false);
    // Opening the line finds nothing to deliver: the request followed the line down while it was
    // still masked.
    pc::port_out(0x21, 0xF0);
    EXPECT_EQ(calls, 0);
}

TEST_F(BusTest, ResetPutsTheBootStateBack) {
    // Each step up to the reset moves one thing off its boot state, so that the checks below
    // cannot pass by default.
    pc::set_vector(0x0D, handler);
    pc::port_out(0x21, 0x00);
    pc::disable_interrupts();
    program_dma(1, 0x1F000, 255, auto_init_read);
    pc::reset_pc();
    EXPECT_EQ(pc::get_vector(0x0D), nullptr);
    EXPECT_EQ(pc::port_in(0x21), 0xF8);
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_FALSE(pc::dma_auto_init_read_ready(1));
}

} // namespace

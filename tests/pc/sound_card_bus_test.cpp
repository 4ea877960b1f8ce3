// What the card sits on: the port bus, the DMA controller, the interrupt controllers, vectors.
#include "pc/dma.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/power.h"
#include "pc/sound_card.h"

#include "pc/sound_card_fixture.h"
#include "session/run.h"

namespace {

using namespace card_test;

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { session::reset_session(); }
    void TearDown() override { session::reset_session(); }
};

// Reads a 16-bit DMA register through its 8-bit port. The flip-flop selects which half comes next,
// so it is cleared first; otherwise an earlier odd number of accesses would swap low and high.
uint16_t read_word(uint16_t port) {
    pc::port_out(dma_flip_flop, 0);
    const uint8_t low = pc::port_in(port);
    const uint8_t high = pc::port_in(port);
    return static_cast<uint16_t>(low | (high << 8));
}

// Shared by the tests that install handler(), so each sets it to 0 first. The handler sends no end
// of interrupt, which leaves its line in service until the test ends it.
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
    pc::port_out(dma_flip_flop, 0);
    // Channel n has its address at port 2n and its count at 2n + 1, so ports 2 and 3 belong to
    // channel 1. Each takes the low byte first.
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
    // A count of 2 means three transfers. The third reaches terminal count and reloads both
    // registers, so after five the address stands at 0xF002 and the count has gone 1, 0, 2, 1, 0.
    program_dma(1, 0x1F000, 2, auto_init_read);
    EXPECT_TRUE(pc::dma_auto_init_read_ready(1));
    const uint32_t expected[] = {0x1F000, 0x1F001, 0x1F002, 0x1F000, 0x1F001};
    for (uint32_t address : expected) EXPECT_EQ(pc::dma_transfer(1), address);
    EXPECT_EQ(read_word(2), 0xF002);
    EXPECT_EQ(read_word(3), 0);
}

TEST_F(BusTest, AddressWrapsInsideItsPage) {
    // The address register has 16 bits, so 0xFFFF steps to 0x0000 while page 3 stays. The count of
    // 0xFFFF keeps terminal count far away, so the second address cannot come from a reload.
    program_dma(2, 0x3FFFF, 0xFFFF, auto_init_read);
    EXPECT_EQ(pc::dma_transfer(2), 0x3FFFFu);
    EXPECT_EQ(pc::dma_transfer(2), 0x30000u) << "the page register does not count";
}

TEST_F(BusTest, SingleCycleChannelMasksItselfAtTerminalCount) {
    // Mode 0x48 is auto_init_read without the auto-initialise bit, 0x10. A count of 1 ends after
    // two transfers.
    program_dma(1, 0x1F000, 1, 0x48);
    EXPECT_FALSE(pc::dma_auto_init_read_ready(1));
    pc::dma_transfer(1);
    pc::dma_transfer(1);
    // With auto-initialise now set in the mode, only the mask bit can still make the channel not
    // ready.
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
    EXPECT_EQ(pc::physical_address(first + 255) >> 16, pc::physical_address(first) >> 16)
        << "the buffer stays inside one 64 KB page";
    EXPECT_EQ(pc::physical_read(pc::physical_address(first + 256)), 0xFF) << "past its end";
    EXPECT_EQ(pc::physical_read(pc::physical_address(second)), 0xFF);
    EXPECT_EQ(pc::physical_read(0), 0xFF);

    pc::map_dma_buffer(second, sizeof second);
    second[0] = 0x24;
    EXPECT_EQ(pc::physical_read(pc::physical_address(second)), 0x24);
    EXPECT_EQ(pc::physical_read(pc::physical_address(first + 17)), 0xFF)
        << "the first buffer is no longer mapped";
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
    pc::port_out(0x21, 0xF0);
    EXPECT_EQ(calls, 0);
}

TEST_F(BusTest, ResetPutsTheBootStateBack) {
    // Each of these steps moves one part of the machine away from its boot state, so that the
    // checks after reset_pc() cannot pass by default.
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

// What the card sits on: the port bus, the DMA controller, the interrupt controllers, vectors.
#include "machine/bus.h"

#include "machine/sound_card_fixture.h"

namespace {

using namespace card_test;

// Drives the emulated ports, DMA channels and interrupt lines through the machine functions and
// checks what reads back or whether a handler ran. The machine's state is shared by the whole
// program, so the fixture resets it before and after each test, which lets a test rely on boot
// values. DMA tests load a channel, step it with dma_transfer and read its registers back;
// interrupt tests install a counting handler, open the mask and raise a line.
class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

// Reads a 16-bit DMA register through its 8-bit port. Writing the flip-flop port makes the next
// access the low byte and the one after it the high byte, so nothing may touch a channel register
// between the two reads.
uint16_t read_word(uint16_t port) {
    machine::port_out(dma_flip_flop, 0);
    const uint8_t low = machine::port_in(port);
    const uint8_t high = machine::port_in(port);
    return static_cast<uint16_t>(low | (high << 8));
}

// Shared by the interrupt tests; one that counts sets it to zero first.
int calls;
void handler() {
    ++calls;
}

TEST_F(BusTest, AfterBootOnlyTimerKeyboardAndCascadeAreOpen) {
    EXPECT_EQ(machine::port_in(0x21), 0xF8);
    EXPECT_EQ(machine::port_in(0xA1), 0xFF);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(machine::get_vector(static_cast<uint8_t>(v)), nullptr);
    EXPECT_TRUE(machine::interrupts_enabled());
    for (uint8_t ch = 0; ch < 4; ++ch) EXPECT_FALSE(machine::dma_auto_init_read_ready(ch));
}

TEST_F(BusTest, PortsNobodyAnswersReadAsAnOpenBus) {
    for (int port : {0x10, 0x80, 0x201, 0x300, 0x3DA, 0xFFFF}) {
        EXPECT_EQ(machine::port_in(static_cast<uint16_t>(port)), 0xFF) << port;
    }
    machine::port_out(0x300, 0);
    EXPECT_EQ(machine::port_in(0x300), 0xFF);
}

TEST_F(BusTest, MasksAreReadBackAsWritten) {
    machine::port_out(0x21, 0x5A);
    machine::port_out(0xA1, 0xA5);
    EXPECT_EQ(machine::port_in(0x21), 0x5A);
    EXPECT_EQ(machine::port_in(0xA1), 0xA5);
}

TEST_F(BusTest, DmaRegistersGoThroughTheFlipFlop) {
    // One reset is enough for both registers: each pair of writes turns the flip-flop twice, so it
    // is back at the low byte.
    machine::port_out(dma_flip_flop, 0);
    machine::port_out(2, 0x34);
    machine::port_out(2, 0x12);
    machine::port_out(3, 0x78);
    machine::port_out(3, 0x56);
    EXPECT_EQ(read_word(2), 0x1234);
    EXPECT_EQ(read_word(3), 0x5678);
    machine::port_out(0x83, 0x09);
    EXPECT_EQ(machine::port_in(0x83), 0x09);
    EXPECT_EQ(read_word(0), 0) << "channels are separate";
}

TEST_F(BusTest, AutoInitialisedChannelStartsOverAtTerminalCount) {
    // The count register holds the number of transfers less one, so 2 means three bytes before the
    // reload. After five transfers the channel is two into its second round: address 0xF002, count
    // 0.
    program_dma(1, 0x1F000, 2, auto_init_read);
    EXPECT_TRUE(machine::dma_auto_init_read_ready(1));
    const uint32_t expected[] = {0x1F000, 0x1F001, 0x1F002, 0x1F000, 0x1F001};
    for (uint32_t address : expected) EXPECT_EQ(machine::dma_transfer(1), address);
    EXPECT_EQ(read_word(2), 0xF002);
    EXPECT_EQ(read_word(3), 0);
}

TEST_F(BusTest, AddressWrapsInsideItsPage) {
    program_dma(2, 0x3FFFF, 0xFFFF, auto_init_read);
    EXPECT_EQ(machine::dma_transfer(2), 0x3FFFFu);
    EXPECT_EQ(machine::dma_transfer(2), 0x30000u) << "the page register does not count";
}

TEST_F(BusTest, SingleCycleChannelMasksItselfAtTerminalCount) {
    // Mode 0x48 has the auto-initialise bit clear; a count of 1 ends after two transfers.
    program_dma(1, 0x1F000, 1, 0x48);
    EXPECT_FALSE(machine::dma_auto_init_read_ready(1));
    machine::dma_transfer(1);
    machine::dma_transfer(1);
    // With an auto-initialising mode written, only the mask can still make the channel not ready.
    machine::port_out(dma_mode_register, auto_init_read + 1);
    EXPECT_FALSE(machine::dma_auto_init_read_ready(1)) << "masked by the terminal count";
}

// Only the buffer the program maps is where a device can reach it, and only until another is.
TEST_F(BusTest, TheMappedBufferIsTheMemoryTheDmaReads) {
    static uint8_t first[256], second[16];
    EXPECT_EQ(machine::physical_read(machine::physical_address(first)), 0xFF) << "nothing mapped";

    machine::map_dma_buffer(first, sizeof first);
    // Written after the mapping and still seen, so the DMA reads the live memory and not a copy.
    first[17] = 0x42;
    const uint32_t address = machine::physical_address(first + 17);
    EXPECT_EQ(machine::physical_read(address), 0x42);
    EXPECT_EQ(machine::physical_address(first) + 17, address);
    EXPECT_EQ(machine::physical_address(first + 255) >> 16, machine::physical_address(first) >> 16)
        << "the buffer stays inside one 64 KB page";
    EXPECT_EQ(machine::physical_read(machine::physical_address(first + 256)), 0xFF)
        << "past its end";
    EXPECT_EQ(machine::physical_read(machine::physical_address(second)), 0xFF);
    EXPECT_EQ(machine::physical_read(0), 0xFF);

    machine::map_dma_buffer(second, sizeof second);
    second[0] = 0x24;
    EXPECT_EQ(machine::physical_read(machine::physical_address(second)), 0x24);
    EXPECT_EQ(machine::physical_read(machine::physical_address(first + 17)), 0xFF)
        << "the first buffer is no longer mapped";
}

TEST_F(BusTest, RequestsAreDeliveredThroughTheVectorOfTheirLine) {
    EXPECT_EQ(machine::pic_vector(0), 0x08);
    EXPECT_EQ(machine::pic_vector(5), 0x0D);
    EXPECT_EQ(machine::pic_vector(7), 0x0F);
    EXPECT_EQ(machine::pic_vector(8), 0x70);
    EXPECT_EQ(machine::pic_vector(10), 0x72);
    EXPECT_EQ(machine::pic_vector(15), 0x77);

    calls = 0;
    machine::set_vector(0x0B, handler);
    machine::port_out(0x21, 0xF0);
    machine::pic_set_request(3, true);
    EXPECT_EQ(calls, 1);
    machine::pic_set_request(3, true);
    EXPECT_EQ(calls, 1) << "a line that stays up is one request";
    machine::port_out(0x20, 0x63); // specific end of interrupt for line 3
    machine::pic_set_request(3, false);
    machine::pic_set_request(3, true);
    EXPECT_EQ(calls, 2);
}

TEST_F(BusTest, ARequestDroppedBeforeDeliveryIsGone) {
    calls = 0;
    machine::set_vector(0x0B, handler);
    machine::pic_set_request(3, true); // line 3 masked
    machine::pic_set_request(3, false);
    // Opening the mask would deliver a request that was still held.
    machine::port_out(0x21, 0xF0);
    EXPECT_EQ(calls, 0);
}

TEST_F(BusTest, ResetIoPutsTheBootStateBack) {
    machine::set_vector(0x0D, handler);
    machine::port_out(0x21, 0x00);
    machine::disable_interrupts();
    program_dma(1, 0x1F000, 255, auto_init_read);
    machine::reset_io();
    EXPECT_EQ(machine::get_vector(0x0D), nullptr);
    EXPECT_EQ(machine::port_in(0x21), 0xF8);
    EXPECT_TRUE(machine::interrupts_enabled());
    EXPECT_FALSE(machine::dma_auto_init_read_ready(1));
}

} // namespace

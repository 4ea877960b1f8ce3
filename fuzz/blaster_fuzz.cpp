// Fuzzes the driver's reading of BLASTER: each field on its own, and the whole value read from
// the environment as the game does at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "environment.h"
#include "sound/blaster.h"

namespace {

// The driver only hands on settings it can program: lines and channels its controllers have,
// and a base whose sixteen ports lie above the system board's devices.
void check_read(int16_t found, uint16_t port, uint16_t irq, uint16_t dma) {
    if (found == 0) return;
    if (found != 1 || port < 0x100 || port > 0xFFF0 || irq == 0 || irq > 15 || dma == 0 ||
        dma > 3) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size); // cut at a NUL below
    for (const char letter : {'A', 'I', 'D'}) {
        blaster_field(text.c_str(), letter, letter == 'A');
        blaster_field(text.c_str(), letter, letter != 'A');
    }
    // Any letter, even one that is not a field, and the terminator itself.
    if (size > 0) blaster_field(text.c_str() + 1, text[0], (text[0] & 1) != 0);

    fuzz::set_blaster(text.c_str()); // up to the first NUL, as the environment holds it
    uint16_t port = 0, irq = 0, dma = 0;
    const int16_t found = read_blaster(&port, &irq, &dma);
    check_read(found, port, irq, dma);
    // Read twice, the same answer: the reading keeps no state between calls.
    uint16_t port2 = 0, irq2 = 0, dma2 = 0;
    if (read_blaster(&port2, &irq2, &dma2) != found || port2 != port || irq2 != irq ||
        dma2 != dma) {
        std::abort();
    }
    return 0;
}

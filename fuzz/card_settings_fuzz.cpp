// Fuzzes the virtual card's settings (--card). Settings it accepts must be ones a card offers,
// and written back in BLASTER form (as the machine composes the game's environment) they must
// read back the same, both by this parser and by the game's driver.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "environment.h"
#include "pc/sound_card.h"
#include "sound/blaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    pc::CardSettings settings;
    settings.port = 1; // a value the parser must not leave behind on success
    const pc::CardSettings before = settings;
    if (!pc::parse_card_settings(text.c_str(), settings)) {
        // A refused value leaves the settings as they were.
        if (settings.port != before.port || settings.irq != before.irq ||
            settings.dma != before.dma || settings.present != before.present) {
            std::abort();
        }
        return 0;
    }
    if (!settings.present || settings.port < 0x210 || settings.port > 0x280 ||
        settings.port % 0x10 != 0 || settings.irq < 3 || settings.irq > 15 || settings.dma > 3) {
        std::abort();
    }

    char written[32];
    std::snprintf(written, sizeof written, "A%X I%u D%u", settings.port, settings.irq,
                  settings.dma);
    pc::CardSettings again;
    if (!pc::parse_card_settings(written, again) || again.port != settings.port ||
        again.irq != settings.irq || again.dma != settings.dma) {
        std::abort();
    }

    // The driver finds every card it can use at the settings the card was given; channel 0 it
    // cannot use (a field of 0 counts as missing), so it reports no card there.
    fuzz::set_blaster(written);
    uint16_t port = 0, irq = 0, dma = 0;
    const int16_t found = read_blaster(&port, &irq, &dma);
    if (settings.dma == 0) {
        if (found != 0) std::abort();
    } else if (found != 1 || port != settings.port || irq != settings.irq || dma != settings.dma) {
        std::abort();
    }
    return 0;
}

/*
 * Answers environment lookups from a list of overrides first, falling back to the sound card's
 * settings for BLASTER alone, and passes console text to a single sink.
 */
#include "pc/dos.h"

#include <vector>

#include "pc/sound_card.h"

namespace pc {

namespace {

constexpr const char* blaster_name = "BLASTER";

struct Variable {
    std::string name, value;
    // The entry stays in the list, so a BLASTER taken away hides the card's own.
    bool set = false; // false: taken away
};

struct Dos {
    std::vector<Variable> environment; // what was set or taken away, over the defaults
    std::string card_blaster;          // the card's own BLASTER, as last read
    ConsoleSink console = nullptr;
};
Dos dos;

Variable* find(const std::string& name) {
    for (Variable& v : dos.environment) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

void put(const std::string& name, const std::string& value, bool set) {
    // Replacing in place keeps at most one entry per name.
    if (Variable* v = find(name)) {
        *v = Variable{name, value, set};
    } else {
        dos.environment.push_back({name, value, set});
    }
}

} // namespace

const char* dos_getenv(const char* name) {
    if (const Variable* v = find(name)) return v->set ? v->value.c_str() : nullptr;
    if (std::string(name) != blaster_name) return nullptr;
    // Stored in dos so the returned pointer outlives this call; the next lookup that gets here
    // overwrites the text.
    dos.card_blaster = card_text(sound_card_settings());
    return dos.card_blaster.c_str();
}

void dos_setenv(const std::string& name, const std::string& value) {
    put(name, value, true);
}

void dos_unsetenv(const std::string& name) {
    put(name, "", false);
}

void set_console(ConsoleSink sink) {
    dos.console = sink;
}

void console_print(const char* text) {
    if (*text == '\0' || dos.console == nullptr) return;
    dos.console(text);
}

void reset_dos() {
    dos = Dos{};
}

} // namespace pc

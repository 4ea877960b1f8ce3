/*
 * Formats a snapshot of the game, player, ghost, sound, input and palette globals as a single JSON
 * object. Values that need quoting or can be absent first become small text objects, and the
 * ghosts become nested arrays; the last snprintf pastes these in through %s. They are locals of
 * format_trace_line, so they live until the line is written. The arguments must stay in the order
 * of the conversions in the format string, because nothing else ties a value to its key.
 */
#include "flow/trace.h"

#include "flow/round.h"
#include "game/bonus.h"
#include "game/player.h"
#include "game/state.h"
#include "gfx/palette.h"
#include "ghosts/contact.h"
#include "ghosts/ghost.h"
#include "ghosts/steering.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/vga.h"
#include "screens/current_screen.h"
#include "sound/blaster.h"
#include "sound/mixer.h"

namespace {

// A direction as a one-character JSON string; 0 (and any unprintable code) is "".
struct DirectionText {
    char text[2];
    explicit DirectionText(unsigned code) {
        // A code outside 0x20..0x7E would put a raw control byte into the line and break the JSON,
        // so it becomes an empty string; 0x4B comes out as "K".
        text[0] = code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '\0';
        text[1] = '\0';
        // These two are printable but would end the JSON string early or escape its closing quote.
        if (text[0] == '"' || text[0] == '\\') text[0] = '\0';
    }
};

// The name of a sample as a JSON value: its quoted name, or null.
struct SampleText {
    // Holds a name of up to 29 characters together with its two quotes and the terminator.
    char text[32];
    explicit SampleText(const Sample* s) {
        if (s == nullptr) {
            std::snprintf(text, sizeof text, "null");
        } else {
            std::snprintf(text, sizeof text, "\"%s\"", s->name);
        }
    }
};

int format_ghost(char* out, int size, const Ghost& g) {
    const DirectionText d(g.direction);
    return std::snprintf(out, static_cast<size_t>(size), "[%d,%d,\"%s\",%d,%d,%d,%d,%d]", g.x, g.y,
                         d.text, g.fright, g.eaten, g.house_wait, g.personality, g.speed);
}

} // namespace

// A result of `size` or more means the line was cut to size - 1 characters, so compare it with
// `size` before using it as a byte count.
int format_trace_line(uint32_t retrace, char* out, int size) {
    char ghost_text[4][96];
    for (int i = 0; i < 4; ++i) format_ghost(ghost_text[i], sizeof ghost_text[i], ghosts[i]);
    const DirectionText moving(static_cast<unsigned char>(player_state.moving_dir));
    const SampleText bg(mixer_state.bg_sample), fx(mixer_state.fx_sample);
    // Three components per colour: colour n starts at 3n, so colours 1, 3 and 9 are read from 3, 9
    // and 27.
    const uint8_t* dac = pc::dac();
    return std::snprintf(
        out, static_cast<size_t>(size),
        "{\"f\":%u,\"screen\":\"%s\",\"score\":%u,\"high\":%u,\"lives\":%d,\"level\":%u,"
        "\"pellets\":%u,\"result\":%u,\"demo\":%u,\"player\":[%d,%d,\"%s\",%d,%d],\"freeze\":%d,"
        "\"fruit\":[%u,%u,%u,%u],\"ghosts\":[%s,%s,%s,%s],\"popup\":%d,\"frightened\":%d,"
        "\"flashing\":%u,\"bg\":[%s,%u,%u],\"fx\":[%s,%u],\"absent\":%u,\"muted\":%u,"
        "\"psycho\":%u,\"joy_off\":%u,\"irq\":%u,\"key\":%u,\"scan\":%u,\"dac1\":[%u,%u,%u],"
        "\"dac3\":[%u,%u,%u],\"dac9\":[%u,%u,%u]}",
        retrace, current_screen, game_state.score, game_state.high_score, game_state.lives,
        game_state.level, game_state.pellets_eaten, game_state.round_result, game_state.demo_mode,
        player_state.player_x, player_state.player_y, moving.text, player_state.anim_phase,
        player_state.death_state, game_state.freeze_timer, bonus_state.fruit_absent_timer,
        bonus_state.fruit_visible_timer, bonus_state.fruit_sprite, bonus_state.fruit_eaten,
        ghost_text[0], ghost_text[1], ghost_text[2], ghost_text[3], contact_state.popup_active,
        frightened_count, palette_state.fright_flashing, bg.text,
        static_cast<unsigned>(bg_remaining), mixer_state.bg_loop, fx.text,
        static_cast<unsigned>(fx_remaining), blaster_state.sound_absent, mixer_state.sound_muted,
        game_state.psycho_mode, joystick_state.joystick_off, static_cast<unsigned>(irq_count),
        keys_state.key_word, keys_state.scan_code, dac[3], dac[4], dac[5], dac[9], dac[10], dac[11],
        dac[27], dac[28], dac[29]);
}

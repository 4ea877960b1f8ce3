// The desktop's window presses a viewer's key when SDL names the key pressed as the window's key
// table does (host/window_keys.h): each of the table's desktop names must be one SDL gives.
#include "host/window_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowKeys, EveryDesktopNameIsOneSDLGivesAKey) {
    for (const auto& b : host::window::watch_key_bindings) {
        for (const char* place : b.desktop_places) {
            if (place == nullptr) continue;
            const SDL_Scancode code = SDL_GetScancodeFromName(place);
            EXPECT_NE(code, SDL_SCANCODE_UNKNOWN) << b.name << ": " << place;
            EXPECT_EQ(std::string(SDL_GetScancodeName(code)), place) << b.name;
        }
        for (const char* character : b.desktop_characters) {
            if (character == nullptr) continue;
            const SDL_Keycode key = SDL_GetKeyFromName(character);
            EXPECT_NE(key, SDLK_UNKNOWN) << b.name << ": " << character;
            EXPECT_EQ(std::string(SDL_GetKeyName(key)), character) << b.name;
        }
    }
}

} // namespace

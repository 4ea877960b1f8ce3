// Stands first on the game's include path: only src/machine/ may use SDL.
#error "SDL is the host's: include it in src/machine/ only (see HACKING.md)"

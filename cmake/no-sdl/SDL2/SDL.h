// Stands first on the include path of every library but the host's: only src/host/ may use SDL.
#error "SDL is the host's: include it in src/host/ only (see HACKING.md)"

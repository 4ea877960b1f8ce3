// The host libraries' own messages (SDL's log, ALSA's complaints about a missing sound card):
// routed through the program, and kept off the player's terminal unless GLOUTO_HOST_LOG is set.
#pragma once

namespace host {

// Called before the host's libraries are started.
void route_host_messages();

} // namespace host

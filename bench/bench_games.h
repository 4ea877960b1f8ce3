// The games the benchmarks play, as scripts: the same on the desktop and in the page.
#pragma once
#include <string>

namespace bench {

// A game: Space at the title, then the player runs the maze under changing directions.
inline std::string play_script() {
    std::string s = "15 tap space\n";
    const char* keys[] = {"left", "up", "right", "down"};
    for (int i = 0; i < 100; ++i) {
        const int frame = 600 + 97 * i;
        s += std::to_string(frame) + " press " + keys[i % 4] + "\n";
        s += std::to_string(frame + 60) + " release " + keys[i % 4] + "\n";
    }
    return s;
}

} // namespace bench

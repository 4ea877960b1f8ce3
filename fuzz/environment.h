// Setting BLASTER for the fuzzers: in the PC's DOS environment, which the driver reads, as the
// run composes it from the host's.
#pragma once
#include <string>

#include "pc/dos.h"

namespace fuzz {

inline void set_blaster(const std::string& value) {
    pc::dos_setenv("BLASTER", value);
}

} // namespace fuzz

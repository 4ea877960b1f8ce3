#!/usr/bin/env python3
"""Writes the build's identity into the page's module: the first 16 bytes of the SHA-256 of the
module as linked, in place of the 16 bytes that follow the mark "GLOUTO BUILD ID:" (the module
holds the mark once, followed by 16 bytes of 0x5A, session/travel/state_identity_web.cpp). A state
saved by one build is then refused by any other.

    stamp-build-id.py MODULE
"""

import hashlib
import sys

MARK = b"GLOUTO BUILD ID:"
PLACEHOLDER = b"\x5a" * 16


def main():
    if len(sys.argv) != 2:
        print("usage: stamp-build-id.py MODULE")
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        module = bytearray(f.read())
    found = module.count(MARK + PLACEHOLDER)
    if found != 1:
        print("stamp-build-id: %s: holds the unstamped mark %d times, not once" % (path, found))
        return 1
    at = module.index(MARK + PLACEHOLDER) + len(MARK)
    module[at:at + len(PLACEHOLDER)] = hashlib.sha256(module).digest()[:len(PLACEHOLDER)]
    with open(path, "wb") as f:
        f.write(module)
    return 0


if __name__ == "__main__":
    sys.exit(main())
